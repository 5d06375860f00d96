#pragma once

#include <cstdint>
#include <vector>

#include "cli/serve/latest_values.h"
#include "link/mbap.h"

namespace veltrona {

// Exception codes the server answers with.
inline constexpr std::uint8_t kIllegalFunction = 0x01;
inline constexpr std::uint8_t kIllegalAddress = 0x02;
inline constexpr std::uint8_t kIllegalValue = 0x03;
inline constexpr std::uint8_t kPathUnavailable = 0x0A;
inline constexpr std::uint8_t kTargetFailed = 0x0B;

// The most registers one read may ask for: what a reply's byte count can hold.
inline constexpr std::uint16_t kMaxServedRead = 125;

// The MBAP bytes that answer one request from the latest values: only reads of holding
// registers (0x03) are served; the bus's writes stay with its master.
std::vector<std::uint8_t> AnswerRequest(const LatestValues& latest, const MbapFrame& request);

}  // namespace veltrona
