/*
 * Collects each register's latest polled value within fixed wall-clock intervals and hands the
 * interval's rows to the writer once a read falls in a newer interval, or on Flush. OnReport fills
 * latest_ under the mutex. WriteInterval passes those rows through written_values_ and then
 * empties latest_. written_values_ is cleared at each new local day, so with changes only each
 * day's first interval still writes every register it read.
 */
#include "cli/poll/csv/csv_interval_rows.h"

#include "cli/poll/csv/csv_daily_files.h"
#include "devices/register_csv.h"

namespace veltrona {

std::int64_t IntervalIndex(WallClock::time_point when, std::chrono::seconds every) {
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    // Example: with `every` at 60 s the length is 60000 ms, and a moment 1 ms before the epoch
    // gives -1 / 60000 = 0, less 1, so interval -1.
    const std::int64_t length = every.count() * 1000;
    // Floored, so that a moment before the epoch still falls in its own interval.
    return millis / length - (millis % length < 0 ? 1 : 0);
}

void IntervalRows::OnReport(const TransactionReport& report) {
    if (!IsPollRead(report)) return;
    // A read that brought nothing still tells the time, so that a silent bus ends intervals.
    const WallClock::time_point when = report.values.empty() ? report.requested : report.replied;
    const std::int64_t interval = IntervalIndex(when, every_);
    const std::lock_guard lock(mutex_);
    // The first report only starts an interval. An index equal to or below the current one changes
    // nothing, so that interval's reads keep accumulating.
    if (!interval_ || interval > *interval_) {
        // Must run before interval_ moves on, since WriteInterval takes the interval's start from
        // interval_.
        if (interval_) WriteInterval();
        interval_ = interval;
    }
    if (report.values.empty()) return;
    const std::string time = FormatIsoMillis(report.replied);
    for (std::size_t k = 0; k < report.values.size(); ++k) {
        // A later read of the same register in the interval overwrites the entry, so only its last
        // value and row remain.
        Latest& latest = latest_[RegisterKey(report.device, report.first + k)];
        latest.value = report.values[k];
        latest.row.clear();
        AppendRegisterRow(latest.row, time, report, k);
    }
}

void IntervalRows::Flush() {
    const std::lock_guard lock(mutex_);
    if (interval_) WriteInterval();
}

void IntervalRows::WriteInterval() {
    const WallClock::time_point start(*interval_ * every_);
    if (const std::chrono::sys_days day = LocalDay(start); day != written_day_) {
        written_day_ = day;
        written_values_.Clear();
    }
    std::string text;
    for (const auto& [key, latest] : latest_) {
        if (written_values_.Take(key, latest.value)) text += latest.row;
    }
    write_(text, start);
    // Emptied so that a register the next interval does not read gets no row.
    latest_.clear();
}

}  // namespace veltrona
