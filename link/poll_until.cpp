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

}  // namespace veltrona
