/*
 * Writes bytes to a descriptor for the bus. Transmit either sends a reply whole through WriteAll,
 * or sends it one byte at a time on a schedule of absolute monotonic deadlines kept by SleepUntil.
 * WriteAll loops over partial writes and retries when interrupted. On a full non-blocking
 * descriptor it waits up to 50 ms for room, then drops the rest.
 */
#include "sim/line_output.h"

#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace veltrona::sim {
namespace {

using Clock = std::chrono::steady_clock;

// A socket whose master has gone must not raise SIGPIPE in a program that embeds the bus.
ssize_t Put(int fd, const std::uint8_t* bytes, std::size_t count) {
    const ssize_t n = send(fd, bytes, count, MSG_NOSIGNAL);
    // Descriptors that are not sockets, such as a pseudo-terminal or serial device, make send fail
    // with ENOTSOCK, so they are written with write instead.
    return n < 0 && errno == ENOTSOCK ? write(fd, bytes, count) : n;
}

}  // namespace

void SleepUntil(Clock::time_point when) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch());
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(ns.count() / 1'000'000'000);
    ts.tv_nsec = static_cast<long>(ns.count() % 1'000'000'000);
    // An interrupted sleep retries toward the same absolute deadline, so signals do not lengthen
    // the wait.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

void WriteAll(int fd, std::span<const std::uint8_t> bytes) {
    while (fd >= 0 && !bytes.empty()) {
        const ssize_t n = Put(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            // A client that reads nothing: wait a little for room, never block the bus.
            pollfd p{fd, POLLOUT, 0};
            if (poll(&p, 1, 50) > 0) continue;
            return;
        }
        if (n <= 0) return;
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
}

void Transmit(int fd, std::span<const std::uint8_t> bytes, std::optional<std::uint32_t> dribble_us,
              const std::atomic<bool>& stop) {
    if (!dribble_us) {
        WriteAll(fd, bytes);
        return;
    }
    Clock::time_point next = Clock::now();
    for (std::size_t i = 0; i < bytes.size() && !stop; ++i) {
        SleepUntil(next);
        WriteAll(fd, bytes.subspan(i, 1));
        // Each deadline is added to the previous deadline rather than to the current time, so the
        // spacing does not drift. With 1000 µs the deadlines fall at 0, 1, 2 ms however long each
        // write took.
        next += std::chrono::microseconds(*dribble_us);
    }
}

}  // namespace veltrona::sim
