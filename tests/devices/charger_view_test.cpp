// Charger view record: received and written values, availability, command writes and their
// answers, error changes.

#include "devices/charger/charger_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "devices/charger/charger_map.h"
#include "devices/charger/charger_settings_workflow.h"
#include "devices/charger/charger_texts.h"
#include "devices/device_descriptions.h"
#include "link/block_engine.h"
#include "link/frames.h"

namespace veltrona {
namespace {

// This is the device address given to CreateChargerModel, and the hand-built replies put the same
// address in their first byte.
constexpr std::uint8_t kAddress = 0x21;

class ChargerViewTest : public ::testing::Test {
  protected:
    // The model sits in slot 0 of a three-slot list and is enabled. Model-level calls can still
    // refuse because of the view's availability.
    void SetUp() override {
        list = CreateDeviceList(3);
        ASSERT_TRUE(CreateChargerModel(list, kAddress));
        model = list.At(0);
        ASSERT_NE(model, nullptr);
        SetEnabled(*model, true);
    }

    RegisterBlock& Block(std::size_t index) { return model->blocks[index]; }

    // A read of count registers from start answered with the given values, through the frame
    // builder and parser.
    void Answer(std::uint16_t block, std::uint16_t start, const std::vector<std::uint16_t>& words) {
        model->current_block = block;
        model->transaction.operation = kOpRead;
        model->transaction.start = start;
        model->transaction.count = static_cast<std::uint16_t>(words.size());
        FrameSlot request;
        BuildRequest(*model, request);
        ASSERT_GT(request.length, 0);
        FrameSlot reply;
        std::size_t n = 0;
        reply.data[n++] = kAddress;
        reply.data[n++] = 0x03;
        reply.data[n++] = static_cast<std::uint8_t>(words.size() * 2);
        for (std::uint16_t w : words) {
            reply.data[n++] = static_cast<std::uint8_t>(w >> 8);
            reply.data[n++] = static_cast<std::uint8_t>(w);
        }
        // The CRC goes in low byte first, as Modbus RTU orders it.
        const std::uint16_t crc = Crc16(reply.data, n);
        reply.data[n++] = static_cast<std::uint8_t>(crc);
        reply.data[n++] = static_cast<std::uint8_t>(crc >> 8);
        reply.length = static_cast<std::uint16_t>(n);
        // Answer only stores the words in the model. The view changes only when a test passes a
        // report to TakeReceivedValues.
        ASSERT_TRUE(ParseReply(*model, reply));
    }

    void SetUnreachable(bool unreachable) {
        if (unreachable)
            model->transaction.state |= kStateUnreachable;
        else
            model->transaction.state &= static_cast<std::uint8_t>(~kStateUnreachable);
    }

    // The report of the read transaction as it stands.
    TransactionReport Read(TransactionOutcome outcome = TransactionOutcome::kReply) {
        // The phase is forced to read so the report describes the read transaction, whatever the
        // model did last.
        model->phase = kPhaseRead;
        return ReportOf(0, *model, outcome, true);
    }

    // The write request the engine picks next, built into a frame.
    FrameSlot NextWriteFrame() {
        FrameSlot slot;
        // If no write waits, the slot is returned default-constructed and never built.
        if (FirstWriteBlock(*model) && FirstWriteRequest(*model)) BuildRequest(*model, slot);
        return slot;
    }

    DeviceList list;
    LinkInbox inbox{list};
    DeviceModel* model = nullptr;
    ChargerView view;
};

TEST_F(ChargerViewTest, ModelFollowsTheBlockTable) {
    // The model's layout points into the shared description's block table itself, not a copy.
    EXPECT_EQ(model->layout.data(), DeviceDescriptions()[kChargerIndex].layout->blocks.data());
    EXPECT_EQ(model->address, kAddress);
    ASSERT_EQ(model->blocks.size(), kChargerBlockCount);
    EXPECT_EQ(Block(2).base, 0x2800);
    EXPECT_EQ(Block(2).count, 256);
    // Destroying the model also empties its slot in the list.
    DestroyChargerModel(list);
    EXPECT_EQ(list.At(0), nullptr);
}

TEST_F(ChargerViewTest, TakesOnlyFreshRegistersAndClearsTheirBits) {
    Block(1).values_read[0x00] = 0x00F0;  // read, but not fresh
    // The eight words land at indices 0x28..0x2F of block 1. In each pair the lower register holds
    // the low word, so 0x0628/0x0629 give 0xFFFFFF9C and 0x062E/0x062F give 0x00013039.
    Answer(1, 0x0628, {0xFF9C, 0xFFFF, 0x04D2, 0x0000, 1, 2, 0x3039, 0x0001});
    TakeReceivedValues(Read(), view);
    EXPECT_EQ(view.received.live[0x00], 0);
    EXPECT_EQ(ReceivedPair(view, 0x0629), 0xFFFFFF9Cu);
    EXPECT_EQ(ReceivedPair(view, 0x062B), 0x04D2u);
    EXPECT_EQ(ReceivedPair(view, 0x062F), 0x00013039u);
    EXPECT_EQ(view.received.live[0x2C], 1);
    // A miss brings nothing, whatever the model holds.
    Block(1).values_read[0x2C] = 99;
    // A no-reply report brings nothing, so the 99 written into values_read stays out of the view.
    TakeReceivedValues(Read(TransactionOutcome::kNoReply), view);
    EXPECT_EQ(view.received.live[0x2C], 1);
    // Other blocks keep their sets.
    Answer(0, 0x0008, {0x5678, 0x1234, 7, 0, 0, 0, 0, 0});
    TakeReceivedValues(Read(), view);
    // 0x5678 at 0x0008 is the low word, giving 0x12345678. Block 1's pair at 0x062F is unchanged
    // by this read of block 0.
    EXPECT_EQ(ReceivedPair(view, 0x0009), 0x12345678u);
    EXPECT_EQ(ReceivedWord(view, 0x000A), 7);
    EXPECT_EQ(ReceivedPair(view, 0x062F), 0x00013039u);
    // A reply the line did not show clean brings nothing, whatever it carries.
    TransactionReport unclean = ReportOf(0, *model, TransactionOutcome::kReply, true);
    ASSERT_FALSE(unclean.values.empty());
    std::ranges::fill(unclean.values, 0x5555);
    // Even with every value filled, a report not marked clean leaves the view as it was.
    unclean.clean = false;
    TakeReceivedValues(unclean, view);
    EXPECT_EQ(ReceivedWord(view, 0x000A), 7);
}

TEST_F(ChargerViewTest, NotAvailableFollowsTheUnreachableMark) {
    MarkChargerPortOpened(view);
    // Opening the port sets not_available but does not count as a change.
    EXPECT_TRUE(view.not_available);
    EXPECT_EQ(view.availability_changed, 0);

    Answer(1, 0x0618, {6, 0, 0, 0, 0, 0, 0, 0});
    TakeReceivedValues(Read(), view);
    EXPECT_FALSE(view.not_available);
    EXPECT_EQ(view.availability_changed, 1);
    EXPECT_EQ(ReceivedWord(view, 0x0618), 6);
    TakeReceivedValues(Read(), view);
    // availability_changed covers only the last take, so a take without a flip resets it to 0.
    EXPECT_EQ(view.availability_changed, 0);

    // The device is marked unreachable: what its report carries stays out of the view.
    Answer(1, 0x0618, {7, 0, 0, 0, 0, 0, 0, 0});
    SetUnreachable(true);
    TakeReceivedValues(Read(), view);
    EXPECT_TRUE(view.not_available);
    EXPECT_EQ(view.availability_changed, 1);
    EXPECT_EQ(ReceivedWord(view, 0x0618), 6);
    // A written-values take also resets the change count.
    TakeWrittenValues(SentReportOf(0, *model), view);
    EXPECT_EQ(view.availability_changed, 0);
    // While the device is not available the command is refused. Block 0's write flag, request map
    // and values all stay untouched.
    EXPECT_FALSE(QueueChargerCommand(inbox, view, kChrgCmdChargeOn));
    EXPECT_EQ(Block(0).poll_mode & kPollWriteOnce, 0);
    EXPECT_EQ(Block(0).write_request_map[1], 0);
    EXPECT_EQ(Block(0).values_to_write[0x0A], 0);

    SetUnreachable(false);
    // Once the device is reachable again, the 7 parsed while it was unreachable is taken now.
    TakeReceivedValues(Read(), view);
    EXPECT_FALSE(view.not_available);
    EXPECT_EQ(view.availability_changed, 1);
    EXPECT_EQ(ReceivedWord(view, 0x0618), 7);
}

TEST_F(ChargerViewTest, CommandMarksTwoRegistersAndSendsTheirChunk) {
    Block(0).values_to_write[0x0F] = 0xBEEF;  // left over: the whole chunk is rewritten
    ASSERT_TRUE(QueueChargerCommand(inbox, view, kChrgCmdClearErrors));
    EXPECT_NE(Block(0).poll_mode & kPollWriteOnce, 0);
    EXPECT_EQ(Block(0).write_request_map[0], 0);
    // Byte 1 covers registers 8..15, and 0x0C sets bits 2 and 3, which are 0x000A and 0x000B. The
    // edit map stays clear, since a command is not a user edit.
    EXPECT_EQ(Block(0).write_request_map[1], 0x0C);  // bits of 0x000A and 0x000B
    EXPECT_EQ(Block(0).edit_map[0] | Block(0).edit_map[1], 0);
    for (std::size_t i = 0; i < 16; ++i) {
        // The command code goes to 0x000A, 5 here, with 0x2000 at 0x000B. The 0xBEEF left at
        // 0x000F is zeroed because the whole chunk is rewritten.
        const std::uint16_t expected = i == 0x0A ? 5 : i == 0x0B ? 0x2000 : 0;
        EXPECT_EQ(Block(0).values_to_write[i], expected) << i;
    }
    // Only the second chunk, 0x0008..0x000F, goes out.
    const FrameSlot frame = NextWriteFrame();
    const TransactionReport sent = SentReportOf(0, *model);
    EXPECT_EQ(model->transaction.start, 0x0008u);
    EXPECT_EQ(model->transaction.count, 8);
    // This is function 0x10 with start 0x0008, count 8 and byte count 16, followed by the 16 data
    // bytes. That makes 23 bytes, plus two CRC bytes.
    const std::uint8_t expected[] = {kAddress, 0x10, 0x00, 0x08, 0x00, 0x08, 16, 0, 0, 0, 0, 0x00,
                                     0x05,     0x20, 0x00, 0,    0,    0,    0,  0, 0, 0, 0};
    ASSERT_EQ(frame.length, sizeof expected + 2);
    for (std::size_t i = 0; i < sizeof expected; ++i)
        EXPECT_EQ(frame.data[i], expected[i]) << i;
    EXPECT_TRUE(CheckCrc(frame.data, frame.length));
    // No further write request is pending, so only this chunk was queued.
    EXPECT_FALSE(NextWriteRequest(*model));

    // After the send the written set mirrors the values to write.
    TakeWrittenValues(sent, view);
    EXPECT_EQ(view.written.ident[0x0A], 5);
    EXPECT_EQ(view.written.ident[0x0B], 0x2000);
    EXPECT_EQ(view.written.ident[0x0F], 0);
}

TEST_F(ChargerViewTest, CommandAnswerShownOnceAndClearedOnTheDevice) {
    Answer(1, 0x0608, {0, 0, 0, 0, 0, 0, 1, 1});
    TakeReceivedValues(Read(), view);
    // Command 1 with answer 1 at 0x060E/0x060F produces this text. Taking the answer also queues a
    // write-once of zeros to 0x000A and 0x000B to clear them on the device.
    EXPECT_EQ(TakeCommandAnswer(inbox, view), "Команда Включение заряда Выполнена");
    EXPECT_NE(Block(0).poll_mode & kPollWriteOnce, 0);
    EXPECT_EQ(Block(0).write_request_map[1], 0x0C);
    EXPECT_EQ(Block(0).values_to_write[0x0A], 0);
    EXPECT_EQ(Block(0).values_to_write[0x0B], 0);
    EXPECT_EQ(view.last_answer, 1);

    Block(0).poll_mode &= static_cast<std::uint8_t>(~kPollWriteOnce);
    // With the registers unchanged since the last answer, nothing is shown and no clearing write
    // is queued.
    EXPECT_EQ(TakeCommandAnswer(inbox, view), std::nullopt);
    EXPECT_EQ(Block(0).poll_mode & kPollWriteOnce, 0);

    // Back to 0 and then the same command again: a new answer.
    Answer(1, 0x0608, {0, 0, 0, 0, 0, 0, 0, 0});
    TakeReceivedValues(Read(), view);
    // The registers went back to 0, so the same command answered again counts as new.
    EXPECT_EQ(TakeCommandAnswer(inbox, view), std::nullopt);
    Answer(1, 0x0608, {0, 0, 0, 0, 0, 0, 40, 9});
    TakeReceivedValues(Read(), view);
    // A command and an answer with no known text get the "not defined" words.
    EXPECT_EQ(TakeCommandAnswer(inbox, view), "Команда Не определена Не определено");
}

TEST_F(ChargerViewTest, AnswerDoesNotOverwriteACommandStillWaiting) {
    Answer(1, 0x0608, {0, 0, 0, 0, 0, 0, 1, 1});
    TakeReceivedValues(Read(), view);
    // A ChargeOff command is now waiting in 0x000A.
    ASSERT_TRUE(QueueChargerCommand(inbox, view, kChrgCmdChargeOff));
    EXPECT_EQ(TakeCommandAnswer(inbox, view), "Команда Включение заряда Выполнена");
    // Because a command was waiting, taking the earlier answer does not zero 0x000A. The text is
    // still returned.
    EXPECT_EQ(Block(0).values_to_write[0x0A], kChrgCmdChargeOff);
    EXPECT_EQ(view.command[0x0A], kChrgCmdChargeOff);
}

TEST_F(ChargerViewTest, ErrorChangesInDetectionOrder) {
    const DeviceDateTime when{
        .year = 2024, .month = 2, .day = 1, .hour = 3, .minute = 4, .second = 5};
    Answer(1, 0x0618, {0, 0, 0, 7, 16, 0, 1, 0});
    TakeReceivedValues(Read(), view);
    // Each error register that changed gives one line, in the order the changes were detected. A
    // second take with nothing new returns no lines.
    const std::vector<std::string> lines = TakeErrorLines(view, when);
    ASSERT_EQ(lines.size(), 3u);
    // The date and time are followed by spaces up to 24 characters, and the kind name is padded to
    // 16.
    const std::string time = "01.02.2024 03:04.05     ";  // padded to 24
    EXPECT_EQ(lines[0], time + "ErrorStart      " +
                            "Неисправность цепи или датчика измерения тока заряда АБ");
    EXPECT_EQ(lines[1], time + "ErrorBig        " + "Код ошибки не известен");
    EXPECT_EQ(lines[2], time + "ErrorSmall      " + "АБ неисправна");
    EXPECT_TRUE(TakeErrorLines(view, when).empty());

    Answer(1, 0x0618, {0, 0, 0, 7, 16, 59, 0, 0});
    TakeReceivedValues(Read(), view);
    // Only the two registers that differ from the last read produce changes here.
    const std::vector<ChargerErrorChange> changes = DetectErrorChanges(view);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].kind, kErrorKindStart);
    EXPECT_EQ(ChargerErrorText(changes[0].kind, changes[0].code), "Нет ошибки");
    EXPECT_EQ(changes[1].kind, kErrorKindClose);
    EXPECT_EQ(ChargerErrorText(changes[1].kind, changes[1].code), "Превышение тока заряда");
    // Kind 9 has no name of its own, so it becomes ErrorNotDefined, and "t" is padded with 23
    // spaces to 24.
    EXPECT_EQ(FormatErrorLine("t", 9, "x"), "t" + std::string(23, ' ') + "ErrorNotDefined x");
}

TEST_F(ChargerViewTest, SettingsSourcesAndWriteProgress) {
    view.edited[0x0F] = 600;
    view.file_settings[0x0F] = 720;
    // Source 1 takes file_settings (720), while the default source takes edited (600). The live
    // block gets no write request.
    std::optional<WriteRequest> request = ChargerWriteRequestOf(view, kChargerBlockSettings, 1);
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->values[0x0F], 720);
    request = ChargerWriteRequestOf(view, kChargerBlockSettings);
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->values[0x0F], 600);
    EXPECT_FALSE(ChargerWriteRequestOf(view, kChargerBlockLive).has_value());

    RegisterBlock& block = Block(2);
    EXPECT_EQ(ChargerWriteProgressOf(WriteStateOf(block)).count, 0);
    // Edits sit in bytes 0 and 3 of the map, but only byte 0 is marked done. That makes the count
    // 1, with both the done and pending flags set.
    block.edit_map[0] = 0xFF;
    block.edit_map[3] = 0x01;
    block.write_done_map[0] = 0xFF;
    ChargerWriteProgress progress = ChargerWriteProgressOf(WriteStateOf(block));
    EXPECT_EQ(progress.count, 1);
    EXPECT_EQ(progress.result, kChrgWriteProgressDone | kChrgWriteProgressPending);
    // 0x03 also covers the edited bit of byte 3, so the count rises to 2 and only the done flag
    // remains.
    block.write_done_map[3] = 0x03;
    progress = ChargerWriteProgressOf(WriteStateOf(block));
    EXPECT_EQ(progress.count, 2);
    EXPECT_EQ(progress.result, kChrgWriteProgressDone);
    // A last write result of 2 shows as a data error, and an empty write state gives no flags.
    block.last_write_result = 2;
    EXPECT_EQ(ChargerWriteProgressOf(WriteStateOf(block)).result, kChrgWriteProgressDataError);
    EXPECT_EQ(ChargerWriteProgressOf(BlockWriteState{}).result, 0);

    // The next Send shows its own result, not the refusal of the one before.
    QueueChargerSettingsWrite(inbox, view);
    // Every done bit is set, so the step reports no failure and position 32.
    std::fill(block.write_done_map.begin(), block.write_done_map.end(), 0xFF);
    const SettingsWriteStep step = ChargerSettingsWriteStep(WriteStateOf(block));
    EXPECT_FALSE(step.failed);
    EXPECT_EQ(step.position, 32);
}

}  // namespace
}  // namespace veltrona
