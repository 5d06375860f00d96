/*
 * While the recorder is recording, each report's read rows are built into the reused buffer and
 * appended; a report with no read rows is skipped.
 */
#include "devices/csv_record_sink.h"

#include "devices/register_csv.h"

namespace veltrona {

void CsvRecordSink::OnReport(const TransactionReport& report) {
    if (!recorder_.recording()) return;
    rows_.clear();
    const std::size_t count = AppendReadRows(rows_, report);
    if (count != 0) recorder_.Append(rows_, count);
}

}  // namespace veltrona
