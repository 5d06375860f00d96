#include "files/csv_recorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace veltrona {
namespace {

// Past this much waiting the writer goes at once rather than at the end of its period.
constexpr std::size_t kEagerBytes = 1 << 20;

}  // namespace

CsvRecorder::CsvRecorder(std::chrono::milliseconds flush_period) : period_(flush_period) {}

CsvRecorder::~CsvRecorder() {
    Stop();
}

std::string CsvRecorder::Start(const std::filesystem::path& path, std::string_view header) {
    Stop();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return std::strerror(errno);
    {
        const std::lock_guard lock(mutex_);
        fd_ = fd;
        pending_.assign(header);
        stopping_ = false;
        error_.clear();
    }
    rows_.store(0, std::memory_order_relaxed);
    recording_.store(true, std::memory_order_relaxed);
    writer_ = std::thread([this] { Run(); });
    return {};
}

void CsvRecorder::Append(std::string_view rows, std::size_t count) {
    if (rows.empty()) return;
    bool wake = false;
    {
        const std::lock_guard lock(mutex_);
        if (!recording_.load(std::memory_order_relaxed) || stopping_) return;
        pending_.append(rows);
        wake = pending_.size() >= kEagerBytes;
    }
    rows_.fetch_add(count, std::memory_order_relaxed);
    if (wake) wake_.notify_one();
}

void CsvRecorder::Stop() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (writer_.joinable()) writer_.join();
    recording_.store(false, std::memory_order_relaxed);
}

std::string CsvRecorder::error() const {
    const std::lock_guard lock(mutex_);
    return error_;
}

void CsvRecorder::Run() {
    std::string batch;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait_for(lock, period_,
                       [this] { return stopping_ || pending_.size() >= kEagerBytes; });
        const bool last = stopping_;
        batch.clear();
        batch.swap(pending_);
        lock.unlock();
        const bool written = WriteAll(batch);
        lock.lock();
        if (!written || last) break;
    }
    ::close(fd_);
    fd_ = -1;
    pending_.clear();
    stopping_ = true;
    timespec cpu{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    writer_cpu_ns_.store(std::int64_t{cpu.tv_sec} * 1000000000 + cpu.tv_nsec,
                         std::memory_order_relaxed);
    recording_.store(false, std::memory_order_relaxed);
}

bool CsvRecorder::WriteAll(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t done = ::write(fd_, bytes.data(), bytes.size());
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            const std::string text = done < 0 ? std::strerror(errno) : "nothing written";
            const std::lock_guard lock(mutex_);
            error_ = text;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(done));
    }
    return true;
}

}  // namespace veltrona
