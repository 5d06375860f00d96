// Inverter commands held behind the writes they must not overtake, and the clock parameter.

#include "devices/inverter/inverter_commands.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "devices/inverter/inverter_map.h"
#include "devices/inverter/inverter_settings_workflow.h"
#include "devices/inverter/inverter_texts.h"
#include "link/boot_sequence.h"
#include "tests/devices/inverter_model_fixture.h"

namespace veltrona {
namespace {

DeviceDateTime Date(int day, int month, int year, int hour = 0, int minute = 0, int second = 0) {
    return {year, month, day, 0, hour, minute, second};
}

class InverterCommandsTest : public InverterModelFixture {
  protected:
    // Turns of the worker until no write is left, each pending write request sent and
    // answered, the held commands issued after every one as the main window does.
    std::vector<Bytes> RunWrites() {
        std::vector<Bytes> frames;
        for (int turn = 0; turn < 8 && FirstWriteBlock(*model) && FirstWriteRequest(*model);
             ++turn) {
            bool more = true;
            while (more) {
                FrameSlot request;
                BuildRequest(*model, request);
                frames.emplace_back(request.data, request.data + request.length);
                EXPECT_TRUE(Reply(Bytes(request.data, request.data + 6)));
                FollowWriteReport(view.writes, WriteReport());
                IssueHeldInverterCommands(inbox, view);
                more = NextWriteRequest(*model) ||
                       (NextWriteBlock(*model) && FirstWriteRequest(*model));
            }
        }
        return frames;
    }
    // The command codes of the frames in order, each run of other writes as one 0.
    static std::vector<int> Codes(const std::vector<Bytes>& frames) {
        std::vector<int> codes;
        for (const Bytes& frame : frames) {
            const int code = frame[2] == 0 && frame[3] == kInvCommand ? frame[8] : 0;
            if (code != 0 || codes.empty() || codes.back() != 0) codes.push_back(code);
        }
        return codes;
    }
};

TEST_F(InverterCommandsTest, CommandsWaitForTheWritesTheyMustNotOvertake) {
    const struct {
        std::vector<std::uint16_t> blocks;  // queued for writing first
        std::vector<std::uint16_t> commands;
        std::vector<int> codes;
    } cases[] = {
        {{kInverterBlockSettings}, {kInvCmdSaveSettings}, {0, kInvCmdSaveSettings}},
        {{kInverterBlockLink}, {kInvCmdSaveLink, kInvCmdNewCycle}, {0, kInvCmdSaveLink, 13}},
        {{kInverterBlockHidden}, {kInvCmdChargingCurrent}, {kInvCmdChargingCurrent, 0}},
        {{}, {kInvCmdNewCycle, kInvCmdOff, kInvCmdEraseAlarms}, {13, 12, 4}},
        // Repeated clicks while the first still waits: each command once.
        {{}, {kInvCmdNewCycle, kInvCmdOff, kInvCmdNewCycle, kInvCmdOff}, {13, 12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commands.front());
        for (const std::uint16_t block : c.blocks)
            ASSERT_TRUE(QueueInverterBlockWrite(inbox, view, block));
        for (const std::uint16_t code : c.commands)
            ASSERT_NE(GiveInverterCommand(inbox, view, false, code),
                      InverterCommandOutcome::kNotAvailable);
        EXPECT_EQ(Codes(RunWrites()), c.codes);
        EXPECT_TRUE(view.held_commands.empty());
    }
}

// Reports reach the window after the worker has gone on: the last report of a write may come
// once the next write of its block is asked, and must not release what waits for that one.
TEST_F(InverterCommandsTest, AReportOfAnEarlierWriteReleasesNoCommandHeldBehindALaterOne) {
    ASSERT_TRUE(QueueInverterBlockWrite(inbox, view, kInverterBlockSettings));
    std::optional<TransactionReport> late;
    bool more = FirstWriteBlock(*model) && FirstWriteRequest(*model);
    while (more) {
        FrameSlot request;
        BuildRequest(*model, request);
        ASSERT_TRUE(Reply(Bytes(request.data, request.data + 6)));
        late = WriteReport();
        more = NextWriteRequest(*model) || (NextWriteBlock(*model) && FirstWriteRequest(*model));
    }
    ASSERT_TRUE(late && !late->write.pending);
    ASSERT_TRUE(QueueInverterBlockWrite(inbox, view, kInverterBlockSettings));
    ASSERT_NE(GiveInverterCommand(inbox, view, false, kInvCmdSaveSettings),
              InverterCommandOutcome::kNotAvailable);
    FollowWriteReport(view.writes, *late);
    IssueHeldInverterCommands(inbox, view);
    EXPECT_EQ(Codes(RunWrites()), (std::vector<int>{0, kInvCmdSaveSettings}));
}

TEST_F(InverterCommandsTest, ClockParameterTakesOnlyDatesOfTheFields) {
    const struct {
        DeviceDateTime when;
        std::optional<std::uint32_t> parameter;
    } cases[] = {
        {Date(29, 2, 2024, 23, 59, 59), 762566399},
        {Date(31, 12, 2100, 23, 59, 59), 3187295999},
        {Date(31, 2, 2023), 731116800},  // the 3rd of March
        {Date(1, 1, 2020, 100, 100, 100), 631152000 + 366100},
        {Date(0, 0, 0), std::nullopt},
        {Date(32, 1, 2020), std::nullopt},
        {Date(1, 13, 2020), std::nullopt},
        {Date(1, 1, 1999), std::nullopt},
        {Date(1, 1, 2101), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(InverterClockParameter(c.when), c.parameter)
            << c.when.day << "." << c.when.month << "." << c.when.year;
    }
}

// While the loader holds the inverter, commands and settings would wait unseen and go out
// after it: both are refused and nothing is queued.
TEST_F(InverterCommandsTest, NothingIsTakenWhileTheLoaderHoldsTheInverter) {
    SuspendPolling(*model);
    view.settings_defined = true;
    view.link = {3, 1, 0};
    EXPECT_EQ(GiveInverterCommand(inbox, view, PollingSuspended(*model), kInvCmdNewCycle),
              InverterCommandOutcome::kNotAvailable);
    EXPECT_EQ(SendInverterSettings(inbox, view, PollingSuspended(*model)),
              SendRefusal::kNotAvailable);
    EXPECT_TRUE(view.held_commands.empty());
    EXPECT_FALSE(FirstWriteBlock(*model));
}

}  // namespace
}  // namespace veltrona
