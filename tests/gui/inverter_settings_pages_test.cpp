#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>

#include "devices/inverter/inverter_map.h"
#include "tests/gui/inverter_settings_fixture.h"

namespace veltrona {
namespace {

// The battery type register's distance from the control mode register, which is the settings
// values' index 0 (the control mode check boxes below use index 0).
constexpr std::size_t kBatteryType = kInvBatteryType - kInvControlMode;
// Indices into the settings values of the floating voltage and the UTC alarm threshold, as the
// field cases below use them.
constexpr std::size_t kFloating = 0x1B;
constexpr std::size_t kUtcThreshold = 0x2D;
constexpr std::size_t kBuzzer = kInvBuzzerMode - kInvControlMode;

// What the user sees and edits after a Receive from the stand-in, preset fields unlocked.
class InverterSettingsPagesTest : public InverterPagesTest {
  protected:
    // Receive copies the received settings into the edited ones. Choosing the User type (code 0)
    // makes the preset fields such as the floating voltage editable for the typing cases.
    InverterSettingsPagesTest() {
        window_.ShowServiceItems();
        Click(window_, "btnSettingsReceive");
        Click(window_, "rbtnSetBattTypeUAcid");
    }
    // Hidden values live in their own block, so a case names which array its index is in.
    std::uint16_t& Slot(bool hidden, std::size_t index) {
        return hidden ? view_.hidden[index] : view_.edited[index];
    }
    // The loops clear edit_flags before each step, so this reflects that step alone.
    bool HiddenMarked() const { return (view_.edit_flags & kInvEditHidden) != 0; }
};

// The step cuts rather than rounds: 27.25 becomes 2720 and 50.07 becomes 5000. Values past a bound
// take the bound: 250 V gives 24000, and 70000 gives 32767, the signed 16-bit maximum.
TEST_F(InverterSettingsPagesTest, TypedValuesAreCutToTheStepAndLimitedToTheDevicesRange) {
    const struct {
        const char* field;
        QString typed;
        bool hidden;
        std::size_t index;
        std::int32_t stored;
        QString shown;
    } cases[] = {
        {"eSetChargeBatFloatingVoltage", "27.25", false, kFloating, 2720, "27.20"},
        {"eSetChargeBatFloatingVoltage", "27,3", false, kFloating, 2730, "27.30"},
        {"eSetInverterVoltage", "250", false, 0x07, 24000, "240.00"},
        {"eSetInverterVoltage", "199", false, 0x07, 20000, "200.00"},
        {"eSetInverterFrequency", "50.07", false, 0x08, 5000, "50.00"},
        {"eSetInverterInputAcCurrentLimit", "16.05", false, 0x0D, 1600, "16.00"},
        {"eSetInverterStandbyPeriod", "0", false, 0x0B, 1, "1"},
        {"eSetAlarmBattUtcTrh", "5", false, kUtcThreshold, 5, "5"},
        // The minus key is discarded: only the arrows reach a negative value.
        {"eSetAlarmBattUtcTrh", "-12", false, kUtcThreshold, 12, "12"},
        {"eSetInnerInputAcAbsOvThreshold", "290.5", true, 0, 29050, "290.50"},
        {"eSetInnerInverterOtThreshold", "70000", true, 6, 32767, "32767"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString() + " into " + c.field);
        view_.edit_flags = 0;
        Type(window_, c.field, c.typed);
        // Slots hold raw register words, so the expected value is cast the same way; a negative
        // value would compare in two's complement.
        EXPECT_EQ(Slot(c.hidden, c.index), static_cast<std::uint16_t>(c.stored));
        EXPECT_EQ(Text(window_, c.field), c.shown);
        EXPECT_EQ(HiddenMarked(), c.hidden);
    }
    // Enter on an empty field says so and keeps the slot.
    Type(window_, "eSetInverterShortAttemptsNumber", "");
    EXPECT_EQ(recorder_.Count("Нет данных"), 1);
    EXPECT_EQ(view_.edited[0x09], view_.received.settings[0x09]);
    // The field shows the slot's unchanged value again.
    EXPECT_EQ(Text(window_, "eSetInverterShortAttemptsNumber"), "3");
}

// One click moves by one step, 23000 to 23100 for the voltage. At a bound (24000, 20000, -40,
// -32768) the slot stays put.
TEST_F(InverterSettingsPagesTest, ArrowsStepWithinTheDevicesRange) {
    const struct {
        const char* arrows;
        bool hidden;
        std::size_t index;
        std::int32_t from;
        bool up;
        std::int32_t to;
    } cases[] = {
        {"udSetInverterVoltage", false, 0x07, 23000, true, 23100},
        {"udSetInverterVoltage", false, 0x07, 24000, true, 24000},
        {"udSetInverterVoltage", false, 0x07, 20000, false, 20000},
        {"udSetInverterInputAcCurrentLimit", false, 0x0D, 1600, true, 1610},
        {"udSetAlarmBattUtcTrh", false, kUtcThreshold, -9, false, -10},
        {"udSetAlarmBattUtcTrh", false, kUtcThreshold, -40, false, -40},
        {"udSetInnerInverterOtThreshold", true, 6, -32768, false, -32768},
        {"udSetInnerInverterOtThreshold", true, 6, 90, true, 91},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.arrows) + " from " + std::to_string(c.from));
        // The refresh puts the preset slot into the field and arrows before the click, so the step
        // starts from `from`.
        Slot(c.hidden, c.index) = static_cast<std::uint16_t>(c.from);
        Page().RefreshSettingsPages();
        view_.edit_flags = 0;
        Arrow(window_, c.arrows, c.up);
        EXPECT_EQ(Slot(c.hidden, c.index), static_cast<std::uint16_t>(c.to));
        // An arrow that leaves the value at its bound marks nothing, even for a hidden slot.
        EXPECT_EQ(HiddenMarked(), c.hidden && c.to != c.from);
    }
}

TEST_F(InverterSettingsPagesTest, CheckBoxesToggleTheirBitAndARefreshTogglesNone) {
    const struct {
        const char* box;
        std::size_t index;
        unsigned bit;
    } cases[] = {
        {"chbSetControlModeChargerAllowed", 0x00, 0},
        {"chbSetControlModeChargerMaster", 0x00, 9},
        {"chbSetAutorestartModeOvertemp", 0x01, 4},
        {"chbSetMultiModeSlaveStandby", 0x06, 2},
        {"chbSetSStatusShdn7", 0x02, 7},
        {"chbSetSStatusShdn17", 0x03, 1},
        {"chbSetSStatusLog23", 0x05, 7},
        {"chbSetBattStageEqualization", 0x1A, 2},
    };
    // Each box flips exactly one bit and leaves every other slot alone. The expected state is
    // built by XOR on the values from before the click.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        const InverterSettingsValues before = view_.edited;
        Click(window_, c.box);
        InverterSettingsValues expected = before;
        expected[c.index] ^= static_cast<std::uint16_t>(1u << c.bit);
        EXPECT_EQ(view_.edited, expected);
        const bool set = (expected[c.index] >> c.bit & 1u) != 0;
        EXPECT_EQ(Find<QCheckBox>(window_, c.box)->isChecked(), set);
        // Two refreshes set the boxes from the slots; if setting a box fed back into its bit, the
        // second refresh would show it.
        Page().RefreshSettingsPages();
        Page().RefreshSettingsPages();
        EXPECT_EQ(view_.edited, expected);
        EXPECT_EQ(Find<QCheckBox>(window_, c.box)->isChecked(), set);
    }
}

// A preset type shows its own floating voltage and UTC threshold while the slots keep the received
// 2600 and -3. An unknown code (5) checks User but, unlike code 0, leaves the preset fields
// disabled.
TEST_F(InverterSettingsPagesTest, BatteryTypeShowsItsPresetsWhileTheSlotsKeepTheirValues) {
    const struct {
        std::uint16_t code;
        const char* checked;
        QString floating;
        QString utc;
        bool editable;
    } cases[] = {
        {2, "rbtnSetBattTypeGel", "27.25", "-10", false},
        {3, "rbtnSetBattTypeAgm", "27.00", "-10", false},
        {1, "rbtnSetBattTypeFlo", "26.70", "-10", false},
        {0, "rbtnSetBattTypeUAcid", "26.00", "-3", true},
        {5, "rbtnSetBattTypeUAcid", "26.00", "-3", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        view_.received.settings[kBatteryType] = c.code;
        view_.received.settings[kFloating] = 2600;
        // -3 is stored as its 16-bit two's complement, as the device holds it.
        view_.received.settings[kUtcThreshold] = static_cast<std::uint16_t>(-3);
        Click(window_, "btnSettingsReceive");
        EXPECT_TRUE(Find<QRadioButton>(window_, c.checked)->isChecked());
        EXPECT_EQ(Text(window_, "eSetChargeBatFloatingVoltage"), c.floating);
        EXPECT_EQ(Text(window_, "eSetAlarmBattUtcTrh"), c.utc);
        EXPECT_EQ(Find<QLineEdit>(window_, "eSetChargeBatFloatingVoltage")->isEnabled(),
                  c.editable);
        EXPECT_EQ(Find<QLineEdit>(window_, "eSetAlarmBattOvTrh")->isEnabled(), true);
        // Showing a preset never writes it into the edited settings.
        EXPECT_EQ(view_.edited, view_.received.settings);
    }
    // Choosing a type stores it; User shows the slots again, editable.
    Click(window_, "rbtnSetBattTypeGel");
    EXPECT_EQ(view_.edited[kBatteryType], 2);
    EXPECT_EQ(Text(window_, "eSetChargeBatFloatingVoltage"), "27.25");
    Click(window_, "rbtnSetBattTypeUAcid");
    EXPECT_EQ(view_.edited[kBatteryType], 0);
    EXPECT_EQ(Text(window_, "eSetChargeBatFloatingVoltage"), "26.00");
    EXPECT_TRUE(Find<QLineEdit>(window_, "eSetChargeBatFloatingVoltage")->isEnabled());
    EXPECT_EQ(view_.edited[kFloating], 2600);
}

// Receive stores the unknown buzzer code 3 as 0. The link's unknown speed and parity/stop-bits
// codes (6 and 0x0303) show the same not-understood text.
TEST_F(InverterSettingsPagesTest, BuzzerAndLinkFieldsShowWhatTheirCodesMean) {
    view_.received.settings[kBuzzer] = 3;
    view_.received.link = {7, 6, 0x0303};
    Click(window_, "btnSettingsReceive");
    auto* buzzer = Find<QComboBox>(window_, "cbSetBuzzerMode");
    EXPECT_EQ(buzzer->currentText(), "Выключен");
    EXPECT_EQ(view_.edited[kBuzzer], 0);
    // setCurrentIndex does not emit activated, which the page listens to, so the signal is sent by
    // hand as a user's pick would.
    buzzer->setCurrentIndex(2);
    emit buzzer->activated(2);
    EXPECT_EQ(view_.edited[kBuzzer], 2);
    const char* names[] = {"eSettingsRs485Addr", "eSettingsRs485Baudrate", "eSettingsRs485Parity",
                           "eSettingsRs485StopBits"};
    for (const auto& [name, shown] : {std::pair{names[0], "7"},
                                      {names[1], "Не понял"},
                                      {names[2], "Не понял"},
                                      {names[3], "Не понял"}}) {
        EXPECT_EQ(Text(window_, name), QString::fromUtf8(shown)) << name;
    }

    // Known link codes first, so each case starts from the previous one's result.
    view_.link = {3, 4, 0x0002};
    Page().RefreshSettingsPages();
    // What is typed is the code, held to its range: 115200 gives speed code 5, 9 gives stop-bits
    // code 2, and addresses 300 and 0 give 247 and 1. Parity sits in the high byte and stop bits
    // in the low byte of the third value.
    const struct {
        const char* field;
        QString typed;
        InverterLinkValues link;
        QString shown;
    } cases[] = {
        {names[1], "3", {3, 3, 0x0002}, "57600"}, {names[1], "115200", {3, 5, 0x0002}, "230400"},
        {names[2], "1", {3, 5, 0x0102}, "EVEN"},  {names[3], "1", {3, 5, 0x0101}, "2b"},
        {names[3], "9", {3, 5, 0x0102}, "1b5"},   {names[0], "300", {247, 5, 0x0102}, "247"},
        {names[0], "0", {1, 5, 0x0102}, "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString() + " into " + c.field);
        Type(window_, c.field, c.typed);
        EXPECT_EQ(view_.link, c.link);
        EXPECT_EQ(Text(window_, c.field), c.shown);
    }
}

}  // namespace
}  // namespace veltrona
