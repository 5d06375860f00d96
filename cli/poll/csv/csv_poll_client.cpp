/*
 * Logs link status, wait errors, line loss and faults with their times, and turns each poll read
 * report into CSV rows. When only changes are wanted, last_rows_ filters those rows. It also
 * counts the turns started by the first device that reported, which rounds() turns into completed
 * rounds.
 */
#include "cli/poll/csv/csv_poll_client.h"

#include <cstring>

#include "devices/register_csv.h"
#include "link/port_worker.h"
#include "ui/link_texts.h"

namespace veltrona {

void CsvPollClient::OnStatusLine(std::uint16_t code, WallClock::time_point when) {
    if (code == kStatusOpenFailed) open_failed_ = true;
    if (code == kStatusOpened) line_lost_ = false;
    log_ << FormatIsoMillis(when) << "  " << LinkStatusText(code) << '\n';
}

void CsvPollClient::OnWaitError(int code, WallClock::time_point when) {
    log_ << FormatIsoMillis(when) << "  " << code << "  " << std::strerror(code) << '\n';
}

void CsvPollClient::OnLineLost(WallClock::time_point when) {
    line_lost_ = true;
    log_ << FormatIsoMillis(when) << "  Связь с портом потеряна\n";
}

void CsvPollClient::OnFault(const LinkFault& fault) {
    log_ << kLinkWarningCaption << ": " << LinkFaultText(fault) << '\n';
}

void CsvPollClient::OnReport(const TransactionReport& report) {
    if (!IsPollRead(report)) return;
    // The first poll read of the run fixes which device marks the start of a round.
    if (first_device_ == SIZE_MAX) first_device_ = report.device;
    if (report.device == first_device_ && StartsTurn(report)) {
        // Relaxed ordering is enough because rounds() only reads the count, with nothing else
        // ordered against it.
        turns_of_first_.fetch_add(1, std::memory_order_relaxed);
    }
    // Empty reads were still counted above, so rounds advance on a silent bus.
    if (report.values.empty() || !write_rows_) return;
    const std::string time = FormatIsoMillis(report.replied);
    std::string rows;
    for (std::size_t k = 0; k < report.values.size(); ++k) {
        // Take records the value under a key made of device and address, and says whether a row
        // goes out.
        if (!last_rows_.Take(RegisterKey(report.device, report.first + k), report.values[k]))
            continue;
        AppendRegisterRow(rows, time, report, k);
    }
    // Called even when every register was filtered out, with an empty string.
    write_rows_(rows);
}

}  // namespace veltrona
