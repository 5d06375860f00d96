#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace veltrona {

// Devices on the bus; what each one is, the device descriptions tell.
inline constexpr std::size_t kDeviceKindCount = 3;

// The devices' own RS-485 line-setting codes. Texts clamp to the "not recognised" entry.
std::string_view BaudText(unsigned code);
std::string_view ParityText(unsigned code);
std::string_view StopBitsText(unsigned code);
// Codes without a rate count as code 0.
std::int32_t BaudRate(unsigned code);

std::string_view UnitText(std::size_t index);

// Durations in seconds; negative durations count as 0.
std::string FormatDurationDays(std::int64_t seconds);
std::string FormatDurationMinutes(std::int64_t seconds);
std::string FormatHexByte(std::uint32_t value);
std::string FormatVersion(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d);

struct DeviceDateTime {
    int year = 2000;
    int month = 1;
    int day = 1;
    int weekday = 0;  // 0 Monday .. 6 Sunday
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Seconds since 2000-01-01 00:00:00, in 64 bits: the devices' clocks are unsigned 32-bit
// counts that run to 2136, and dates before 2000 count negative. False for fields out of range.
bool DateTimeToDeviceSeconds(const DeviceDateTime& when, std::int64_t& seconds);
// The same count without checking the date, as the devices' own conversion does: day 31 of
// month 2 is the 2nd or 3rd of March. Month 1..12 and years from -4800 keep it exact.
std::int64_t DeviceSecondsOf(const DeviceDateTime& when);
// Valid for the whole range of the devices' clocks, and for counts before 2000.
DeviceDateTime DeviceSecondsToDateTime(std::int64_t seconds);

}  // namespace veltrona
