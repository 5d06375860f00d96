#pragma once

#include <chrono>
#include <fstream>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

namespace veltrona {

// Where the poller's rows go: standard output, a file, or nowhere. A file is appended to, so
// that a restarted service keeps what it wrote, and its header is written only while it is
// empty.
class CsvOutput {
  public:
    // `target` as --csv gives it: empty for standard output, "none", or a file path. An empty
    // string or the reason the file cannot be opened.
    std::string Open(const std::string& target);
    // Any thread: rows, or the header before the first.
    void Write(std::string_view text);
    bool WantsHeader() const { return wants_header_; }
    // A file is flushed at most about a second after a row, so that a reader of it lags the
    // bus by little while the rows still go out in large pieces. Called every 200 ms.
    void FlushIfDue(std::chrono::steady_clock::time_point now);
    void Flush();

  private:
    std::mutex mutex_;
    std::ofstream file_;
    std::ostream nowhere_{nullptr};
    std::ostream* out_ = nullptr;
    bool wants_header_ = true;
    std::chrono::steady_clock::time_point flushed_{};
};

}  // namespace veltrona
