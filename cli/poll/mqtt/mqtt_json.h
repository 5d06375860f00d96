#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "devices/bms/bms_journal.h"
#include "devices/register_csv.h"

namespace veltrona {

// A JSON string literal, quotes included.
std::string JsonString(std::string_view text);

// A register's value text as JSON: a number when the text is one by JSON's grammar (decimals
// kept as written), else a string.
std::string JsonValue(std::string_view text);

// The registers of one device turn in the order read.
using TurnRegisters = std::vector<RegisterValue>;

// A register's key in the state: "0x0600 NAME", or "0x0601" for a register without a name.
[[nodiscard]] std::string StateKey(std::uint16_t address, std::string_view name);

// {"time":"...","registers":{"0x0000 NAME":value,"0x0001":value,...}}: keyed by address, so
// that each key is unique within a device whose names repeat, with the name when there is one.
[[nodiscard]] std::string StateJson(std::string_view time, const TurnRegisters& registers);

// A device clock reading (seconds since 2000, the site's local time) in ISO 8601 with the
// offset this machine's zone has at that moment: "2026-12-09T08:40:12+01:00".
std::string DeviceClockIso(std::uint32_t seconds);

// [{"number":K,"time":"...","code":C,"cell":N},...] in the records' order.
std::string JournalJson(std::span<const BmsJournalRecord> records);

// PREFIX/KEY-ADDR/leaf
std::string DeviceTopic(std::string_view prefix, std::string_view key, unsigned address,
                        std::string_view leaf);
// PREFIX/status: the poller's own online / offline.
std::string PollerStatusTopic(std::string_view prefix);

}  // namespace veltrona
