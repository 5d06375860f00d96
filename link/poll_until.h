#pragma once

#include <poll.h>

#include <cstdint>

namespace veltrona {

// ppoll() up to an absolute deadline on the monotonic microsecond clock, resumed after
// signals.
int PollUntil(pollfd& descriptor, std::int64_t deadline);

void SleepUntil(std::int64_t deadline);

}  // namespace veltrona
