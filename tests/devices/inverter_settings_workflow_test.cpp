// The inverter's part in the settings workflow: what Receive, Open and Undo take, what Send
// refuses and queues, and the limits the settings fields get.

#include "devices/inverter/inverter_settings_workflow.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/devices/inverter_model_fixture.h"

namespace veltrona {
namespace {

// Indices into the settings block; their signedness decides how a limit word is read.
constexpr std::size_t kInverterVoltage = 0x07;  // Inverter_Voltage, unsigned
constexpr std::size_t kUtcThreshold = 0x2D;     // Battery_UTC_Threshold, signed

class InverterSettingsWorkflowTest : public InverterModelFixture {
  protected:
    // Settings get 100 + i so that every register differs and a wrong copy shows.
    void FillReceived() {
        for (std::size_t i = 0; i < view.received.settings.size(); ++i)
            view.received.settings[i] = static_cast<std::uint16_t>(100 + i);
        view.received.link = {3, 1, 0x0100};
        view.received.hidden.fill(7);
    }

    // Counts the set bits of every block's write request map; 0 means Send queued nothing.
    std::size_t PendingWrites() {
        std::size_t frames = 0;
        for (std::size_t block = 0; block < model->blocks.size(); ++block) {
            for (std::size_t i = 0; i < model->blocks[block].count; ++i)
                frames += TestBit(model->blocks[block].write_request_map, i) ? 1 : 0;
        }
        return frames;
    }

    // Answers reads of the minimum and maximum blocks with the same bounds for every register.
    void ReadLimits(std::uint16_t minimum, std::uint16_t maximum) {
        // Each limit block is read whole (55 registers) and taken into the view as a read report,
        // as a device reply would be.
        Answer(kInverterBlockSettingsMin, 0x3700, std::vector<std::uint16_t>(55, minimum));
        TakeReceivedValues(ReadReport(), view);
        Answer(kInverterBlockSettingsMax, 0x3800, std::vector<std::uint16_t>(55, maximum));
        TakeReceivedValues(ReadReport(), view);
    }
};

// Receive copies settings, link and hidden sets; Undo restores all three after edits and also
// clears the hidden edit flag.
TEST_F(InverterSettingsWorkflowTest, ReceiveTakesAllThreeSetsAndUndoRestoresThem) {
    FillReceived();
    ASSERT_TRUE(ReceiveWorkflowSettings(InverterSettingsWorkflow(view)));
    EXPECT_EQ(view.edited, view.received.settings);
    EXPECT_EQ(view.link, view.received.link);
    EXPECT_EQ(view.hidden, view.received.hidden);
    EXPECT_TRUE(view.settings_defined);

    view.edited[4] = 1;
    view.hidden[0] = 9;
    view.link[0] = 200;
    view.edit_flags |= kInvEditHidden;
    UndoInverterSettings(view);
    EXPECT_EQ(view.edited, view.received.settings);
    EXPECT_EQ(view.hidden, view.received.hidden);
    EXPECT_EQ(view.link, view.received.link);
    EXPECT_EQ(view.edit_flags & kInvEditHidden, 0);

    // While the device is not available Receive fails and leaves the edited values as they are.
    view.not_available = true;
    view.edited[4] = 1;
    EXPECT_FALSE(ReceiveWorkflowSettings(InverterSettingsWorkflow(view)));
    EXPECT_EQ(view.edited[4], 1);
}

// Opening a file with only Buzzer_Mode (index 54) sets that value and leaves link and hidden as
// they were, hidden keeping 5 rather than the received 7.
TEST_F(InverterSettingsWorkflowTest, OpenKeepsTheHiddenSetAndUndoGoesBackToTheFile) {
    FillReceived();
    view.hidden.fill(5);
    const auto path = std::filesystem::path(::testing::TempDir()) / "inverter_open.ini";
    {
        std::ofstream file(path, std::ios::binary);
        // Only one key: the others keep the previous load's values (all 0 before).
        file << "\xCD\xC0\xD1\xD2\xD0\xCE\xC9\xCA\xC8 \xCF\xD0\xC8\xC1\xCE\xD0\xC0 "
                "\xD2\xCB-7150\r\nBuzzer_Mode = 2\r\n";
    }
    ASSERT_TRUE(OpenWorkflowSettings(InverterSettingsWorkflow(view), path, {}));
    EXPECT_EQ(view.edited[54], 2);
    EXPECT_EQ(view.edited[0], 0);
    EXPECT_EQ(view.link, view.received.link);
    EXPECT_EQ(view.hidden[0], 5);
    EXPECT_EQ(view.settings_source, 1);
    view.edited[54] = 0;
    // After Open, Undo returns to the file's values, not to the received ones.
    UndoInverterSettings(view);
    EXPECT_EQ(view.edited[54], 2);
}

// Each refusal must come before any write bit is set; the third link value holds the parity code
// in its high byte and the stop-bit code in its low byte.
TEST_F(InverterSettingsWorkflowTest, SendRefusesBeforeItQueuesAnything) {
    struct Case {
        const char* what;
        bool defined;
        bool not_available;
        InverterLinkValues link;
        SendRefusal refusal;
    };
    const Case cases[] = {
        {"never received", false, false, {3, 1, 0}, SendRefusal::kUndefined},
        {"unreachable", true, true, {3, 1, 0}, SendRefusal::kNotAvailable},
        {"broadcast address", true, false, {0, 1, 0}, SendRefusal::kInvalidSettings},
        {"address 248", true, false, {248, 1, 0}, SendRefusal::kInvalidSettings},
        {"baud code 6", true, false, {3, 6, 0}, SendRefusal::kInvalidSettings},
        {"parity code 3", true, false, {3, 1, 0x0300}, SendRefusal::kInvalidSettings},
        {"stop-bit code 3", true, false, {3, 1, 0x0003}, SendRefusal::kInvalidSettings},
    };
    for (const Case& c : cases) {
        view.settings_defined = c.defined;
        view.not_available = c.not_available;
        view.link = c.link;
        EXPECT_EQ(SendInverterSettings(inbox, view, false), c.refusal) << c.what;
        EXPECT_EQ(PendingWrites(), 0u) << c.what;
    }
}

TEST_F(InverterSettingsWorkflowTest, SendWritesTheHiddenBlockOnlyAfterAHiddenEdit) {
    FillReceived();
    ASSERT_TRUE(ReceiveWorkflowSettings(InverterSettingsWorkflow(view)));
    ASSERT_EQ(SendInverterSettings(inbox, view, false), SendRefusal::kNone);
    // Without a hidden edit a send gives 58 frames; after one it gives 32 more, and the next send
    // is back to 58, so a hidden edit counts for one send only.
    EXPECT_EQ(SendWrites().size(), 58u);
    view.edit_flags |= kInvEditHidden;
    ASSERT_EQ(SendInverterSettings(inbox, view, false), SendRefusal::kNone);
    EXPECT_EQ(SendWrites().size(), 90u);
    ASSERT_EQ(SendInverterSettings(inbox, view, false), SendRefusal::kNone);
    EXPECT_EQ(SendWrites().size(), 58u);
}

TEST_F(InverterSettingsWorkflowTest, LimitsComeFromTheDeviceOnlyOnceBothBlocksAreSane) {
    const FieldLimits unsigned_full{0, 65535, 100};
    const FieldLimits signed_full{-32768, 32767, 1};
    // Before any limit is read, an unsigned field spans 0…65535 and a signed one −32768…32767.
    EXPECT_EQ(InverterSettingLimits(view, kInverterVoltage, 100).maximum, unsigned_full.maximum);
    EXPECT_EQ(InverterSettingLimits(view, kUtcThreshold, 1).minimum, signed_full.minimum);

    Answer(kInverterBlockSettingsMin, 0x3700, std::vector<std::uint16_t>(55, 20000));
    TakeReceivedValues(ReadReport(), view);
    // One block alone gives no bounds.
    EXPECT_EQ(InverterSettingLimits(view, kInverterVoltage, 100).minimum, 0);

    // Bounds are judged by each register's signedness: 65516 > 24000 makes the unsigned voltage
    // fall back to its full range, while −20 ≤ 24000 gives the signed threshold −20…24000.
    ReadLimits(0xFFEC, 24000);  // -20 for a signed register, 65516 for an unsigned one
    const FieldLimits voltage = InverterSettingLimits(view, kInverterVoltage, 100);
    EXPECT_EQ(voltage.minimum, 0);  // 65516 > 24000: not sane, full range
    EXPECT_EQ(voltage.maximum, 65535);
    const FieldLimits utc = InverterSettingLimits(view, kUtcThreshold, 1);
    EXPECT_EQ(utc.minimum, -20);
    EXPECT_EQ(utc.maximum, 24000);

    ReadLimits(20000, 24000);
    const FieldLimits sane = InverterSettingLimits(view, kInverterVoltage, 100);
    EXPECT_EQ(sane.minimum, 20000);
    EXPECT_EQ(sane.maximum, 24000);
    // The increment is the one passed in, not read from the device.
    EXPECT_EQ(sane.increment, 100);
}

}  // namespace
}  // namespace veltrona
