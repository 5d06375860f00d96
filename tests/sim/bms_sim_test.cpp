/*
 * Tests a simulated battery management system only through its register reads and writes, driving
 * it with Advance at rising times. One test samples four hours of readings for plausible cells and
 * for pack figures that agree with them. One checks the journal records a fresh simulator already
 * holds. One sets protection limits past the live values and follows the alert, the delayed trip,
 * the journal entry, the switch outputs and the clearing.
 */
#include "sim/bms_sim.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "devices/bms/bms_map.h"

namespace veltrona::sim {
namespace {

constexpr std::uint16_t kCellVoltage = 0x0032;
constexpr std::uint16_t kCellTemp = 0x00FA;

std::int32_t PackMilliamps(const BmsSim& bms) {
    return static_cast<std::int32_t>(bms.Get32(0x000A));
}

TEST(BmsSim, PackAndCellsStayPlausibleAndMove) {
    BmsSim bms;
    int signs = 0;  // bit 0 charging seen, bit 1 discharging
    // Steps of 37 s from t = 1 give 390 samples below four hours, and the current must take both
    // signs across them.
    for (double t = 1; t < 4 * 3600; t += 37) {
        bms.Advance(t);
        std::uint32_t sum = 0;
        std::uint16_t high = 0, low = 0xFFFF;
        for (std::uint16_t i = 0; i < BmsSim::kCells; ++i) {
            const std::uint16_t mv = bms.Get(kCellVoltage + i);
            EXPECT_NEAR(mv, 3200, 50) << i << " t " << t;
            EXPECT_NEAR(static_cast<std::int16_t>(bms.Get(kCellTemp + i)), 26, 6) << i;
            sum += mv;
            high = std::max(high, mv);
            low = std::min(low, mv);
        }
        EXPECT_EQ(bms.Get32(0x0008), sum) << "pack voltage, t " << t;
        // Only the difference of these two registers is checked, and it must equal the highest
        // cell minus the lowest.
        EXPECT_EQ(bms.Get(0x0011) - bms.Get(0x0012), high - low);
        EXPECT_GE(high - low, 10) << "the cells spread, t " << t;
        const std::int32_t ma = PackMilliamps(bms);
        // Bit 0 marks a positive current and bit 1 a negative one, while zero sets neither.
        signs |= (ma > 0 ? 1 : 0) | (ma < 0 ? 2 : 0);
        EXPECT_EQ((bms.Get(0x0022) & 0x0004) != 0, ma < 0) << "discharging flag, t " << t;
        EXPECT_EQ(bms.Get32(0x0026), 0u) << "no protection trips, t " << t;
    }
    EXPECT_EQ(signs, 3) << "the current crosses zero";
    EXPECT_EQ(bms.Get(kCellVoltage + BmsSim::kCells), 0) << "no cell beyond the pack's";
}

TEST(BmsSim, JournalHoldsOlderRecordsThenZeros) {
    const BmsSim bms;
    std::uint32_t previous = 0;
    for (std::uint16_t k = 0; k < kBmsJournalRecords; ++k) {
        // Each record takes four registers: a 32-bit time, then type, then cell, so record 3
        // starts at 0x740C.
        const auto at = static_cast<std::uint16_t>(0x7400 + 4 * k);
        const std::uint32_t time = bms.Get32(at);
        const std::uint16_t type = bms.Get(at + 2);
        const std::uint16_t cell = bms.Get(at + 3);
        if (k >= BmsSim::kHistoryRecords) {
            EXPECT_EQ(time | type | cell, 0u) << k;
        } else {
            // Times rise strictly from record to record and stay below the time held in 0x0030.
            EXPECT_TRUE(time > previous && time < bms.Get32(0x0030)) << k;
            EXPECT_TRUE(type >= 1 && type <= 20) << k;
            // Types up to 8 name a cell counted from 1, and higher types carry cell 0.
            EXPECT_TRUE(type <= 8 ? cell >= 1 && cell <= BmsSim::kCells : cell == 0) << k;
            previous = time;
        }
    }
}

TEST(BmsSim, ProtectionTripsAfterItsDelayAndClearsPastRecovery) {
    struct Case {
        std::uint16_t threshold;  // its recovery follows it
        std::uint16_t tripping[2], restored[2];
        std::uint32_t bit, delay;
        std::uint16_t extreme, cells;  // the register of the worst value, its cell block
        std::uint16_t switches;        // DinDoutStatus while tripped: the outputs' byte
        std::uint32_t logged;          // SafetyStatusSave
    };
    const Case cases[] = {
        {0x7000, {3000, 2900}, {3650, 3450}, 0, 2, 0x0011, kCellVoltage, 0x0200, 0xFFFFF},
        {0x700C, {10, 5}, {55, 50}, 4, 5, 0x0014, kCellTemp, 0, 0xFFFEF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.threshold);
        BmsSim bms;
        const std::size_t records = bms.JournalRecords();
        // This mask selects which protection bits the journal logs; 0xFFFEF leaves out bit 4, so
        // the second case adds no record.
        bms.Set32(0x6804, c.logged);
        bms.Set(c.threshold, c.tripping[0]);
        bms.Set(c.threshold + 1, c.tripping[1]);
        bms.Advance(10);
        const std::uint32_t flag = 1u << c.bit;
        EXPECT_EQ(bms.Get32(0x0024), flag) << "alert at once";
        // With delay 2, the trip register is read at t = 11.5 and again at 12.5.
        bms.Advance(10 + c.delay - 0.5);
        EXPECT_EQ(bms.Get32(0x0026), 0u) << "not before its delay";
        bms.Advance(10 + c.delay + 0.5);
        EXPECT_EQ(bms.Get32(0x0026), flag);
        const bool logged = (c.logged & flag) != 0;
        ASSERT_EQ(bms.JournalRecords(), records + (logged ? 1 : 0));
        const auto at = static_cast<std::uint16_t>(0x7400 + 4 * records);
        if (logged) {
            EXPECT_EQ(bms.Get32(at), bms.Get32(0x0030));
            EXPECT_EQ(bms.Get(at + 2), c.bit + 1);
            // The stored cell number is 1-based and picks the cell that holds the worst value.
            EXPECT_EQ(bms.Get(c.cells + bms.Get(at + 3) - 1), bms.Get(c.extreme)) << "worst cell";
        }
        // The switches open on the step after the trip, and the current keeps to them.
        for (double t = 20; t < 200; t += 7) {
            bms.Advance(t);
            EXPECT_EQ(bms.Get(0x002A), c.switches) << t;
            // While bit 0x0100 of the switches word is clear, the pack current never goes
            // positive.
            EXPECT_TRUE((c.switches & 0x0100) != 0 || PackMilliamps(bms) <= 0)
                << "charging, t " << t;
        }
        bms.Set(c.threshold, c.restored[0]);
        bms.Set(c.threshold + 1, c.restored[1]);
        // t = 201 comes after the loop's last step at 195.
        bms.Advance(201);
        EXPECT_EQ(bms.Get32(0x0026), 0u) << "past its recovery";
    }
}

}  // namespace
}  // namespace veltrona::sim
