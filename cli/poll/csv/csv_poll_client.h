#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "cli/poll/csv/last_row_values.h"
#include "link/link_client.h"
#include "link/transaction_report.h"

namespace veltrona {

// The poller's log of the line, and a CSV row for every register a read brought; counts the
// cycle's rounds.
class CsvPollClient final : public LinkClient, public ReportSink {
  public:
    // Rows go to `write_rows` on the worker's report thread (none without it); the log on the
    // interface thread.
    using WriteRows = std::function<void(std::string_view rows)>;
    CsvPollClient(WriteRows write_rows, std::ostream& log, bool changes_only)
        : write_rows_(std::move(write_rows)), log_(log), last_rows_(changes_only) {}

    void OnStatusLine(std::uint16_t code, WallClock::time_point when) override;
    void OnWaitError(int code, WallClock::time_point when) override;
    void OnLineLost(WallClock::time_point when) override;
    void OnReport(const TransactionReport& report) override;
    void OnFault(const LinkFault& fault) override;
    bool WantsTicks() const override { return false; }

    bool open_failed() const { return open_failed_; }
    // The adapter was lost and has not come back.
    bool line_lost() const { return line_lost_; }
    // Rounds completed: the first device to be polled has started that many more turns,
    // answered or not.
    std::uint32_t rounds() const {
        const std::uint32_t turns = turns_of_first_.load(std::memory_order_relaxed);
        return turns > 0 ? turns - 1 : 0;
    }

  private:
    WriteRows write_rows_;
    std::ostream& log_;
    bool open_failed_ = false;
    bool line_lost_ = false;
    std::size_t first_device_ = SIZE_MAX;
    std::atomic<std::uint32_t> turns_of_first_{0};
    LastRowValues last_rows_;
};

}  // namespace veltrona
