// Inverter view record: received values and state texts, availability, command and settings
// writes with their frames, write progress, the loader's information buffer.

#include "devices/inverter/inverter_view.h"

#include <gtest/gtest.h>

#include <vector>

#include "devices/inverter/inverter_texts.h"
#include "tests/devices/inverter_model_fixture.h"

namespace veltrona {
namespace {

class InverterViewTest : public InverterModelFixture {};

// Only registers that the answer marks fresh are copied into the view. The value at 0x00 was read
// but is not fresh, so the view keeps 0 there, while the answered 0x08 to 0x0A are taken.
TEST_F(InverterViewTest, TakesOnlyFreshRegistersByStorageCode) {
    Block(0).values_read[0x00] = 0x00F0;  // read, but not fresh
    Answer(0, 0x0008, {0x9D80, 0x259E, 11});
    TakeReceivedValues(ReadReport(), view);
    // The pair joins two answered words, with 0x259E as the high half and 0x9D80 as the low half:
    // 0x259E × 65536 + 0x9D80 = 631111680 + 40320 = 631152000.
    EXPECT_EQ(ReceivedPair(view, 0x0009), 631152000u);
    EXPECT_EQ(ReceivedWord(view, 0x000A), 11);
    EXPECT_EQ(view.received.ident[0x00], 0);
}

// The device values keep what was read; only the text is chosen from a lowered copy.
TEST_F(InverterViewTest, StateTextsFromALoweredCopy) {
    struct Case {
        std::uint16_t address;
        std::uint16_t value;
        std::string_view text;
    };
    // Some values have no entry in their address's table, such as 7 at 0x0712, 9 at 0x0711 and
    // 0xFFFF at 0x071C, and these all give the same fallback text. The same 9 has a text of its
    // own at 0x0729, so each address has its own table.
    const Case cases[] = {
        {0x0712, 7, "Не понял"},      {0x0711, 9, "Не понял"},
        {0x0711, 5, "Ведомый режим"}, {0x0718, 4, "Не понял"},
        {0x071C, 0xFFFF, "Не понял"}, {0x0729, 9, "Выключение по перегреву"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        Receive(c.address, c.value);
        EXPECT_EQ(InverterStateText(view, c.address), c.text);
        EXPECT_EQ(ReceivedWord(view, c.address), c.value);
    }
    // An address with no state texts gives an empty text, not the fallback.
    EXPECT_TRUE(InverterStateText(view, 0x0713).empty());
}

TEST_F(InverterViewTest, NotAvailableFollowsTheUnreachableMark) {
    // After the port opens and before any answer, the view reads as not available, and
    // availability_changed stays 0 because nothing switches.
    MarkInverterPortOpened(view);
    // An absent inverter: the misses before the mark do not make it available.
    for (std::uint8_t miss = 1; miss <= 4; ++miss) {
        // Raising failures from 1 to 4 without the unreachable bit changes neither flag.
        model->failures = miss;
        TakeReceivedValues(ReadReport(TransactionOutcome::kNoReply), view);
        EXPECT_TRUE(view.not_available) << int{miss};
        EXPECT_EQ(view.availability_changed, 0);
    }
    // Setting the unreachable bit on a view that is already not available is no switch, so
    // availability_changed stays 0.
    model->transaction.state |= kStateUnreachable;
    TakeReceivedValues(ReadReport(TransactionOutcome::kNoReply), view);
    EXPECT_TRUE(view.not_available);
    EXPECT_EQ(view.availability_changed, 0);

    // The first answer.
    model->failures = 0;
    model->transaction.state &= static_cast<std::uint8_t>(~kStateUnreachable);
    // An answer with the bit cleared makes the view available, sets availability_changed to 1 and
    // copies 0x0700 into live[0].
    Receive(0x0700, 23000);
    EXPECT_FALSE(view.not_available);
    EXPECT_EQ(view.availability_changed, 1);
    EXPECT_EQ(view.received.live[0], 23000);

    // One miss leaves it available; the mark takes it away and stops the copying.
    model->failures = 1;
    // TakeWrittenValues also updates availability. With one miss and no unreachable bit the view
    // stays available and the change flag drops back to 0, so the flag marks only the take in
    // which availability flipped.
    TakeWrittenValues(SentReportOf(kInverterIndex, *model), view);
    EXPECT_FALSE(view.not_available);
    EXPECT_EQ(view.availability_changed, 0);
    // The 1 answered at 0x0700 arrives with the unreachable bit set, so it is not copied and
    // live[0] keeps 23000.
    Answer(1, 0x0700, {1});
    model->transaction.state |= kStateUnreachable;
    TakeReceivedValues(ReadReport(), view);
    EXPECT_TRUE(view.not_available);
    EXPECT_EQ(view.availability_changed, 1);
    EXPECT_EQ(view.received.live[0], 23000);
    // A command is refused while the view is not available, and the refusal sets no write-once
    // poll on block 0.
    EXPECT_FALSE(QueueInverterCommand(inbox, view, kInvCmdOn));
    EXPECT_EQ(Block(0).poll_mode & kPollWriteOnce, 0);
}

TEST_F(InverterViewTest, CommandsGoOutInOneRequestOfThreeRegisters) {
    struct Case {
        std::uint16_t code;
        std::uint32_t parameter;
        Bytes frame;  // without the CRC where the value table gives none
    };
    // Each frame holds unit 3, function 0x10, start register 0x000A, count 3 and byte count 6,
    // then the code and a 32-bit parameter as low word then high word, each big-endian, then two
    // CRC bytes: 15 bytes. For example 631152000 = 0x259E9D80 gives 0x9D 0x80 0x25 0x9E, and 2500
    // = 0x09C4 gives 0x09 0xC4 0 0.
    const Case cases[] = {
        {kInvCmdOn, 0, {3, 0x10, 0, 0x0A, 0, 3, 6, 0, 0x0B, 0, 0, 0, 0, 0x64, 0x23}},
        {kInvCmdOff, 0, {3, 0x10, 0, 0x0A, 0, 3, 6, 0, 0x0C, 0, 0, 0, 0, 0xD1, 0xE3}},
        {kInvCmdNewCycle, 0, {3, 0x10, 0, 0x0A, 0, 3, 6, 0, 0x0D, 0, 0, 0, 0, 0xEC, 0x23}},
        {kInvCmdSetClock,
         631152000,
         {3, 0x10, 0, 0x0A, 0, 3, 6, 0, 0x03, 0x9D, 0x80, 0x25, 0x9E, 0x30, 0x9E}},
        {kInvCmdChargingCurrent, 2500, {3, 0x10, 0, 0x0A, 0, 3, 6, 0, 0x09, 0x09, 0xC4, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        ASSERT_TRUE(QueueInverterCommand(inbox, view, c.code, c.parameter));
        const std::vector<Bytes> frames = SendWrites();
        ASSERT_EQ(frames.size(), 1u);
        // Only the listed prefix is compared, so a case without CRC bytes still checks everything
        // before them, and the size check covers the CRC.
        EXPECT_EQ(Bytes(frames[0].begin(), frames[0].begin() + c.frame.size()), c.frame);
        EXPECT_EQ(frames[0].size(), 15u);
        EXPECT_EQ(view.written.ident[0x0A], c.code);
        // The written copy keeps the code at 0x0A and the parameter split over 0x0B (low half) and
        // 0x0C (high half).
        EXPECT_EQ(WrittenSet(view, 0)[0x0B] | WrittenSet(view, 0)[0x0C] << 16, c.parameter);
    }
}

TEST_F(InverterViewTest, SettingsBlocksWriteOneRegisterPerRequest) {
    // Register 0x1B of the settings block goes to 0x361B, and 2725 = 0x0AA5 gives the value bytes
    // seen in frames[0x1B].
    view.edited[0x1B] = 2725;
    view.hidden[0x1F] = 30;
    ASSERT_TRUE(QueueInverterBlockWrite(inbox, view, kInverterBlockSettings));
    ASSERT_TRUE(QueueInverterBlockWrite(inbox, view, kInverterBlockLink));
    ASSERT_TRUE(QueueInverterBlockWrite(inbox, view, kInverterBlockHidden));
    // The live block has no write, so it is refused.
    EXPECT_FALSE(QueueInverterBlockWrite(inbox, view, kInverterBlockLive));
    EXPECT_EQ(Block(2).write_request_map[6], 0x7F);
    const std::vector<Bytes> frames = SendWrites();
    // Every register gets its own request, in the order the blocks were queued: 55 settings frames
    // for 0x3600 to 0x3636, 3 link frames from 0x2000, then 32 hidden frames ending at 0x3656 =
    // 0x3637 + 31.
    ASSERT_EQ(frames.size(), 55u + 3u + 32u);
    // A single-register frame is 11 bytes: unit, 0x10, address, count 1, byte count 2, the value,
    // then the CRC.
    EXPECT_EQ(frames[0x1B], (Bytes{3, 0x10, 0x36, 0x1B, 0, 1, 2, 0x0A, 0xA5, 0x2C, 0x03}));
    EXPECT_EQ(frames[55][3], 0x00);  // 0x2000 after 0x3636
    EXPECT_EQ(frames.back()[3], 0x56);
    EXPECT_EQ(view.written.settings[0x1B], 2725);
    EXPECT_EQ(view.written.hidden[0x1F], 30);
}

TEST_F(InverterViewTest, WriteProgressKeepsAFailureUntilTheNextSend) {
    struct Case {
        std::uint16_t block;
        std::uint32_t refused;  // address answered with an exception; 0 none
        std::uint16_t result;
        std::uint16_t count;
    };
    // A clean send ends Done with a count. A refused address ends DataError with count 0, whether
    // it is the block's first register (0x3600) or one inside it (0x3612).
    const Case cases[] = {
        {kInverterBlockSettings, 0, kInvWriteProgressDone, 7},
        {kInverterBlockSettings, 0x3600, kInvWriteProgressDataError, 0},
        {kInverterBlockSettings, 0x3612, kInvWriteProgressDataError, 0},
        {kInverterBlockLink, 0x2000, kInvWriteProgressDataError, 0},
        {kInverterBlockLink, 0, kInvWriteProgressDone, 1},
        {kInverterBlockHidden, 0x3655, kInvWriteProgressDataError, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refused);
        ASSERT_TRUE(QueueInverterBlockWrite(inbox, view, c.block));
        // Right after queueing, before any send, the progress reads Pending.
        EXPECT_EQ(InverterWriteProgressOf(WriteStateOf(Block(c.block)), view, c.block).result,
                  kInvWriteProgressPending);
        SendWrites(c.refused);
        const InverterWriteProgress progress =
            InverterWriteProgressOf(WriteStateOf(Block(c.block)), view, c.block);
        EXPECT_EQ(progress.result, c.result);
        EXPECT_EQ(progress.count, c.count);
    }
    // A refusal left over from the Send before, seen again through a reply the parser
    // rejected, does not count against the new Send.
    ASSERT_TRUE(QueueInverterBlockWrite(inbox, view, kInverterBlockHidden));
    SendWrites(0x3656);
    ASSERT_TRUE(QueueInverterBlockWrite(inbox, view, kInverterBlockHidden));
    // current_block names the hidden block, so the rejected write report is taken as that block's.
    model->current_block = kInverterBlockHidden;
    TakeWriteResult(WriteReport(), view);
    SendWrites();
    EXPECT_EQ(InverterWriteProgressOf(WriteStateOf(Block(kInverterBlockHidden)), view,
                                      kInverterBlockHidden)
                  .result,
              kInvWriteProgressDone);
}

// While the loader runs the current block names none of the eight.
TEST_F(InverterViewTest, BootTransactionTouchesNoBlock) {
    Answer(0, 0x0000, {1, 2});
    // With kBootBlock as the current block, the ordinary read is not applied to block 0, as the
    // last check shows.
    model->current_block = kBootBlock;
    BootRecord& boot = *model->boot;
    for (std::size_t i = 0; i < kInfo1Size; ++i)
        boot.info1[i] = static_cast<std::uint16_t>(0x100 + i);
    // The loader transaction's report, taken as the dispatcher takes it.
    const auto take = [&] {
        TransactionReport report = ReadReport();
        report.boot = BootReportOf(*model, BootEvent::kReply);
        TakeReceivedValues(report, view);
        TakeBootReport(report, view);
    };
    // Only the kBootInfo1 operation copies info1 into boot_info; under kBootInfo2 the buffer keeps
    // 0.
    boot.current_operation = kBootInfo2;
    take();
    EXPECT_EQ(view.boot_info[0], 0);

    boot.current_operation = kBootInfo1;
    take();
    for (std::size_t i = 0; i < kInfo1Size; ++i)
        EXPECT_EQ(view.boot_info[i], 0x100 + i) << i;
    // The 1, 2 answered at 0x0000 were not copied into ident.
    EXPECT_EQ(view.received.ident[0], 0);
}

}  // namespace
}  // namespace veltrona
