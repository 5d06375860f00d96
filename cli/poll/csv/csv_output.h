#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

#include "base/result.h"

namespace veltrona {

// Where the poller's rows go: standard output, a file, a file a day in a folder, or nowhere. A
// file is appended to, so that a restarted service keeps what it wrote, and its header is
// written only while it is empty.
class CsvOutput {
  public:
    // `reopen` is set from a signal handler once the file has been moved away (rotated); the
    // next rows reopen it. The log takes the failures of such later opens.
    CsvOutput(std::string_view header, std::atomic<bool>& reopen, std::ostream& log)
        : header_(header), reopen_(reopen), log_(log) {}

    // `target` as --csv gives it: empty for standard output, "none", or a file path. A failure
    // says why the file cannot be opened.
    Result<void> Open(const std::string& target);
    // --csv-daily: today's file in `folder`, its older ones beyond `keep_days` (0: all kept)
    // removed now and at each new day. A failure says why it cannot be written.
    Result<void> OpenDaily(const std::string& folder, std::uint32_t keep_days);
    // Whether the output goes to a file, which a rotation may move away.
    [[nodiscard]] bool ToFile() const { return !path_.empty(); }
    // The header, unless the file already holds rows; before the first rows.
    void WriteHeader();
    // Any thread: rows, into the file of the day of `when` when there is a file a day.
    void Write(std::string_view rows, std::chrono::system_clock::time_point when);
    // A file is flushed at most about a second after a row, so that a reader of it lags the
    // bus by little while the rows still go out in large pieces. Called every 200 ms.
    void FlushIfDue(std::chrono::steady_clock::time_point now);
    void Flush();

  private:
    // Opens path_ for appending; a failure says why it cannot be.
    Result<void> OpenFile();
    // A later open, its failure logged; the rows are dropped until the next.
    void Reopen();

    const std::string header_;
    std::atomic<bool>& reopen_;
    std::ostream& log_;
    std::mutex mutex_;
    std::ofstream file_;
    std::ostream nowhere_{nullptr};
    std::ostream* out_ = nullptr;
    bool wants_header_ = true;
    std::chrono::steady_clock::time_point flushed_{};
    std::string path_;
    // Of a file a day: its folder, how many days' files stay, and the day of the file open.
    std::string folder_;
    std::uint32_t keep_days_ = 0;
    std::chrono::sys_days day_{};
};

}  // namespace veltrona
