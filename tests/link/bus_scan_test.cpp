#include "link/bus_scan.h"

#include <gtest/gtest.h>

#include "tests/link/fake_line.h"

namespace veltrona {
namespace {

using testing::Bytes;
using testing::WithCrc;

TEST(BusScan, SpeedsAndAddressesTakeOnlyWholeListsInRange) {
    std::vector<std::int32_t> bauds;
    EXPECT_TRUE(ParseScanBauds("9600,4000000", bauds));
    EXPECT_EQ(bauds, (std::vector<std::int32_t>{9600, 4000000}));
    for (const char* bad : {"", "9600,", "49", "4000001", "96OO"})
        EXPECT_FALSE(ParseScanBauds(bad, bauds)) << bad;

    std::uint8_t first = 0, last = 0;
    EXPECT_TRUE(ParseScanAddresses("7", first, last));
    EXPECT_EQ(first + last, 14);
    EXPECT_TRUE(ParseScanAddresses("1-247", first, last));
    EXPECT_EQ(first + last, 248);
    for (const char* bad : {"", "9-3", "0-3", "1-248", "-", "3-"})
        EXPECT_FALSE(ParseScanAddresses(bad, first, last)) << bad;
}

TEST(BusScan, OnlyTheAskedAddressWholeReplyOrOwnExceptionCounts) {
    EXPECT_EQ(ScanRequest(5, 0x3600), WithCrc({5, 0x03, 0x36, 0x00, 0, 1}));
    struct Case {
        Bytes frame;
        bool found, normal;
    };
    const Case cases[] = {
        {WithCrc({5, 0x03, 2, 0x12, 0x34}), true, true},
        {WithCrc({5, 0x83, 0x02}), true, false},
        {WithCrc({5, 0x83, 0x0B}), false, false},  // the gateway's, not the device's
        {WithCrc({6, 0x03, 2, 0x12, 0x34}), false, false},
        {WithCrc({5, 0x03, 4, 0x12, 0x34}), false, true},
        {{5, 0x03, 2, 0x12, 0x34, 0, 0}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        bool normal = !c.normal;
        EXPECT_EQ(IsScanReply(c.frame.data(), c.frame.size(), 5, normal), c.found);
        if (c.found) {
            EXPECT_EQ(normal, c.normal);
        }
    }
}

}  // namespace
}  // namespace veltrona
