/*
 * Drives the transaction cycle without a serial line: the fixture builds the bus devices, starts
 * the cycle and then plays the worker, taking each queued model, recording the request it carries,
 * and ending it with AfterReply or AfterTimeout before freeing the queue slot. Expected sequences
 * are built from the device block tables, one read turn per device, so tests compare whole turns
 * and the writes, bootloader operations and skips around them. One test checks the queue's slot
 * rules on their own.
 */
#include "link/transaction_cycle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <ostream>
#include <span>
#include <vector>

#include "devices/bus_devices.h"
#include "devices/charger/charger_blocks.h"
#include "devices/inverter/inverter_blocks.h"
#include "link/block_helpers.h"
#include "link/boot_requests.h"
#include "link/transaction_queue.h"

namespace veltrona {
namespace {

// One request as the worker takes it from the queue.
struct Sent {
    std::size_t device = 0;
    std::uint8_t operation = 0;
    std::uint32_t start = 0;
    std::uint16_t count = 0;
    std::uint8_t phase = 0;
    // The defaulted comparison and the stream operator below let gtest compare Sent values and
    // print them, with the start in hex, when a sequence differs.
    bool operator==(const Sent&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Sent& s) {
    return out << "{device " << s.device << ", op " << int{s.operation} << ", 0x" << std::hex
               << s.start << std::dec << "+" << s.count << ", phase " << int{s.phase} << "}";
}

// A write request as the cycle issues it: write operation in the write phase.
Sent Write(std::size_t device, std::uint32_t start, std::uint16_t count) {
    return {device, kOpWrite, start, count, kPhaseWrite};
}

// The reads of one turn, every chunk of every block in table order.
std::vector<Sent> ReadTurn(std::size_t device, std::span<const BlockLayout> blocks) {
    std::vector<Sent> reads;
    for (const BlockLayout& b : blocks) {
        // Each block is read in read_chunk pieces with the remainder last, so a block of 10
        // registers read 4 at a time gives starts base, base+4 and base+8 with counts 4, 4 and 2.
        for (std::uint16_t first = 0; first < b.count; first += b.read_chunk) {
            reads.push_back({device, kOpRead, std::uint32_t{b.base} + first,
                             std::min<std::uint16_t>(b.read_chunk, b.count - first), kPhaseRead});
        }
    }
    return reads;
}

// Expected read turns for the charger and the inverter, built once from their block tables.
const std::vector<Sent> kChargerTurn = ReadTurn(kChargerIndex, kChargerBlocks);
const std::vector<Sent> kInverterTurn = ReadTurn(kInverterIndex, kInverterBlocks);

// As a window asks for a write: the edited registers become write requests of a write-once
// block.
void RequestWrite(RegisterBlock& block, std::initializer_list<std::size_t> registers) {
    // Marks the registers as edited, moves the edits into the write requests and clears them; with
    // an empty list the block becomes write-once with nothing to write.
    for (const std::size_t i : registers)
        SetBit(block.edit_map, i);
    MergeMap(block.write_request_map, block.edit_map);
    ClearMap(block.edit_map);
    RequestWriteOnce(block);
}

class Cycle : public ::testing::Test {
  protected:
    // Rebuilds the devices and empties the queue without starting the cycle, so a test can change
    // blocks before StartCycle.
    void Build(std::array<bool, kDeviceKindCount> enabled) {
        devices_ = BuildBusDevices(BusDeviceSettings{.enabled = enabled});
        queue_.Clear();
    }
    void Start(std::array<bool, kDeviceKindCount> enabled) {
        Build(enabled);
        cycle_.StartCycle();
    }

    DeviceModel& Model(std::size_t device) { return *devices_.models[device]; }

    // Takes the queued request as the worker does and ends it with a reply (a write reply
    // marks its registers written) or with a time-out; `repeat` is what the loader steps ask
    // of the dispatcher before the cycle goes on.
    Sent Step(bool answered = true, bool repeat = false) {
        // Take returns the head model and keeps it taken until Finish, so the peek in StepsToStop
        // and this call see the same model.
        DeviceModel* model = queue_.Take();
        EXPECT_NE(model, nullptr);
        if (model == nullptr) return {};
        // The device index is recovered from the model's position in devices_.models.
        const auto found = std::find_if(devices_.models.begin(), devices_.models.end(),
                                        [model](const auto& m) { return m.get() == model; });
        const TransactionRecord& t = model->transaction;
        const Sent sent{static_cast<std::size_t>(found - devices_.models.begin()), t.operation,
                        t.start, t.count, model->phase};
        RegisterBlock* block = model->CurrentBlock();
        // A write reply clears each written register's request bit and sets its done bit, counted
        // from the block base: a write at 0x2818 for 8 in a block based at 0x2800 marks bits 24 to
        // 31.
        if (answered && t.operation == kOpWrite && block != nullptr) {
            const std::uint32_t first = t.start - block->base;
            for (std::uint32_t i = first; i < first + t.count; ++i) {
                ClearBit(block->write_request_map, i);
                SetBit(block->write_done_map, i);
            }
        }
        // The repeat is asked before the cycle hears the outcome, so the next request it queues is
        // this one again.
        if (repeat) RequestRepeat(*model);
        if (answered) {
            cycle_.AfterReply();
        } else {
            cycle_.AfterTimeout();
        }
        // Finish comes after AfterReply or AfterTimeout, so the cycle queues its next request
        // while this slot is still held, and only then is the slot freed.
        queue_.Finish();
        return sent;
    }

    std::vector<Sent> Steps(std::size_t n) {
        std::vector<Sent> sent;
        while (sent.size() < n)
            sent.push_back(Step());
        return sent;
    }

    // Steps until the cycle stops, at most limit steps.
    std::vector<Sent> StepsToStop(std::size_t limit) {
        std::vector<Sent> sent;
        // Take in the loop condition only peeks: the model stays taken and Step takes the same
        // one.
        while (sent.size() < limit && queue_.Take() != nullptr)
            sent.push_back(Step());
        return sent;
    }

    DeviceList devices_;
    TransactionQueue queue_;
    // Declared after devices_ and queue_, so both are constructed before the cycle is built from
    // them.
    TransactionCycle cycle_{devices_, queue_};
};

TEST(TransactionQueue, NeverOverwritesASlotInUse) {
    std::array<DeviceModel, TransactionQueue::kSize + 1> models;
    TransactionQueue queue;
    // Every slot is filled; one more Add must fail.
    for (std::size_t i = 0; i < TransactionQueue::kSize; ++i)
        EXPECT_TRUE(queue.Add(&models[i]));
    EXPECT_FALSE(queue.Add(&models.back()));
    EXPECT_EQ(queue.Take(), &models[0]);
    EXPECT_FALSE(queue.Add(&models.back()));  // taken is not free either
    EXPECT_EQ(queue.Take(), &models[0]);
    queue.Finish();
    // Finish frees exactly one slot, so one Add succeeds and the next fails.
    EXPECT_TRUE(queue.Add(&models.back()));
    EXPECT_FALSE(queue.Add(&models.back()));
    // Models come out in the order they were added, the late one last.
    for (std::size_t i = 1; i <= TransactionQueue::kSize; ++i) {
        EXPECT_EQ(queue.Take(), &models[i]);
        queue.Finish();
    }
    EXPECT_EQ(queue.Take(), nullptr);
    // pushes counts only successful Adds: kSize plus the one after Finish, not the refused ones.
    EXPECT_EQ(queue.pushes(), TransactionQueue::kSize + 1u);
}

TEST_F(Cycle, EmptyWriteOnceBlockIsPassedOver) {
    const Sent open{kInverterIndex, kOpDeviceOpen, 0, 0, kPhaseBoot};
    Start({false, true, false});
    DeviceModel& inverter = Model(kInverterIndex);
    // The ident block is write-once with no registers and the settings block with register 3; only
    // the settings write at 0x3603 goes out, followed by the pending open in the same turn.
    RequestWrite(inverter.blocks[kInverterBlockIdent], {});
    RequestWrite(inverter.blocks[kInverterBlockSettings], {3});
    inverter.boot->pending_operations = 1u << kBootDeviceOpen;
    EXPECT_EQ(Steps(kInverterTurn.size()), kInverterTurn);
    EXPECT_EQ(Steps(2), (std::vector<Sent>{Write(kInverterIndex, 0x3603, 1), open}));
    // The empty block still loses its write-once flag, so it is not met again.
    EXPECT_EQ(inverter.blocks[kInverterBlockIdent].poll_mode & kPollWriteOnce, 0);

    // With no later write the bootloader operation still goes out in the same turn.
    RequestWrite(inverter.blocks[kInverterBlockIdent], {});
    inverter.boot->pending_operations = 1u << kBootDeviceOpen;
    EXPECT_EQ(Steps(kInverterTurn.size()), kInverterTurn);
    // The open follows the reads directly, and the next turn starts with its first read.
    EXPECT_EQ(Step(), open);
    EXPECT_EQ(Step(), kInverterTurn[0]);

    // Nor does it stall a device that reads nothing at the start of its turn.
    Build({false, true, false});
    // No block is polled, so the turn has no reads; only the open goes out and then the cycle
    // stops, leaving StepsToStop one request.
    for (RegisterBlock& block : Model(kInverterIndex).blocks)
        block.poll_mode = 0;
    RequestWrite(Model(kInverterIndex).blocks[kInverterBlockIdent], {});
    Model(kInverterIndex).boot->pending_operations = 1u << kBootDeviceOpen;
    cycle_.StartCycle();
    EXPECT_EQ(StepsToStop(2), std::vector<Sent>{open});
}

TEST_F(Cycle, MultiChunkWriteGoesOutChunkByChunkAfterTheReads) {
    Start({true, true, false});
    // Registers 5, 6 and 30 fall in the 8-register chunks at 0x2800 and 0x2818; the chunk between
    // them holds no request and is not sent.
    RequestWrite(Model(kChargerIndex).blocks[kChargerBlockSettings], {5, 6, 30});
    EXPECT_EQ(Steps(kChargerTurn.size()), kChargerTurn);
    EXPECT_EQ(Steps(2), (std::vector<Sent>{Write(kChargerIndex, 0x2800, 8),
                                           Write(kChargerIndex, 0x2818, 8)}));
    EXPECT_EQ(Steps(kInverterTurn.size()), kInverterTurn);
    // Written once: the charger's next turn reads only.
    EXPECT_EQ(Steps(kChargerTurn.size()), kChargerTurn);
    EXPECT_EQ(Step(), kInverterTurn[0]);
}

TEST_F(Cycle, WriteRequestedDuringReadsWaitsForTheLastRead) {
    Start({false, true, false});
    std::vector<Sent> expected = kInverterTurn;
    // Registers 0 and 12 give the writes at 0x0000 for 5 and 0x000A for 3, after the whole read
    // turn; then the next turn starts.
    expected.push_back(Write(kInverterIndex, 0x0000, 5));
    expected.push_back(Write(kInverterIndex, 0x000A, 3));
    expected.push_back(kInverterTurn[0]);
    std::vector<Sent> sent = Steps(3);
    // Requested after the third read, yet the writes still wait for the turn's last read.
    RequestWrite(Model(kInverterIndex).blocks[kInverterBlockIdent], {0, 12});
    for (const Sent& s : Steps(expected.size() - sent.size()))
        sent.push_back(s);
    EXPECT_EQ(sent, expected);
}

TEST_F(Cycle, DisabledDeviceIsSkippedFromItsNextTurn) {
    Start({true, true, false});
    Steps(10);
    SetEnabled(Model(kChargerIndex), false);
    // The charger's turn may run to its end; after it only the inverter's turns.
    Sent next = Step();
    // Up to the charger's remaining reads may still go out; the loop stops at the first request of
    // another device.
    for (std::size_t left = kChargerTurn.size() - 10; next.device == kChargerIndex && left > 0;
         --left) {
        next = Step();
    }
    std::vector<Sent> sent{next};
    // Then two whole inverter turns with no charger request between them.
    for (const Sent& s : Steps(2 * kInverterTurn.size() - 1))
        sent.push_back(s);
    std::vector<Sent> expected = kInverterTurn;
    expected.insert(expected.end(), kInverterTurn.begin(), kInverterTurn.end());
    EXPECT_EQ(sent, expected);

    SetEnabled(Model(kChargerIndex), true);
    // After re-enabling, one more inverter turn runs and the charger's next turn starts from its
    // first read.
    Steps(kInverterTurn.size());
    EXPECT_EQ(Step(), kChargerTurn[0]);
}

TEST_F(Cycle, NoEnabledDeviceStopsTheCycle) {
    Start({false, false, false});
    // With nothing enabled, StartCycle leaves the cycle idle and queues nothing.
    EXPECT_FALSE(cycle_.busy());
    EXPECT_EQ(queue_.Take(), nullptr);

    Start({false, true, false});
    EXPECT_TRUE(cycle_.busy());
    Steps(2);
    SetEnabled(Model(kInverterIndex), false);
    // Disabling the only device after two steps stops the cycle within the rest of that turn.
    EXPECT_LE(StepsToStop(kInverterTurn.size()).size(), kInverterTurn.size() - 2);
    EXPECT_FALSE(cycle_.busy());
    EXPECT_EQ(queue_.Take(), nullptr);
}

TEST_F(Cycle, TimeOutMovesOnAndLeavesTheWorkForTheNextTurn) {
    Start({true, true, false});
    RequestWrite(Model(kChargerIndex).blocks[kChargerBlockSettings], {5, 30});
    Steps(4);
    // A time-out on the fifth read ends the charger's turn there: its remaining reads and the
    // requested writes wait, and the inverter's turn follows.
    EXPECT_EQ(Step(false), kChargerTurn[4]);
    EXPECT_EQ(Steps(kInverterTurn.size()), kInverterTurn);
    EXPECT_EQ(Steps(kChargerTurn.size()), kChargerTurn);
    // On the charger's next turn both writes follow the reads; the second one times out.
    EXPECT_EQ(Step(), Write(kChargerIndex, 0x2800, 8));
    EXPECT_EQ(Step(false), Write(kChargerIndex, 0x2818, 8));
    EXPECT_EQ(Steps(kInverterTurn.size()), kInverterTurn);
    EXPECT_EQ(Steps(kChargerTurn.size()), kChargerTurn);
    // Only the timed-out chunk is sent again, since the reply to the 0x2800 write marked its
    // registers done.
    EXPECT_EQ(Step(), Write(kChargerIndex, 0x2818, 8));
    EXPECT_EQ(Step(), kInverterTurn[0]);
}

// A program request that the loader steps ask to send again goes out at once, after a
// time-out as after a reply that could not be taken, and the run then goes on.
TEST_F(Cycle, ProgramRequestAskedAgainGoesOutBeforeTheNextOne) {
    Build({false, true, false});
    DeviceModel& inverter = Model(kInverterIndex);
    // No block is accessed or polled, so the only requests are the flash program ones.
    for (RegisterBlock& block : inverter.blocks)
        block.access = block.poll_mode = 0;
    ASSERT_TRUE(SetFirmware(inverter, 0x08004000, 360, 120));
    ASSERT_TRUE(RequestFlashProgram(inverter));
    cycle_.StartCycle();
    // The first request is answered but asked again; the loop resends it after a time-out and
    // after a reply, asking again each time.
    const Sent first = Step(true, true);
    for (const bool answered : {false, true}) {
        const Sent again = Step(answered, true);
        EXPECT_EQ(again.start, first.start) << answered;
        EXPECT_EQ(again.count, first.count) << answered;
    }
    // The fourth send of the same start carries no repeat request, so the run moves on afterwards.
    EXPECT_EQ(Step().start, first.start);
    EXPECT_EQ(Step().start, first.start + 120);  // word offsets; the frame gives bytes
}

}  // namespace
}  // namespace veltrona
