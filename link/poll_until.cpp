/*
 * Waits on the monotonic microsecond clock up to absolute deadlines. PollUntil works out the time
 * left on every pass, so a ppoll cut short by a signal resumes with only what remains; EndLineWait
 * turns a wait's outcome into a status.
 */
#include "link/poll_until.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <thread>

#include "link/monotonic_clock.h"

namespace veltrona {

int PollUntil(pollfd& descriptor, std::int64_t deadline) {
    for (;;) {
        const std::int64_t left = std::max<std::int64_t>(0, deadline - MonotonicMicros());
        // 1,500,000 microseconds left gives 1 s and 500,000,000 ns.
        const timespec wait{static_cast<time_t>(left / 1'000'000),
                            static_cast<long>(left % 1'000'000 * 1000)};
        const int ready = ppoll(&descriptor, 1, &wait, nullptr);
        if (ready >= 0 || errno != EINTR) return ready;
    }
}

void SleepUntil(std::int64_t deadline) {
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::max<std::int64_t>(0, deadline - MonotonicMicros())));
}

bool EndLineWait(std::uint16_t events, int error_code, std::int64_t deadline, std::uint32_t& status,
                 std::uint16_t& mask) {
    constexpr std::uint32_t kStatusEvent = 1;
    constexpr std::uint32_t kStatusTimeout = 3;
    if (error_code != 0) {
        // The failed wait still uses up its time.
        SleepUntil(deadline);
        return false;
    }
    if (events == 0) {
        status = kStatusTimeout;
        return false;
    }
    status = kStatusEvent;
    mask = events;
    return true;
}

}  // namespace veltrona
