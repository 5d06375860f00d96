/*
 * Checks the bus-scan helpers: the speed and address parsers accept only whole lists within range.
 * ScanBus, run over a scripted FakeLine, reports a find only for replies it takes as the device's
 * own. In each scan case a presence read of register 0 goes out first and a probe read follows,
 * and the responder answers each of the two with its own reply.
 */
#include "link/bus_scan.h"

#include <gtest/gtest.h>

#include "tests/link/fake_line.h"

namespace veltrona {
namespace {

using testing::Bytes;
using testing::Echoed;
using testing::FakeLine;
using testing::Reply;
using testing::WithCrc;
using testing::WrittenFrame;

TEST(BusScan, SpeedsAndAddressesTakeOnlyWholeListsInRange) {
    std::vector<std::int32_t> bauds;
    // 4000000 is accepted and 4000001 below is refused, so the upper bound is inclusive; 49 is too
    // low, and a trailing comma or the letter O in place of zero fails the whole list.
    EXPECT_TRUE(ParseScanBauds("9600,4000000", bauds));
    EXPECT_EQ(bauds, (std::vector<std::int32_t>{9600, 4000000}));
    for (const char* bad : {"", "9600,", "49", "4000001", "96OO"})
        EXPECT_FALSE(ParseScanBauds(bad, bauds)) << bad;

    std::uint8_t first = 0, last = 0;
    // A single address sets both ends: "7" gives 7 + 7 = 14, and "1-247" gives 1 + 247 = 248.
    EXPECT_TRUE(ParseScanAddresses("7", first, last));
    EXPECT_EQ(first + last, 14);
    EXPECT_TRUE(ParseScanAddresses("1-247", first, last));
    EXPECT_EQ(first + last, 248);
    // Refused: a reversed range, address 0, an end past 247 and a range missing either end.
    for (const char* bad : {"", "9-3", "0-3", "1-248", "-", "3-"})
        EXPECT_FALSE(ParseScanAddresses(bad, first, last)) << bad;
}

// A find is what the worker takes as a reply: the device's own exception counts, a gateway's
// word or a frame of another address or count does not, nor hides the device's own reply.
TEST(BusScan, FindsWhatTheWorkerTakesAsAReply) {
    const Bytes value = WithCrc({5, 0x03, 2, 0x12, 0x34});
    const Bytes refused = WithCrc({5, 0x83, 0x02});
    Bytes stray_then_value = WithCrc({6, 0x03, 2, 0x12, 0x34});
    stray_then_value.insert(stray_then_value.end(), value.begin(), value.end());
    struct Case {
        Bytes presence, probe;
        bool echo;
        std::optional<std::string> key;  // none: no find
    };
    // A find with an empty key comes from a device whose probe read was refused or unanswered.
    const Case cases[] = {
        {value, value, false, "X"},
        {value, value, true, "X"},
        {refused, refused, false, ""},
        {refused, value, true, "X"},
        {stray_then_value, {}, false, ""},
        {WithCrc({5, 0x83, 0x0B}), value, false, std::nullopt},
        {WithCrc({6, 0x03, 2, 0x12, 0x34}), value, false, std::nullopt},
        {WithCrc({5, 0x03, 4, 0x12, 0x34}), value, false, std::nullopt},
        {{5, 0x03, 2, 0x12, 0x34, 0, 0}, value, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        FakeLine::Script script;
        script.responder = [&c](const Bytes& request) -> std::optional<Reply> {
            // Byte 2 is the high byte of the register address: 0 for the presence read of register
            // 0, 0x36 for the probe at 0x3600.
            const Bytes& bytes = request[2] == 0 ? c.presence : c.probe;
            // An empty entry leaves the line silent.
            if (bytes.empty()) return std::nullopt;
            return c.echo ? Echoed(request, Reply{bytes}) : Reply{bytes};
        };
        std::mutex mutex;
        std::vector<WrittenFrame> written;
        std::int64_t last_byte_at = 0;
        FakeLine line(&script, &mutex, &written, &last_byte_at);
        const ScanPlan plan{.bauds = {9600},
                            .first_address = 5,
                            .last_address = 5,
                            .line = {.TimeRest = 0, .TimeWait = 30000},
                            .echo = c.echo,
                            .probes = {{"X", 0x3600}}};
        const std::atomic<bool> cancel{false};
        const ScanResult result = ScanBus(
            line, "/dev/null", plan, [](const ScanFind&) {}, [](const ScanProgress&) {}, cancel);
        ASSERT_EQ(result.finds.size(), c.key ? 1u : 0u);
        ASSERT_FALSE(written.empty());
        // The presence read is register 0, count 1, at the scanned address.
        EXPECT_EQ(written[0].bytes, WithCrc({5, 0x03, 0, 0, 0, 1}));
        if (!c.key) continue;
        EXPECT_EQ(result.finds[0].key, *c.key);
        // After a find, the second frame reads one register at 0x3600.
        EXPECT_EQ(written[1].bytes, WithCrc({5, 0x03, 0x36, 0x00, 0, 1}));
    }
}

}  // namespace
}  // namespace veltrona
