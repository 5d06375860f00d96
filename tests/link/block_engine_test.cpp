/*
 * Steps the block engine's cursors by hand, the way the transaction cycle does, and collects the
 * (start, count) pair each step leaves in the model's transaction. ReadTurn walks every request of
 * every readable block once; WriteRequests walks the chunks a block's write request map marks. The
 * tests cover chunk splitting, read-once and write-once modes, bitmap-driven writes, out-of-range
 * block indices, round-robin over a device list, and the map and word helpers.
 */
#include "link/block_engine.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "devices/bms/bms_blocks.h"
#include "devices/charger/charger_blocks.h"
#include "link/block_helpers.h"

namespace veltrona {
namespace {

using Request = std::pair<std::uint32_t, std::uint16_t>;

// Records a failure without stopping when the model cannot be built; callers dereference the
// result straight away.
std::unique_ptr<DeviceModel> Build(std::span<const BlockLayout> blocks) {
    auto model = BuildDeviceModel(DeviceLayout{blocks}, 1, true);
    EXPECT_NE(model, nullptr);
    return model;
}

// One device turn of reads, stepped the way the transaction cycle steps it.
std::vector<Request> ReadTurn(DeviceModel& m) {
    std::vector<Request> sent;
    // A turn starts on the first readable block and its first request; if either is missing, the
    // turn sends nothing.
    bool more = FirstReadBlock(m) && FirstReadRequest(m);
    while (more) {
        EXPECT_EQ(m.transaction.operation, kOpRead);
        sent.emplace_back(m.transaction.start, m.transaction.count);
        // After each request the cursor first tries the next chunk of the same block, then the
        // first chunk of the next readable block; the turn ends when neither exists.
        more = NextReadRequest(m) || (NextReadBlock(m) && FirstReadRequest(m));
    }
    return sent;
}

std::vector<Request> WriteRequests(DeviceModel& m) {
    std::vector<Request> sent;
    for (bool more = FirstWriteRequest(m); more; more = NextWriteRequest(m)) {
        sent.emplace_back(m.transaction.start, m.transaction.count);
    }
    return sent;
}

TEST(BlockEngine, ReadsMultiChunkBlockThenEnds) {
    constexpr BlockLayout blocks[] = {
        {kAccessRead, kPollReadEvery, 0x100, 200, 25, 125, 125, 2, 2}};
    auto m = Build(blocks);
    // 200 registers in 125-register chunks give 125 at 0x100 and the remaining 75 at 0x17D;
    // afterwards the transaction is zeroed and both cursors are rewound for the next turn.
    EXPECT_EQ(ReadTurn(*m), (std::vector<Request>{{0x100, 125}, {0x100 + 125, 75}}));
    EXPECT_EQ(m->transaction.start, 0u);
    EXPECT_EQ(m->transaction.count, 0);
    EXPECT_EQ(m->blocks[0].current_request, 0);
    EXPECT_EQ(m->current_block, 0);
}

TEST(BlockEngine, ReadOnceBlocksAreSkippedAfterTheirTurn) {
    constexpr BlockLayout blocks[] = {
        {kAccessReadWrite, kPollReadOnce, 0x10, 4, 1, 4, 4, 1, 1},
        {kAccessWrite, kPollReadEvery, 0x20, 4, 1, 4, 4, 1, 1},
        {kAccessReadWrite, kPollWriteOnce, 0x30, 4, 1, 4, 4, 1, 1},
        {kAccessRead, kPollReadEvery, 0x40, 4, 1, 4, 4, 1, 1},
    };
    auto m = Build(blocks);
    // The read-once block at 0x10 is read only in the first turn; the write-only block at 0x20 and
    // the write-once block at 0x30 are never read; 0x40 is read every turn.
    EXPECT_EQ(ReadTurn(*m), (std::vector<Request>{{0x10, 4}, {0x40, 4}}));
    EXPECT_EQ(ReadTurn(*m), (std::vector<Request>{{0x40, 4}}));
    EXPECT_EQ(ReadTurn(*m), (std::vector<Request>{{0x40, 4}}));
}

TEST(BlockEngine, ChargerTurnReadsEveryChunkInBlockOrder) {
    auto m = Build(kChargerBlocks);
    // Counts add up as 2 + 8 (0x0600..0x0638) + 32 (0x2800..0x28F8) + 4 (0x2900..0x2918) + 1 (the
    // 3-register read at 0x2000) + 4 (0x3000..0x3018) = 51. The 0x2000 read comes after 0x2900, so
    // the order is block order, not address order.
    std::vector<Request> expected = {{0x0000, 8}, {0x0008, 8}};
    for (std::uint32_t a = 0x0600; a <= 0x0638; a += 8)
        expected.emplace_back(a, 8);
    for (std::uint32_t a = 0x2800; a <= 0x28F8; a += 8)
        expected.emplace_back(a, 8);
    for (std::uint32_t a = 0x2900; a <= 0x2918; a += 8)
        expected.emplace_back(a, 8);
    expected.emplace_back(0x2000, 3);
    for (std::uint32_t a = 0x3000; a <= 0x3018; a += 8)
        expected.emplace_back(a, 8);
    ASSERT_EQ(expected.size(), 51u);
    EXPECT_EQ(ReadTurn(*m), expected);
    // A second turn yields the same list, which shows that the end of a turn rewinds every cursor.
    EXPECT_EQ(ReadTurn(*m), expected);
}

// Alone on the bus the BMS reads its journal in one turn; sharing it, a few requests a turn. A turn
// cut short by an unanswered request goes on with that request at the next turn.
TEST(BlockEngine, BmsJournalIsReadOnceInFourRegisterRequests) {
    constexpr std::size_t kPerTurn = kBmsJournalReadsPerTurn;
    struct Case {
        bool shares_bus;
        std::size_t cut_turn;  // its journal request after `answered` goes unanswered
        std::size_t answered;
        std::size_t turns;  // until the journal is complete
    };
    // Alone: turn 0 is cut after 300 journal requests, and turn 1 reads the other 468, so 2 turns.
    // Shared: turns 0 and 1 read kPerTurn each, turn 2 is cut after 5, and the rest take a ceiling
    // division by kPerTurn.
    for (const Case c :
         {Case{false, 0, 300, 2},
          Case{true, 2, 5, 3 + (768 - 2 * kPerTurn - 5 + kPerTurn - 1) / kPerTurn}}) {
        SCOPED_TRACE(c.shares_bus);
        auto m = BuildDeviceModel(kBmsLayout, 3, true);
        ASSERT_NE(m, nullptr);
        m->shares_bus = c.shares_bus;
        std::vector<Request> journal;
        std::size_t turns = 0;
        // Loops until the journal block loses its read-once bit; the 100-turn guard stops a
        // journal that never completes.
        while ((m->blocks[kBmsBlockJournal].poll_mode & kPollReadOnce) != 0 && turns < 100) {
            std::size_t in_turn = 0;
            for (bool more = FirstReadBlock(*m) && FirstReadRequest(*m); more;) {
                const Request r{m->transaction.start, m->transaction.count};
                if (r.first >= 0x7400) {
                    // Breaking here models the unanswered request: the cursor stays on it, so the
                    // contiguous list checked below proves the next turn resumes with that same
                    // request.
                    if (turns == c.cut_turn && in_turn++ == c.answered) break;
                    journal.push_back(r);
                }
                more = NextReadRequest(*m) || (NextReadBlock(*m) && FirstReadRequest(*m));
            }
            ++turns;
        }
        EXPECT_EQ(turns, c.turns);
        ASSERT_EQ(journal.size(), 768u);
        for (std::size_t i = 0; i < journal.size(); ++i)
            ASSERT_EQ(journal[i], Request(0x7400 + 4 * i, 4)) << i;
        // Once the journal is complete, a turn no longer includes it.
        EXPECT_EQ(ReadTurn(*m).size(), 11u);
    }
}

TEST(BlockEngine, WriteRequestsFollowTheWriteRequestMap) {
    constexpr BlockLayout blocks[] = {
        {kAccessReadWrite, kPollReadEvery, 0x500, 180, 23, 100, 50, 2, 4}};
    auto m = Build(blocks);
    RegisterBlock& b = m->blocks[0];
    // Without a write-once request there is no write block; with one, an empty map yields no
    // requests.
    EXPECT_FALSE(FirstWriteBlock(*m));
    RequestWriteOnce(b);
    ASSERT_TRUE(FirstWriteBlock(*m));
    EXPECT_EQ(m->transaction.operation, kOpWrite);
    EXPECT_TRUE(WriteRequests(*m).empty());

    SetBit(b.write_request_map, 130);
    // Bit 130 lies in the third 50-register chunk (100..149), so one request at 0x564 is sent.
    EXPECT_EQ(WriteRequests(*m), (std::vector<Request>{{0x500 + 100, 50}}));
    SetBit(b.write_request_map, 0);
    SetBit(b.write_request_map, 179);
    // Bits 0 and 179 add the first chunk and the last one; the last chunk covers 150..179, so it
    // holds only 30 registers. Bit 130 is still set between calls.
    EXPECT_EQ(WriteRequests(*m),
              (std::vector<Request>{{0x500, 50}, {0x500 + 100, 50}, {0x500 + 150, 30}}));
    EXPECT_EQ(m->transaction.count, 0);
}

TEST(BlockEngine, BitmapsPastByte255) {
    constexpr BlockLayout blocks[] = {
        {kAccessReadWrite, kPollWriteOnce, 0x1000, 3072, 384, 4, 100, 768, 31}};
    auto m = Build(blocks);
    RegisterBlock& b = m->blocks[0];
    ASSERT_EQ(b.write_request_map.size(), 384u);
    SetBit(b.write_request_map, 2048);
    SetBit(b.write_request_map, 3071);
    // Bit 2048 lands in byte 256 at value 0x01 and bit 3071 in byte 383 at 0x80, so bit i sits in
    // byte i/8 at bit i%8, and byte indices above 255 are not truncated.
    EXPECT_EQ(b.write_request_map[256], 0x01);
    EXPECT_EQ(b.write_request_map[383], 0x80);
    ASSERT_TRUE(FirstWriteBlock(*m));
    // With 100-register chunks, bit 2048 falls in the chunk at 2000, and bit 3071 falls in the
    // last chunk at 3000, which holds 3072 - 3000 = 72 registers.
    EXPECT_EQ(WriteRequests(*m), (std::vector<Request>{{0x1000 + 2000, 100}, {0x1000 + 3000, 72}}));
}

TEST(BlockEngine, NextWriteBlockKeepsWriteOnceWhileChunksArePending) {
    constexpr BlockLayout blocks[] = {
        {kAccessReadWrite, kPollReadEvery, 0x00, 10, 2, 10, 10, 1, 1},
        {kAccessRead, kPollWriteOnce, 0x20, 3, 1, 3, 3, 1, 1},
        {kAccessWrite, kPollWriteEvery, 0x40, 3, 1, 3, 3, 1, 1},
    };
    auto m = Build(blocks);
    RegisterBlock& dropped = m->blocks[0];
    RequestWriteOnce(dropped);
    SetBit(dropped.write_request_map, 9);

    ASSERT_TRUE(FirstWriteBlock(*m));
    EXPECT_EQ(m->current_block, 0);
    // Block 1 is read-only and is skipped. Block 0 keeps its write-once bit because bit 9 is still
    // pending.
    ASSERT_TRUE(NextWriteBlock(*m));
    EXPECT_EQ(m->current_block, 2);
    EXPECT_NE(dropped.poll_mode & kPollWriteOnce, 0);
    // The end of the write blocks rewinds current_block to 0; the write-every mode of block 2 is
    // never consumed.
    EXPECT_FALSE(NextWriteBlock(*m));
    EXPECT_EQ(m->current_block, 0);
    EXPECT_EQ(m->blocks[2].poll_mode, kPollWriteEvery);

    // Next turn: the chunk goes out again; once its reply cleared the bit the block is done.
    ASSERT_TRUE(FirstWriteBlock(*m));
    EXPECT_EQ(WriteRequests(*m), (std::vector<Request>{{0x00, 10}}));
    ClearBit(dropped.write_request_map, 9);
    // With its map clear, stepping off block 0 drops write-once and leaves its read mode as it
    // was.
    EXPECT_TRUE(NextWriteBlock(*m));
    EXPECT_EQ(dropped.poll_mode, kPollReadEvery);
}

TEST(BlockEngine, NeverLooksPastTheBlocks) {
    auto m = Build(kChargerBlocks);
    m->current_block = kBootBlock;
    // kBootBlock is not one of the device's register blocks, so every request step refuses it, and
    // both block steps return false and rewind current_block to 0.
    EXPECT_FALSE(FirstReadRequest(*m));
    EXPECT_FALSE(NextReadRequest(*m));
    EXPECT_FALSE(FirstWriteRequest(*m));
    EXPECT_FALSE(NextWriteRequest(*m));
    EXPECT_FALSE(NextReadBlock(*m));
    EXPECT_EQ(m->current_block, 0);
    m->current_block = kBootBlock;
    EXPECT_FALSE(NextWriteBlock(*m));
    EXPECT_EQ(m->current_block, 0);

    // A stored request count larger than the block needs stops at the block's end.
    m->blocks[4].read_requests = 5;
    m->current_block = 4;
    ASSERT_TRUE(FirstReadRequest(*m));
    EXPECT_FALSE(NextReadRequest(*m));
}

TEST(BlockEngine, RoundRobinSkipsNullAndDisabledModels) {
    DeviceList list = CreateDeviceList(4);
    // A list of four empty slots has no enabled device.
    EXPECT_FALSE(FirstEnabledDevice(list));
    EXPECT_FALSE(NextEnabledDevice(list));
    list.models[0] = Build(kChargerBlocks);
    list.models[2] = Build(kChargerBlocks);
    list.models[3] = Build(kChargerBlocks);
    SetEnabled(*list.models[0], false);
    ASSERT_TRUE(FirstEnabledDevice(list));
    EXPECT_EQ(list.current, 2);
    ASSERT_TRUE(NextEnabledDevice(list));
    EXPECT_EQ(list.current, 3);
    ASSERT_TRUE(NextEnabledDevice(list));
    // Slot 0 is disabled and slot 1 is empty, so the rotation runs 2, 3 and wraps back to 2.
    EXPECT_EQ(list.current, 2);
    SetEnabled(*list.models[3], false);
    EXPECT_TRUE(NextEnabledDevice(list));
    // A single enabled device keeps being chosen, and NextEnabledDevice still returns true.
    EXPECT_EQ(list.current, 2);
    SetEnabled(*list.models[2], false);
    EXPECT_FALSE(NextEnabledDevice(list));
    EXPECT_FALSE(FirstEnabledDevice(list));
    // With none enabled, both calls fail and current resets to 0.
    EXPECT_EQ(list.current, 0);
}

TEST(BlockHelpers, MapsAndWords) {
    std::vector<std::uint8_t> target = {0x01, 0x00, 0x80};
    const std::vector<std::uint8_t> source = {0x02, 0xF0};
    MergeMap(target, source);
    // MergeMap ORs source bytes into target bytes over the target's length.
    EXPECT_EQ(target, (std::vector<std::uint8_t>{0x03, 0xF0, 0x80}));
    std::vector<std::uint8_t> shorter = {0x00};
    MergeMap(shorter, target);
    // A longer source is cut to the target's size; only its first byte is merged here.
    EXPECT_EQ(shorter, (std::vector<std::uint8_t>{0x03}));
    ClearMap(target);
    // ClearMap zeroes the bytes but keeps the size.
    EXPECT_EQ(target, (std::vector<std::uint8_t>{0, 0, 0}));

    const std::uint16_t words[] = {1, 0xFFFF, 3};
    std::uint16_t copy[4] = {};
    CopyWords(words, copy, 3);
    EXPECT_EQ(copy[1], 0xFFFF);
    EXPECT_EQ(copy[2], 3);
    // Exactly n words are copied; copy[3] keeps its zero.
    EXPECT_EQ(copy[3], 0);
}

}  // namespace
}  // namespace veltrona
