#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "devices/bms/bms_journal.h"

namespace veltrona {

// A JSON string literal, quotes included.
std::string JsonString(std::string_view text);

// A register's value text as JSON: a number when the text is one by JSON's grammar (decimals
// kept as written), else a string.
std::string JsonValue(std::string_view text);

// The registers of one device turn, by name, with their value texts, in the order read.
using TurnRegisters = std::vector<std::pair<std::string, std::string>>;

// {"time":"...","registers":{"NAME":value,...}}
std::string StateJson(std::string_view time, const TurnRegisters& registers);

// A device clock reading (seconds since 2000, the site's local time) in ISO 8601 with the
// offset this machine's zone has at that moment: "2026-12-09T08:40:12+01:00".
std::string DeviceClockIso(std::uint32_t seconds);

// [{"number":K,"time":"...","code":C,"cell":N},...] in the records' order.
std::string JournalJson(std::span<const BmsJournalRecord> records);

// PREFIX/KEY-ADDR/leaf
std::string DeviceTopic(std::string_view prefix, std::string_view key, unsigned address,
                        std::string_view leaf);

}  // namespace veltrona
