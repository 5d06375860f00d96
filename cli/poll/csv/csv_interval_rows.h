#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "cli/poll/csv/last_row_values.h"
#include "link/link_client.h"
#include "link/transaction_report.h"

namespace veltrona {

// The interval a moment falls in, counting intervals of `every` from the epoch, so that every
// run cuts the day at the same times.
[[nodiscard]] std::int64_t IntervalIndex(WallClock::time_point when, std::chrono::seconds every);

// --csv-every: one row per register an interval read, its latest value with the time of that
// value's reply, written once a later read, answered or not, shows the interval over. A
// register the interval did not read has no row for it. With `changes_only`, nor has one whose
// value is that of its last row the same day, so that each day's file still starts with every
// register.
class IntervalRows final : public ReportSink {
  public:
    // `write` takes an interval's rows with the interval's start.
    using WriteRows = std::function<void(std::string_view rows, WallClock::time_point start)>;
    IntervalRows(std::chrono::seconds every, bool changes_only, WriteRows write)
        : every_(every), write_(std::move(write)), written_values_(changes_only) {}

    void OnReport(const TransactionReport& report) override;
    // What the interval under way holds, once the worker has ended.
    void Flush();

  private:
    void WriteInterval();

    struct Latest {
        std::uint16_t value = 0;
        std::string row;
    };

    std::chrono::seconds every_;
    WriteRows write_;
    std::mutex mutex_;
    // The interval under way; reads come in order, so it only moves on.
    std::optional<std::int64_t> interval_;
    // By device and register: its latest read, and the value of its last row written that day.
    std::map<std::uint32_t, Latest> latest_;
    LastRowValues written_values_;
    std::chrono::sys_days written_day_{};
};

}  // namespace veltrona
