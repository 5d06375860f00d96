/*
 * Checks the conversion between calendar fields and the devices' clock, which counts seconds from
 * 2000-01-01 00:00:00. The tests run it from the signed 32-bit minimum up to the unsigned 32-bit
 * maximum. DateTimeToDeviceSeconds reports failure on fields out of range. DeviceSecondsToDateTime
 * also fills in the weekday, counting Monday as 0. The duration formatters and the catalogue's
 * texts and numbers for baud, parity, stop-bit, unit and device-kind codes are checked too, along
 * with the register block each device description probes and the one it writes link settings to.
 */
#include "link/catalogue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>

#include "devices/device_descriptions.h"

namespace veltrona {
namespace {

using namespace std::chrono;

constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
// The devices' clocks are unsigned 32-bit counts.
constexpr std::int64_t kMax = std::numeric_limits<std::uint32_t>::max();

DeviceDateTime When(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    // The weekday is passed as 0 for every date, and all conversions here succeed with it whatever
    // the real weekday.
    return {year, month, day, 0, hour, minute, second};
}

std::int64_t Seconds(const DeviceDateTime& when) {
    // No expected result here equals this seed, so a conversion that fails without writing is also
    // caught by the value check.
    std::int64_t seconds = 12345;
    EXPECT_TRUE(DateTimeToDeviceSeconds(when, seconds));
    return seconds;
}

TEST(DeviceClock, KnownDates) {
    EXPECT_EQ(Seconds(When(2000, 1, 1)), 0);
    // 2000 is a leap year: January's 31 days and February's 29 make 60 days, and 60 × 86400 =
    // 5184000.
    EXPECT_EQ(Seconds(When(2000, 3, 1)), 5184000);
    EXPECT_EQ(Seconds(When(2019, 9, 13, 12, 30, 15)), 621693015);
    const DeviceDateTime friday = DeviceSecondsToDateTime(621693015);
    EXPECT_EQ(friday.year, 2019);
    EXPECT_EQ(friday.month, 9);
    EXPECT_EQ(friday.day, 13);
    // Weekday 4 is Friday when Monday is counted as 0, the same numbering the ISO check below
    // expects.
    EXPECT_EQ(friday.weekday, 4);
    EXPECT_EQ(friday.hour, 12);
    EXPECT_EQ(friday.minute, 30);
    EXPECT_EQ(friday.second, 15);
}

// Compares both directions with the standard calendar, day by day from the signed 32-bit
// minimum to the end of the unsigned device clock, with a time of day that varies by day.
TEST(DeviceClock, MatchesTheStandardCalendar) {
    const sys_days epoch{2000y / January / 1};
    // (kMin + 86399) / 86400 truncates to -24854, so first_day is -24855. The loop runs from day
    // -24854, which starts at -2147385600, up to day 49709, which ends at 4294943999. Every second
    // of each checked day therefore lies between kMin and kMax.
    const std::int64_t first_day = (std::int64_t{kMin} + 86399) / 86400 - 1;
    const std::int64_t last_day = std::int64_t{kMax} / 86400;
    for (std::int64_t d = first_day + 1; d < last_day; ++d) {
        const sys_days date = epoch + days{d};
        const year_month_day ymd{date};
        // Adding 86400 before the second modulo keeps the time non-negative for days before 2000.
        // For d = -1, -7919 % 86400 is -7919, which gives 78481 seconds, or 21:48:01.
        const int tod = static_cast<int>((d * 7919) % 86400 + 86400) % 86400;
        const DeviceDateTime when = When(int(ymd.year()), unsigned(ymd.month()),
                                         unsigned(ymd.day()), tod / 3600, tod / 60 % 60, tod % 60);
        // The device count has no leap seconds: each day adds exactly 86400.
        const std::int64_t expected = d * 86400 + tod;
        std::int64_t seconds = 0;
        ASSERT_TRUE(DateTimeToDeviceSeconds(when, seconds)) << d;
        ASSERT_EQ(seconds, expected) << d;
        const DeviceDateTime back = DeviceSecondsToDateTime(seconds);
        ASSERT_EQ(back.year, when.year) << d;
        ASSERT_EQ(back.month, when.month) << d;
        ASSERT_EQ(back.day, when.day) << d;
        ASSERT_EQ(back.hour * 3600 + back.minute * 60 + back.second, tod) << d;
        ASSERT_EQ(back.weekday, int(weekday{date}.iso_encoding()) - 1) << d;
    }
}

TEST(DeviceClock, CountsTheWholeUnsignedClock) {
    const struct {
        DeviceDateTime when;
        std::int64_t seconds;
    } cases[] = {
        {When(1931, 12, 13, 20, 45, 52), kMin},       {When(1999, 12, 31, 23, 59, 59), -1},
        {When(2068, 1, 19, 3, 14, 7), 0x7FFFFFFF},    {When(2068, 1, 19, 3, 14, 8), 0x80000000},
        {When(2100, 12, 31, 23, 59, 59), 3187295999}, {When(2136, 2, 7, 6, 28, 15), kMax},
    };
    // The cases pin both ends of the range and both sides of 0x7FFFFFFF, where a signed 32-bit
    // count would wrap.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(Seconds(c.when), c.seconds);
        const DeviceDateTime back = DeviceSecondsToDateTime(c.seconds);
        // Dates are packed as decimal YYYYMMDD and times as HHMMSS, so one comparison covers each
        // whole group of fields.
        EXPECT_EQ((back.year * 100 + back.month) * 100 + back.day,
                  (c.when.year * 100 + c.when.month) * 100 + c.when.day);
        EXPECT_EQ((back.hour * 100 + back.minute) * 100 + back.second,
                  (c.when.hour * 100 + c.when.minute) * 100 + c.when.second);
    }
    // Far years neither overflow nor lose a day; before the calendar's epoch they are refused.
    EXPECT_EQ(Seconds(When(2000000000, 1, 1)) - Seconds(When(1999999999, 1, 1)), 365 * 86400);
    std::int64_t seconds = 77;
    EXPECT_FALSE(DateTimeToDeviceSeconds(When(-2000000000, 1, 1), seconds));
    EXPECT_EQ(seconds, 77);
}

TEST(DeviceClock, RefusesFieldsOutOfRange) {
    // 2024 is a leap year, so February 29 is accepted and falls one day before March 1.
    EXPECT_EQ(Seconds(When(2024, 2, 29)), Seconds(When(2024, 3, 1)) - 86400);
    std::int64_t seconds = 0;
    // Each field is tried just past its range on either side: February 29 in a common year, day 31
    // of a 30-day month, hour 24, and minute or second 60, so no leap second is accepted.
    for (const DeviceDateTime& bad :
         {When(2023, 2, 29), When(2000, 2, 30), When(2001, 4, 31), When(2001, 0, 1),
          When(2001, 13, 1), When(2001, 1, 0), When(2001, 1, 32), When(2001, 1, 1, 24),
          When(2001, 1, 1, -1), When(2001, 1, 1, 0, 60), When(2001, 1, 1, 0, 0, 60),
          When(2001, 1, 1, 0, 0, -1)})
        EXPECT_FALSE(DateTimeToDeviceSeconds(bad, seconds))
            << bad.year << "-" << bad.month << "-" << bad.day << " " << bad.hour << ":"
            << bad.minute << ":" << bad.second;
}

TEST(Catalogue, Durations) {
    // Days take at least two digits and grow as needed. Seconds are dropped, so 123 days and 59
    // seconds shows as 123.00:00, and a negative duration shows as zero.
    EXPECT_EQ(FormatDurationDays(2 * 86400 + 3 * 3600 + 4 * 60), "02.03:04");
    EXPECT_EQ(FormatDurationDays(35 * 60), "00.00:35");
    EXPECT_EQ(FormatDurationDays(123 * 86400 + 59), "123.00:00");
    EXPECT_EQ(FormatDurationDays(-5), "00.00:00");
    // 3723 seconds, that is 1 h 2 min 3 s, shows as 02.03: the hour does not appear.
    EXPECT_EQ(FormatDurationMinutes(3600 + 2 * 60 + 3), "02.03");
}

TEST(Catalogue, TextsAndCodes) {
    // A code without an entry gives a fixed fallback text, not an empty string.
    EXPECT_EQ(BaudText(9), "Не понял");
    EXPECT_EQ(BaudText(5), "230400");
    EXPECT_EQ(BaudRate(4), 115200);
    // Rate codes 6 and 1000 come out as the rate of code 0 and as 9600, never as 0.
    EXPECT_EQ(BaudRate(6), BaudRate(0));
    EXPECT_EQ(BaudRate(1000), 9600);
    EXPECT_EQ(ParityText(1), "EVEN");
    EXPECT_EQ(ParityText(7), "Не понял");
    EXPECT_EQ(StopBitsText(2), "1b5");
    EXPECT_EQ(StopBitsText(3), "Не понял");
    EXPECT_EQ(FormatHexByte(7), "0x07");
    // Values above 0xFF are shown in full, not cut to two digits.
    EXPECT_EQ(FormatHexByte(500), "0x1F4");
    EXPECT_EQ(FormatVersion(1, 0, 12, 3), "1.0.12.3");
    EXPECT_EQ(DeviceKindKey(1), "TL_7150");
    EXPECT_EQ(DeviceKindName(2), "СКУ");
    EXPECT_EQ(DeviceKindKey(3), "");
    // A scan tells a device by a normal reply to the first register of this block.
    constexpr std::uint16_t kProbed[] = {0x0600, 0x3600, 0x6800};
    // The RS-485 settings the program writes sit at 0x2000; the BMS's are only read.
    constexpr std::uint16_t kLinkWritten[] = {0x2000, 0x2000, 0};
    // The expected tables follow the order of DeviceDescriptions, so the loop also pins each
    // kind's index.
    for (std::size_t i = 0; i < kDeviceKindCount; ++i) {
        const DeviceDescription& device = DeviceDescriptions()[i];
        EXPECT_EQ(device.layout->blocks[device.probe_block].base, kProbed[i]) << device.key;
        // A description without a link block is compared as 0, which is the third kind's entry.
        EXPECT_EQ(device.link_block ? device.layout->blocks[*device.link_block].base : 0,
                  kLinkWritten[i])
            << device.key;
    }
    EXPECT_EQ(UnitText(5), "°C");
    EXPECT_EQ(UnitText(6), "");
}

}  // namespace
}  // namespace veltrona
