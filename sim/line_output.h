#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

// What the stand-ins put on a line or a connection, and the waits before it.
namespace veltrona::sim {

// Sleeps until `when` on the monotonic clock, which steady_clock is on Linux.
void SleepUntil(std::chrono::steady_clock::time_point when);

// All of `bytes`, unless the descriptor stays full for a while: a client that reads nothing
// must not block the bus.
void WriteAll(int fd, std::span<const std::uint8_t> bytes);

// Whole, or a byte at a time `dribble_us` apart; a stop does not wait for a slow reply's end.
void Transmit(int fd, std::span<const std::uint8_t> bytes, std::optional<std::uint32_t> dribble_us,
              const std::atomic<bool>& stop);

}  // namespace veltrona::sim
