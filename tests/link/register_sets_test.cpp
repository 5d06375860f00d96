/*
 * Checks the register-set helpers on a three-register table: copying raw registers into a typed
 * set, reading a pair back from it, turning the set into a write request, and filling a set from
 * transaction reports.
 */
#include "link/register_sets.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace veltrona {
namespace {

// A byte-swapped single, then a pair whose lower-numbered register is its high word (code 8),
// named by its upper register; code 3 marks the lower half.
constexpr std::array<RegisterDescriptor, 3> kTable{{{0, 0, 5}, {0, 1, 3}, {0, 2, 8}}};
const std::vector<std::uint16_t> kRaw{0x1234, 0x5678, 0x9ABC};

// Finds a descriptor by index alone, ignoring the first argument, and gives null past the table's
// end.
const RegisterDescriptor* Describe(std::size_t, std::size_t index) {
    return index < kTable.size() ? &kTable[index] : nullptr;
}

TEST(RegisterSets, SetsHoldTypedSlotsAndWriteBackTheRawRegisters) {
    std::vector<std::uint16_t> set(3);
    CopyAllToSet(kRaw, kTable, set);
    // 0x1234 comes back byte-swapped; the pair's raw halves land swapped, so PairInSet(set, 2)
    // reads 0x5678 as the high word and 0x9ABC as the low.
    EXPECT_EQ(set, (std::vector<std::uint16_t>{0x3412, 0x9ABC, 0x5678}));
    EXPECT_EQ(PairInSet(set, 2), 0x56789ABCu);
    const std::optional<WriteRequest> write = SetWriteRequest(7, set, kTable);
    ASSERT_TRUE(write.has_value());
    EXPECT_EQ(write->block, 7);
    EXPECT_EQ(write->values, kRaw);
    EXPECT_FALSE(SetWriteRequest(7, {}, kTable).has_value());
}

TEST(RegisterSets, ReportsFillAPairOnlyWithBothHalvesOfACleanReply) {
    struct Case {
        bool clean;
        std::uint32_t first;
        std::vector<std::uint16_t> values, set;
    };
    // The unclean case carries all three values yet fills nothing; the one starting at 102 carries
    // only register 2, one half of the pair, so nothing is taken either.
    const Case cases[] = {
        {true, 101, {0x5678, 0x9ABC}, {0, 0x9ABC, 0x5678}},
        {true, 102, {0x9ABC}, {0, 0, 0}},
        {false, 100, kRaw, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        TransactionReport report;
        report.clean = c.clean;
        report.base = 100;
        report.first = c.first;
        report.values = c.values;
        std::vector<std::uint16_t> set(3);
        TakeReportedRegisters(report, Describe, set);
        EXPECT_EQ(set, c.set) << c.first;
    }
}

}  // namespace
}  // namespace veltrona
