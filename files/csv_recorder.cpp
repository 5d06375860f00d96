#include "files/csv_recorder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <tuple>

#include "files/save_error.h"

namespace veltrona {
namespace {

// Past this much waiting the writer goes at once rather than at the end of its period.
constexpr std::size_t kEagerBytes = 1 << 20;

// Where the file's last complete row ends: a row cut short (by a full disk, or an older
// program) is no row to go on after.
off_t LastRowEnd(int fd, off_t size) {
    char chunk[4096];
    for (off_t end = size; end > 0;) {
        const off_t from = end > static_cast<off_t>(sizeof chunk) ? end - sizeof chunk : 0;
        const ssize_t got = pread(fd, chunk, static_cast<std::size_t>(end - from), from);
        if (got <= 0) return size;
        for (ssize_t i = got; i > 0; --i) {
            if (chunk[i - 1] == '\n') return from + i;
        }
        end = from;
    }
    return 0;
}

}  // namespace

CsvRecorder::CsvRecorder(std::chrono::milliseconds flush_period) : period_(flush_period) {}

CsvRecorder::~CsvRecorder() {
    Stop();
}

Result<void> CsvRecorder::Start(const std::filesystem::path& path, std::string_view header,
                                CsvStart start) {
    Stop();
    const int mode = start == CsvStart::kAppend ? O_RDWR | O_APPEND : O_WRONLY | O_TRUNC;
    const int fd = ::open(path.c_str(), mode | O_CREAT | O_CLOEXEC, 0644);
    struct stat file {};
    off_t end = 0;
    if (fd >= 0 && fstat(fd, &file) == 0) {
        end = LastRowEnd(fd, file.st_size);
        if (end == file.st_size || ftruncate(fd, end) == 0) file.st_size = end;
    }
    if (fd < 0 || file.st_size != end) {
        const int error = errno;
        if (fd >= 0) ::close(fd);
        return Failure{.code = error, .text = SaveErrorText(error)};
    }
    {
        const std::lock_guard lock(mutex_);
        fd_ = fd;
        end_ = file.st_size;
        // Rows that go on after others need no second header.
        pending_.assign(end_ == 0 ? header : std::string_view());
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
    // A network file system may report a failed write only at the close.
    if (::close(fd_) != 0 && error_.empty()) error_ = SaveErrorText(errno);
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
    std::string_view rest = bytes;
    while (!rest.empty()) {
        const ssize_t done = ::write(fd_, rest.data(), rest.size());
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            // A full disk shows as an error or as a write that makes no progress.
            const int error = done < 0 ? errno : ENOSPC;
            // Bytes are handed over in whole rows: the file is cut after the last one written.
            const std::size_t written = bytes.size() - rest.size();
            const std::size_t row_end = bytes.substr(0, written).rfind('\n');
            const std::size_t kept = row_end == std::string_view::npos ? 0 : row_end + 1;
            // A device cannot be cut; what it took is gone anyway.
            std::ignore = ::ftruncate(fd_, end_ + static_cast<off_t>(kept));
            const std::string text = SaveErrorText(error);
            const std::lock_guard lock(mutex_);
            error_ = text;
            return false;
        }
        rest.remove_prefix(static_cast<std::size_t>(done));
    }
    end_ += static_cast<off_t>(bytes.size());
    return true;
}

}  // namespace veltrona
