#pragma once

#include <poll.h>

#include <cstdint>

namespace veltrona {

// ppoll() up to an absolute deadline on the monotonic microsecond clock, resumed after
// signals.
int PollUntil(pollfd& descriptor, std::int64_t deadline);

void SleepUntil(std::int64_t deadline);

// The end of a line's wait for events. A failure still takes the whole wait, so that the
// worker loop keeps its pace; no event is a time-out (status 3), events give status 1 and mask.
bool EndLineWait(std::uint16_t events, int error_code, std::int64_t deadline, std::uint32_t& status,
                 std::uint16_t& mask);

}  // namespace veltrona
