/*
 * Sends the poller's rows to standard output, a file, one file per local day in a folder, or a
 * stream that discards them. Open or OpenDaily picks the target once. Write, FlushIfDue and Flush
 * take the mutex, so they can come from other threads. Write reopens the file when the reopen flag
 * was set or when the day of its rows differs from the open file's day. wants_header_ is worked
 * out at each open from whether the file is missing or empty.
 */
#include "cli/poll/csv/csv_output.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "cli/poll/csv/csv_daily_files.h"

namespace veltrona {

Result<void> CsvOutput::Open(const std::string& target) {
    if (target.empty()) {
        // path_ stays empty, so ToFile is false and a rotation signal never reopens anything.
        out_ = &std::cout;
        return {};
    }
    if (target == "none") {
        // nowhere_ has no stream buffer, so writes to it only set its error state and the rows are
        // discarded.
        out_ = &nowhere_;
        wants_header_ = false;
        return {};
    }
    path_ = target;
    return OpenFile();
}

Result<void> CsvOutput::OpenDaily(const std::string& folder, std::uint32_t keep_days) {
    folder_ = folder;
    keep_days_ = keep_days;
    day_ = LocalDay(std::chrono::system_clock::now());
    path_ = (std::filesystem::path(folder_) / DailyFileName(day_)).string();
    if (keep_days_ != 0) RemoveExpiredDailyFiles(folder_, day_, keep_days_);
    return OpenFile();
}

Result<void> CsvOutput::OpenFile() {
    if (file_.is_open()) file_.close();
    std::error_code error;
    const auto size = std::filesystem::file_size(path_, error);
    // A failed size lookup, as for a file not yet created, counts as empty, so the header goes in.
    wants_header_ = error || size == 0;
    file_.clear();
    file_.open(path_, std::ios::out | std::ios::app | std::ios::binary);
    if (!file_) {
        // Until a later open succeeds, rows go to nowhere_ and are dropped.
        out_ = &nowhere_;
        return Failure{.text = "cannot open " + path_ + ": " + std::strerror(errno)};
    }
    out_ = &file_;
    return {};
}

void CsvOutput::Reopen() {
    if (const Result<void> opened = OpenFile(); !opened) {
        log_ << "veltrona-poll: " << opened.error() << '\n';
        return;
    }
    // Written to file_ directly because the open just succeeded, so out_ is file_.
    if (wants_header_) file_ << header_;
}

void CsvOutput::WriteHeader() {
    const std::lock_guard lock(mutex_);
    if (wants_header_) *out_ << header_;
}

void CsvOutput::Write(std::string_view rows, std::chrono::system_clock::time_point when) {
    const std::lock_guard lock(mutex_);
    // The exchange clears the flag in the same step, so a signal after it leaves the flag set for
    // the next Write.
    bool reopen = reopen_.exchange(false);
    if (!folder_.empty()) {
        // Any difference from the open file's day switches files, whether the day of `when` is
        // later or earlier.
        if (const std::chrono::sys_days day = LocalDay(when); day != day_) {
            day_ = day;
            path_ = (std::filesystem::path(folder_) / DailyFileName(day_)).string();
            if (keep_days_ != 0) RemoveExpiredDailyFiles(folder_, day_, keep_days_);
            reopen = true;
        }
    }
    // Without a file path the flag is only cleared.
    if (reopen && ToFile()) Reopen();
    out_->write(rows.data(), static_cast<std::streamsize>(rows.size()));
}

void CsvOutput::FlushIfDue(std::chrono::steady_clock::time_point now) {
    const std::lock_guard lock(mutex_);
    // With calls every 200 ms, an 800 ms threshold keeps flushes about a second apart. Standard
    // output and nowhere_ are never flushed here.
    if (out_ != &file_ || now - flushed_ < std::chrono::milliseconds(800)) return;
    file_.flush();
    flushed_ = now;
}

void CsvOutput::Flush() {
    const std::lock_guard lock(mutex_);
    out_->flush();
}

}  // namespace veltrona
