/*
 * Drives the inverter's bootloader session step by step, with the Loader fixture standing in for
 * the worker, the parser and the dispatcher. It checks retries, gauge, log lines, shown buttons,
 * the suspension and return of polling, and how unclean runs are handled. Press asks for a step
 * and queues that step's first request only when nothing is queued. Transact records what goes
 * out, applies the reply and calls HandleBootReply. It then queues a marked repeat first, the next
 * request only after an answer, and otherwise the next pending operation.
 */
#include "link/boot_sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "devices/bus_devices.h"
#include "devices/inverter/inverter_blocks.h"
#include "link/block_engine.h"
#include "link/boot_requests.h"
#include "ui/link_texts.h"

namespace veltrona {
namespace {

// How a bootloader transaction ends: answered with a status, lost, or answered with a frame
// the parser throws away (the loader result then stays as it was).
struct Reply {
    // When this is empty, loader_result keeps its old value.
    std::optional<std::uint16_t> status;
    bool answered = true;
    bool stray = false;  // the worker also heard a frame no request accounts for
};
const Reply kOk{1};
const Reply kRefused{0xFF};
const Reply kLost{std::nullopt, false};
const Reply kUnreadable{std::nullopt, true};
const Reply kOkAfterStray{1, true, true};

// What went out: the operation code and start register. The count is not compared.
struct Sent {
    std::uint8_t operation;
    std::uint32_t start;
    bool operator==(const Sent&) const = default;
};

// The inverter's model driven by hand as the cycle, the parser and the dispatcher drive it: a
// marked program request goes again at once, after a reply the run goes on, and otherwise the
// lowest pending operation is taken on the device's next turn.
class Loader : public ::testing::Test {
  protected:
    void SetUp() override {
        model_ = BuildDeviceModel(kInverterLayout, 3, true);
        ASSERT_NE(model_, nullptr);
        SelectBootDevice(session_, true);
    }

    BootRecord& Record() { return *model_->boot; }
    void LoadImage(std::uint32_t words) {
        // The image starts at 0x08004000 and uses 120-word chunks, so 300 words need 3 program
        // requests, 600 need 5, 1200 need 10 and 61440 need 512.
        ASSERT_TRUE(SetFirmware(*model_, 0x08004000, words, 120));
    }

    BootStepResult Press(BootStep step) {
        const BootStepResult result = RequestBootStep(session_, *model_, step);
        // A press during a run leaves the queued request in place; Transact renews it if it was
        // cancelled.
        if (!queued_) queued_ = Turn();
        return result;
    }

    BootReplyResult Transact(const Reply& reply) {
        EXPECT_TRUE(queued_) << "nothing to send";
        model_->phase = kPhaseBoot;
        RenewCancelledBootRequest(*model_);  // as the worker does before it builds the frame
        sent_.push_back({model_->transaction.operation, model_->transaction.start});
        if (reply.status) Record().loader_result = *reply.status;
        if (reply.stray) NoteStrayFrame(*model_);
        BootReplyResult result = HandleBootReply(session_, *model_, kInverterBlocks);
        // A lost reply skips NextBootRequest and goes to Turn, which takes whatever operation is
        // still pending, such as a retry of the same one.
        queued_ =
            RepeatBootRequest(*model_) || (reply.answered && NextBootRequest(*model_)) || Turn();
        return result;
    }

    // Answers everything with `reply` until nothing is left to send; the last result.
    BootReplyResult RunOut(const Reply& reply = kOk) {
        BootReplyResult last;
        // The guard stops a run that never runs out.
        for (int guard = 0; queued_ && guard < 100000; ++guard)
            last = Transact(reply);
        return last;
    }

    bool Turn() { return FirstBootOperation(*model_) && BootOperationRequest(*model_); }

    std::unique_ptr<DeviceModel> model_;
    BootSession session_;
    bool queued_ = false;
    std::vector<Sent> sent_;
};

constexpr BootGauge kRedFull{100, 100, GaugeColour::kRed};

TEST_F(Loader, StepsRequestTheirOperationWithTheirRetries) {
    LoadImage(300);
    struct Case {
        BootStep step;
        std::uint8_t operation;
        std::uint8_t retries;
        BootGauge gauge;
    };
    const Case cases[] = {
        {BootStep::kOpen, kOpDeviceOpen, 16, {100, 100, GaugeColour::kGreen}},
        {BootStep::kInfo, kOpBootRead, 16, {100, 100, GaugeColour::kGreen}},
        {BootStep::kErase, kOpFlashErase, 16, {100, 100, GaugeColour::kGreen}},
        {BootStep::kProgram, kOpFlashProgram, 4, {3, 3, GaugeColour::kGreen}},
        {BootStep::kClose, kOpDeviceClose, 16, {0, 100, GaugeColour::kGreen}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Press(c.step).requested);
        EXPECT_EQ(model_->transaction.operation, c.operation);
        EXPECT_EQ(Record().retries_left, c.retries);
        EXPECT_TRUE(session_.busy);
        RunOut();
        EXPECT_EQ(session_.gauge, c.gauge) << static_cast<int>(c.step);
        EXPECT_FALSE(session_.busy);
    }
    EXPECT_FALSE(PollingSuspended(*model_));
    // Seven sends are open, one information read, erase, 3 program requests and close.
    EXPECT_EQ(sent_.size(), 7u);
}

TEST_F(Loader, OpenStopsPollingAndCloseGivesItBack) {
    // A pending write-once is added so the test can show that opening also drops it.
    model_->blocks[2].poll_mode |= kPollWriteOnce;
    Press(BootStep::kOpen);
    EXPECT_TRUE(PollingSuspended(*model_));
    for (const RegisterBlock& block : model_->blocks) {
        EXPECT_EQ(block.access, 0);
        EXPECT_EQ(block.poll_mode, 0);
    }
    EXPECT_FALSE(FirstReadBlock(*model_));
    RunOut();
    EXPECT_EQ(ShownButtons(session_, true), (BootButtons{false, true, true, true, true, true}));

    Press(BootStep::kClose);
    // Even a lost reply closes the session, and each block's access and poll mode return to the
    // layout's values, without the write-once added above.
    EXPECT_TRUE(Transact(kLost).closed);
    for (std::size_t i = 0; i < model_->blocks.size(); ++i) {
        EXPECT_EQ(model_->blocks[i].access, kInverterBlocks[i].access) << i;
        EXPECT_EQ(model_->blocks[i].poll_mode, kInverterBlocks[i].poll_mode) << i;
    }
    EXPECT_EQ(ShownButtons(session_, false), (BootButtons{.open = true, .automatic = true}));
}

TEST_F(Loader, FailedStepsAreTriedSeventeenTimesThenTurnRed) {
    const std::pair<BootStep, Reply> cases[] = {
        {BootStep::kOpen, kRefused}, {BootStep::kOpen, Reply{0}},  {BootStep::kOpen, kLost},
        {BootStep::kInfo, kLost},    {BootStep::kErase, Reply{2}}, {BootStep::kErase, kUnreadable},
    };
    for (const auto& [step, reply] : cases) {
        sent_.clear();
        Press(step);
        const std::uint8_t operation = model_->transaction.operation;
        RunOut(reply);
        // 17 sends are the first attempt plus 16 retries, all for the same operation at start 0.
        // Statuses 0, 2 and 0xFF, lost replies and unreadable replies all count as failures here.
        EXPECT_EQ(sent_, std::vector<Sent>(17, Sent{operation, 0})) << int(operation);
        EXPECT_EQ(session_.gauge, kRedFull);
        EXPECT_EQ(Record().pending_operations, 0);
        EXPECT_FALSE(session_.busy);
    }
}

TEST_F(Loader, AutomaticRunProgramsTheWholeImageAndClosesTheLoader) {
    LoadImage(61440);
    // The information words filled in here are what the log below formats.
    Record().info1[4] = 0xBEEF;
    Record().info1[5] = 0x0001;
    Record().info1[10] = 0xA;
    ASSERT_TRUE(Press(BootStep::kAutomatic).requested);
    Transact(kOk);
    const std::vector<std::string> log = Transact(kOk).log;
    ASSERT_EQ(log.size(), 11u);
    EXPECT_EQ(log[0], std::string(49, '='));
    // Labels are padded to 40 columns (6 + 34, 17 + 23); IDreg3 joins info1[5] as the high half
    // and info1[4] as the low half into 0x0001beef.
    EXPECT_EQ(log[4], "IDreg3" + std::string(34, ' ') + "0x0001beef");
    EXPECT_EQ(log[9], "AppIntegrityFalse" + std::string(23, ' ') + "0x000a");
    EXPECT_EQ(log[10], log[0]);
    Transact(kOk);
    // The erase answer sets the gauge to 0 of the 512 program requests; the first confirmed
    // program request moves it to 1.
    EXPECT_EQ(session_.gauge, (BootGauge{0, 512, GaugeColour::kGreen}));
    Transact(kOk);
    EXPECT_EQ(session_.gauge.position, 1u);
    const BootReplyResult last = RunOut();
    EXPECT_TRUE(last.closed);

    // Sends are open, information read, erase, 512 program requests and close.
    ASSERT_EQ(sent_.size(), 3u + 512u + 1u);
    EXPECT_EQ(sent_[0].operation, kOpDeviceOpen);
    EXPECT_EQ(sent_[1].operation, kOpBootRead);
    EXPECT_EQ(sent_[2].operation, kOpFlashErase);
    for (std::uint32_t i = 0; i < 512; ++i)
        ASSERT_EQ(sent_[3 + i], (Sent{kOpFlashProgram, 0x08004000 + 120 * i})) << i;
    EXPECT_EQ(sent_.back().operation, kOpDeviceClose);
    EXPECT_FALSE(PollingSuspended(*model_));
    EXPECT_FALSE(session_.busy);
}

// A program request whose reply is missing or cannot be read goes again; the gauge counts
// only what the loader confirmed.
TEST_F(Loader, LostOrUnreadableProgramReplySendsTheSameRequestAgain) {
    for (const Reply& bad : {kLost, kUnreadable}) {
        sent_.clear();
        LoadImage(600);
        Press(BootStep::kProgram);
        Transact(kOk);
        // The second program request gets the bad reply; the gauge stays at 1 until that request
        // is confirmed.
        Transact(bad);
        EXPECT_EQ(session_.gauge.position, 1u);
        Transact(kOk);
        EXPECT_EQ(session_.gauge.position, 2u);
        RunOut();
        const std::vector<Sent> expected = {
            {kOpFlashProgram, 0x08004000},       {kOpFlashProgram, 0x08004000 + 120},
            {kOpFlashProgram, 0x08004000 + 120}, {kOpFlashProgram, 0x08004000 + 240},
            {kOpFlashProgram, 0x08004000 + 360}, {kOpFlashProgram, 0x08004000 + 480}};
        // The second chunk appears twice, so 5 chunks take 6 sends.
        EXPECT_EQ(sent_, expected);
        EXPECT_EQ(session_.gauge, (BootGauge{5, 5, GaugeColour::kGreen}));
    }
}

// Lost replies use the retries up; a refusal stops at once. Either way the loader stays open
// for another try.
TEST_F(Loader, FailedProgramRunEndsRedWithTheLoaderOpen) {
    const std::pair<Reply, std::size_t> cases[] = {{kLost, 5}, {kRefused, 1}};
    for (const auto& [reply, sends] : cases) {
        sent_.clear();
        LoadImage(1200);
        Press(BootStep::kAutomatic);
        // Six answered sends cover open, information, erase and the first 3 program requests; the
        // 4th request, at 0x08004000 + 360, is the one that gets stuck.
        for (int i = 0; i < 3 + 3; ++i)
            Transact(kOk);
        const Sent stuck{kOpFlashProgram, model_->transaction.start};
        RunOut(reply);
        // Lost replies send that request 1 + 4 retries = 5 times; the refusal sends it once.
        EXPECT_EQ(sent_.size(), 6u + sends);
        EXPECT_EQ(std::count(sent_.begin(), sent_.end(), stuck), sends);
        EXPECT_EQ(session_.gauge, (BootGauge{sends == 1 ? 4u : 3u, 10, GaugeColour::kRed}));
        EXPECT_EQ(Record().pending_operations, 0);
        EXPECT_TRUE(PollingSuspended(*model_));
        EXPECT_TRUE(ShownButtons(session_, true).program);
    }
}

// A frame no request accounts for may have been taken for another request's reply: the run
// is erased and programmed again, and after three unclean passes it fails with the loader open.
TEST_F(Loader, UncleanProgramRunIsProgrammedAgainOrFailsOpen) {
    for (const int unclean_passes : {1, 3}) {
        SCOPED_TRACE(unclean_passes);
        sent_.clear();
        LoadImage(600);
        Press(BootStep::kAutomatic);
        BootReplyResult last;
        for (int pass = 0; pass < unclean_passes; ++pass) {
            // Each pass answers everything up to the first program request, confirms it, and
            // answers the next one with a stray frame beside it.
            while (queued_ && model_->transaction.operation != kOpFlashProgram)
                Transact(kOk);
            Transact(kOk);
            last = Transact(kOkAfterStray);
        }
        if (queued_) last = RunOut();
        const auto erases = std::count_if(
            sent_.begin(), sent_.end(), [](const Sent& s) { return s.operation == kOpFlashErase; });
        // One unclean pass adds one erase and a clean reprogramming that ends closed; three
        // unclean passes end with 3 erases and the kUncleanRun failure.
        EXPECT_EQ(erases, unclean_passes == 1 ? 2 : 3);
        if (unclean_passes == 1) {
            EXPECT_TRUE(last.closed);
            EXPECT_EQ(sent_.back().operation, kOpDeviceClose);
            EXPECT_EQ(session_.gauge.colour, GaugeColour::kGreen);
            continue;
        }
        EXPECT_EQ(last.message, BootMessage::kUncleanRun);
        EXPECT_NE(sent_.back().operation, kOpDeviceClose);
        EXPECT_EQ(session_.gauge.colour, GaugeColour::kRed);
        EXPECT_FALSE(session_.busy);
        EXPECT_TRUE(PollingSuspended(*model_));
    }
}

TEST_F(Loader, ProgramWithoutImageRequestsNothing) {
    for (const BootStep step : {BootStep::kProgram, BootStep::kAutomatic}) {
        const BootStepResult result = Press(step);
        // Without a loaded image, neither step is requested and nothing changes.
        EXPECT_FALSE(result.requested);
        EXPECT_EQ(BootMessageText(result.message), "Файл не был открыт");
        EXPECT_FALSE(queued_);
        EXPECT_EQ(Record().pending_operations, 0);
        EXPECT_FALSE(PollingSuspended(*model_));
        EXPECT_FALSE(session_.busy);
    }
}

TEST_F(Loader, CloseDuringARunEndsItWithTheClose) {
    LoadImage(1200);
    Press(BootStep::kAutomatic);
    // Five answers cover open, information, erase and 2 program requests, so the third program
    // request is queued when close is pressed.
    for (int i = 0; i < 3 + 2; ++i)
        Transact(kOk);
    ASSERT_TRUE(Press(BootStep::kClose).requested);
    // The program request still queued is not sent: the close goes in its place.
    EXPECT_TRUE(Transact(kOk).closed);
    EXPECT_EQ(sent_.back().operation, kOpDeviceClose);
    EXPECT_FALSE(queued_);
    // Six sends are the five answered ones plus the close.
    EXPECT_EQ(sent_.size(), 6u);
    EXPECT_FALSE(PollingSuspended(*model_));
}

TEST(PollingSuspended, OnlyWhileEveryBlockOfTheDeviceIsOff) {
    DeviceList devices = BuildBusDevices(BusDeviceSettings{});
    DeviceModel& inverter = *devices.At(kInverterIndex);
    EXPECT_FALSE(PollingSuspended(inverter));
    // Suspending another device does not affect the inverter.
    SuspendPolling(*devices.At(kChargerIndex));
    EXPECT_FALSE(PollingSuspended(inverter));
    SuspendPolling(inverter);
    EXPECT_TRUE(PollingSuspended(inverter));
    // Turning one block back on ends the suspension.
    inverter.blocks[7].access = kAccessRead;
    EXPECT_FALSE(PollingSuspended(inverter));
    DestroyDeviceList(devices);
}

TEST(BootButtonsShown, NothingStartsWhileBusyAndCloseStaysWhileSuspended) {
    struct Case {
        bool busy;
        bool suspended;
        BootButtons idle;
        BootButtons shown;
    };
    const BootButtons all{true, true, true, true, true, true};
    const BootButtons selected{.open = true, .automatic = true};
    const Case cases[] = {
        {false, false, all, all},
        {true, false, all, {.close = true}},
        {true, true, selected, {.close = true}},
        {false, true, selected, {true, true, false, false, false, true}},
        {false, true, BootButtons{}, {.close = true}},
        {false, false, selected, selected},
    };
    for (const Case& c : cases) {
        BootSession session;
        session.busy = c.busy;
        session.buttons = c.idle;
        EXPECT_EQ(ShownButtons(session, c.suspended), c.shown) << c.busy << c.suspended;
        EXPECT_EQ(FileButtonsEnabled(session), !c.busy);
    }
}

}  // namespace
}  // namespace veltrona
