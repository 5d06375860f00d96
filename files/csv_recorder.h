#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "base/result.h"

namespace veltrona {

// What a recording does with a file that is already there.
enum class CsvStart { kReplace, kAppend };

// Records CSV rows to a file on a writer thread of its own, so that the caller only hands them
// over. What is handed over reaches the file within one flush period; a write error ends the
// recording with every complete row written kept, and the caller learns of it from error().
class CsvRecorder {
  public:
    explicit CsvRecorder(std::chrono::milliseconds flush_period = std::chrono::seconds(1));
    ~CsvRecorder();
    CsvRecorder(const CsvRecorder&) = delete;
    CsvRecorder& operator=(const CsvRecorder&) = delete;

    // Creates the file, or empties it or goes on after its rows, and starts with `header` unless
    // the file already has rows; a failure gives the cause when the file cannot be opened (its
    // code the errno, its text the user's words). A recording under way is stopped first.
    Result<void> Start(const std::filesystem::path& path, std::string_view header,
                       CsvStart start = CsvStart::kReplace);
    // Hands `count` complete rows over; ignored unless recording.
    void Append(std::string_view rows, std::size_t count);
    // Writes what is left and closes the file; the error, if any, stays until the next Start.
    void Stop();

    // Started and neither stopped nor failed.
    [[nodiscard]] bool recording() const { return recording_.load(std::memory_order_relaxed); }
    // Rows handed over since Start.
    [[nodiscard]] std::uint64_t rows() const { return rows_.load(std::memory_order_relaxed); }
    // Why the recording ended by itself, or its file failed at the stop; "" while neither.
    [[nodiscard]] std::string error() const;
    // CPU time the writer thread of the last recording used, known once it has ended.
    [[nodiscard]] std::chrono::nanoseconds writer_cpu() const {
        return std::chrono::nanoseconds(writer_cpu_ns_.load(std::memory_order_relaxed));
    }

  private:
    void Run();
    // False after a write error, which it records; the file then ends at the last complete row.
    [[nodiscard]] bool WriteAll(std::string_view bytes);

    const std::chrono::milliseconds period_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::string pending_;
    bool stopping_ = false;
    std::string error_;
    int fd_ = -1;
    // Where the file ends after its last complete row; the writer's own.
    off_t end_ = 0;
    std::atomic<bool> recording_{false};
    std::atomic<std::uint64_t> rows_{0};
    std::atomic<std::int64_t> writer_cpu_ns_{0};
    std::thread writer_;
};

}  // namespace veltrona
