/*
 * Turns the devices' line-setting and unit codes into texts and baud rates, formats durations, hex
 * bytes and versions, and converts between calendar dates and the devices' count of seconds from
 * 2000-01-01. The lookups clamp or fall back instead of failing, so any code from the wire yields
 * some value. Date conversion goes through the Julian day number. DateTimeToDeviceSeconds checks
 * the fields and then calls DeviceSecondsOf. DeviceSecondsToDateTime inverts that count with floor
 * division, so counts before 2000 convert as well.
 */
#include "link/catalogue.h"

#include <array>
#include <cstdio>

namespace veltrona {

namespace {

constexpr std::string_view kNotRecognised = "Не понял";

template <typename T, std::size_t N>
T Clamped(const std::array<T, N>& table, std::size_t index) {
    // An out-of-range index takes the last entry: BaudText(9) returns kBaudTexts[6], the
    // not-recognised text.
    return table[index < N ? index : N - 1];
}

template <std::size_t N>
std::string_view OrEmpty(const std::array<std::string_view, N>& table, std::size_t index) {
    // Unlike Clamped, an index past the end gives an empty view; in kUnitTexts, indices 6 to 9 are
    // empty too.
    return index < N ? table[index] : std::string_view{};
}

// The last entry of each text table is the one every larger code shows.
constexpr std::array<std::string_view, 7> kBaudTexts{"9600",   "19200",  "38400",       "57600",
                                                     "115200", "230400", kNotRecognised};
// This table is one entry shorter than kBaudTexts, so code 6, whose text is the not-recognised
// one, has no rate, and BaudRate falls back to 9600.
constexpr std::array<std::int32_t, 6> kBaudRates{9600, 19200, 38400, 57600, 115200, 230400};
constexpr std::array<std::string_view, 4> kParityTexts{"NONE", "EVEN", "ODD", kNotRecognised};
constexpr std::array<std::string_view, 4> kStopBitsTexts{"1b", "2b", "1b5", kNotRecognised};

constexpr std::array<std::string_view, 10> kUnitTexts{"В",  "А", "Вт", "Вар", "Гц",
                                                      "°C", "",  "",   "",    ""};

constexpr std::int64_t kSecondsPerDay = 86400;
// Julian day number of 2000-01-01, the device clock's day 0.
constexpr std::int64_t kEpochJulianDay = 2451545;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    // Truncating division rounds toward zero, so the quotient steps down when there is a remainder
    // and the signs differ: FloorDiv(-1, 86400) is -1, not 0.
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

bool IsLeapYear(std::int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(std::int64_t year, int month) {
    constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The table index is unchecked, so DateTimeToDeviceSeconds tests the month before it calls
    // this.
    return month == 2 && IsLeapYear(year) ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

}  // namespace

std::string_view BaudText(unsigned code) {
    return Clamped(kBaudTexts, code);
}
std::string_view ParityText(unsigned code) {
    return Clamped(kParityTexts, code);
}
std::string_view StopBitsText(unsigned code) {
    return Clamped(kStopBitsTexts, code);
}

std::int32_t BaudRate(unsigned code) {
    return code < kBaudRates.size() ? kBaudRates[code] : kBaudRates[0];
}

std::string_view UnitText(std::size_t index) {
    return OrEmpty(kUnitTexts, index);
}

std::string FormatDurationDays(std::int64_t seconds) {
    if (seconds < 0) seconds = 0;
    // Days may run past two digits; the pattern only sets the minimum.
    char text[48];
    // 90061 s is 1 day, 1 h, 1 min and 1 s, which gives "01.01:01"; the leftover seconds are
    // dropped.
    const int length = std::snprintf(
        text, sizeof text, "%.2lld.%.2d:%.2d", static_cast<long long>(seconds / kSecondsPerDay),
        static_cast<int>(seconds / 3600 % 24), static_cast<int>(seconds / 60 % 60));
    return std::string(text, static_cast<std::size_t>(length));
}

std::string FormatDurationMinutes(std::int64_t seconds) {
    if (seconds < 0) seconds = 0;
    char text[16];
    // Only the minutes within the hour and the seconds show: 3725 s gives "02.05", and the hour is
    // dropped.
    const int length =
        std::snprintf(text, sizeof text, "%.2d.%.2d", static_cast<int>(seconds / 60 % 60),
                      static_cast<int>(seconds % 60));
    return std::string(text, static_cast<std::size_t>(length));
}

std::string FormatHexByte(std::uint32_t value) {
    char text[16];
    // At least two hex digits are printed: 10 gives "0x0A", and values over 0xFF print more
    // digits.
    const int length = std::snprintf(text, sizeof text, "0x%.2X", static_cast<unsigned>(value));
    return std::string(text, static_cast<std::size_t>(length));
}

std::string FormatVersion(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d) {
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%u.%u.%u.%u", unsigned{a}, unsigned{b},
                                     unsigned{c}, unsigned{d});
    return std::string(text, static_cast<std::size_t>(length));
}

std::int64_t DeviceSecondsOf(const DeviceDateTime& when) {
    // Julian day number; every term is non-negative for the months and years it takes, so
    // truncating division is exact.
    const std::int64_t a = (14 - when.month) / 12;
    // a is 1 for January and February, so the year counts from March and the leap day falls last.
    // For 2000-01-01, a = 1, y = 6799 and m = 10, and the sum comes to 2451545, which gives 0
    // seconds.
    const std::int64_t y = std::int64_t{when.year} + 4800 - a;
    const std::int64_t m = when.month + 12 * a - 3;
    const std::int64_t julian =
        when.day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
    return (julian - kEpochJulianDay) * kSecondsPerDay + std::int64_t{when.hour} * 3600 +
           std::int64_t{when.minute} * 60 + when.second;
}

bool DateTimeToDeviceSeconds(const DeviceDateTime& when, std::int64_t& seconds) {
    // The month test comes before DaysInMonth in this chain, so that call never indexes its table
    // with a bad month. The test on year + 4800 keeps y non-negative, so the truncating divisions
    // in DeviceSecondsOf stay exact.
    if (when.month < 1 || when.month > 12 || when.day < 1 ||
        when.day > DaysInMonth(when.year, when.month) || when.hour < 0 || when.hour > 23 ||
        when.minute < 0 || when.minute > 59 || when.second < 0 || when.second > 59 ||
        std::int64_t{when.year} + 4800 < 1)
        return false;
    seconds = DeviceSecondsOf(when);
    return true;
}

DeviceDateTime DeviceSecondsToDateTime(std::int64_t seconds) {
    // Floor division keeps the time of day in 0..86399 for clocks before 2000 as well.
    const std::int64_t days = FloorDiv(seconds, kSecondsPerDay);
    // For seconds = -1, days is -1 and time_of_day is 86399, which is 23:59:59 on 1999-12-31.
    const std::int64_t time_of_day = seconds - days * kSecondsPerDay;
    const std::int64_t julian = days + kEpochJulianDay;
    const std::int64_t b = (4 * (julian + 32044) + 3) / 146097;
    const std::int64_t c = (julian + 32044) - 146097 * b / 4;
    const std::int64_t d = (4 * c + 3) / 1461;
    const std::int64_t e = c - 1461 * d / 4;
    const std::int64_t m = (5 * e + 2) / 153;
    DeviceDateTime when;
    when.day = static_cast<int>(e - (153 * m + 2) / 5 + 1);
    // m counts months from March, and m / 10 is 1 only for January and February, which moves them
    // into the next year. Julian day 2451545 gives e = 306 and m = 10, so day 1, month 1, year
    // 2000.
    when.month = static_cast<int>(m + 3 - 12 * (m / 10));
    when.year = static_cast<int>(100 * b + d - 4800 + m / 10);
    // Julian day 2451545 (2000-01-01) mod 7 is 5, which is Saturday in the 0-Monday numbering.
    when.weekday = static_cast<int>(julian % 7);
    when.hour = static_cast<int>(time_of_day / 3600);
    when.minute = static_cast<int>(time_of_day / 60 % 60);
    when.second = static_cast<int>(time_of_day % 60);
    return when;
}

}  // namespace veltrona
