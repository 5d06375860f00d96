#pragma once

#include <string>

#include "files/csv_recorder.h"
#include "link/transaction_report.h"

namespace veltrona {

// The rows of every read the cycle brought, to a recorder while it records.
class CsvRecordSink final : public ReportSink {
  public:
    explicit CsvRecordSink(CsvRecorder& recorder) : recorder_(recorder) {}

    void OnReport(const TransactionReport& report) override;

  private:
    CsvRecorder& recorder_;
    std::string rows_;  // kept between reports to spare an allocation each
};

}  // namespace veltrona
