// The inverter's commands against the stand-in inverter: the command page's buttons, on/off
// decided at the click, commands held behind settings writes, a refused link write, and the
// link pictures after writes bring the inverter back.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>

#include "devices/bus_devices.h"
#include "devices/inverter/inverter_command_widget.h"
#include "devices/inverter/inverter_map.h"
#include "devices/inverter/inverter_texts.h"
#include "devices/inverter/inverter_view.h"
#include "devices/inverter/inverter_window.h"
#include "shell/form_general.h"
#include "shell/settings_write_follow_up.h"
#include "tests/gui/gui_test_support.h"

namespace veltrona {
namespace {

using sim::DeviceId;

constexpr const char* kClockFields[] = {"eSetCmdDateTimeDay",    "eSetCmdDateTimeMonth",
                                        "eSetCmdDateTimeYear",   "eSetCmdDateTimeHour",
                                        "eSetCmdDateTimeMinute", "eSetCmdDateTimeSecond"};

class InverterCommandsTest : public StandInTest {
  protected:
    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        ASSERT_NO_FATAL_FAILURE(StartProgram(InverterAloneSettings()));
        ASSERT_NO_FATAL_FAILURE(OpenStandInPort(General()));
        ASSERT_TRUE(WaitFor([&] { return !View().not_available && View().read_blocks == 0xFF; }));
        link_ = InverterLink{&View(), {}, {}, &General().inbox()};
        page_ = std::make_unique<InverterCommandPage>(link_, nullptr);
        page_->show();
    }
    void TearDown() override {
        page_.reset();
        StandInTest::TearDown();
    }

    InverterView& View() { return General().inverterView(); }
    std::uint16_t Device(std::uint16_t address) {
        return bus_->Register(DeviceId::kInverter, address);
    }
    std::uint32_t DevicePair(std::uint16_t low) {
        return Device(low) | std::uint32_t{Device(static_cast<std::uint16_t>(low + 1))} << 16;
    }
    // The command register cleared at the stand-in, so that the next command shows.
    void ForgetCommand() { ASSERT_EQ(bus_->Command("set inverter 0x000A 0"), "ok"); }
    // Waits until a command reaches the stand-in; false if none does.
    bool CommandArrives() {
        return WaitFor([&] { return Device(kInvCommand) != 0; });
    }
    // Waits for `turns` more rounds of inverter requests, so that a command would have gone.
    void WaitTurns(std::size_t turns) {
        const std::size_t before = bus_->RequestCount();
        ASSERT_TRUE(WaitFor([&] { return bus_->RequestCount() >= before + 8 * turns; }));
    }
    void Click(QWidget& owner, const char* name) { Find<QPushButton>(owner, name)->click(); }
    void Click(const char* name) { Click(*page_, name); }
    QLineEdit& Edit(const char* name) { return *Find<QLineEdit>(*page_, name); }
    void Type(const char* name, const QString& text) {
        Edit(name).selectAll();
        QTest::keyClicks(&Edit(name), text);
        QTest::keyClick(&Edit(name), Qt::Key_Return);
    }
    QString Picture(QWidget& owner, const char* name) {
        return Find<QLabel>(owner, name)->property("picture").toString();
    }

    MessageRecorder recorder_{MessageAnswer::kYes};
    InverterLink link_;
    std::unique_ptr<InverterCommandPage> page_;
};

TEST_F(InverterCommandsTest, PageButtonsSendTheirCommands) {
    // Nothing read yet: the date fields hold 0, a year reaches only the initial bound, and
    // such a date is refused.
    Type("eSetCmdDateTimeYear", "2020");
    EXPECT_EQ(Edit("eSetCmdDateTimeYear").text(), "100");
    ASSERT_NO_FATAL_FAILURE(ForgetCommand());
    Click("btnSetCommandSetDateTime");
    ASSERT_EQ(recorder_.Count("Не корректные настройки"), 1);
    EXPECT_EQ(recorder_.messages.back().caption, "Сообщение");
    ASSERT_NO_FATAL_FAILURE(WaitTurns(2));
    EXPECT_EQ(Device(kInvCommand), 0);
    recorder_.messages.clear();

    ASSERT_EQ(bus_->Command("set inverter 0x0008 0x9D80"), "ok");  // 631152000
    ASSERT_EQ(bus_->Command("set inverter 0x0009 0x259E"), "ok");
    ASSERT_TRUE(WaitFor([&] { return ReceivedPair(View(), kInvClock) == 631152000; }));
    Click("btnSetCommandGetDateTime");
    const char* shown[] = {"1", "1", "2020", "0", "0", "0"};
    for (std::size_t i = 0; i < std::size(kClockFields); ++i)
        EXPECT_EQ(Edit(kClockFields[i]).text(), shown[i]) << kClockFields[i];
    ASSERT_EQ(bus_->Command("unset inverter 0x0008"), "ok");
    ASSERT_EQ(bus_->Command("unset inverter 0x0009"), "ok");
    Click("btnSetCommandGetChargingValue");
    EXPECT_EQ(Edit("eSetCmdChargingCurrent").text(), "10,00");
    // Typed into the field, or into the date fields in order; effect: a register it sets.
    const struct {
        const char* field;
        std::vector<const char*> typed;
        const char* button;
        std::uint16_t code;
        std::uint32_t parameter;
        std::uint16_t effect = 0;
    } cases[] = {
        {"eSetCmdChargingCurrent", {"25"}, "btnSetCommandChargingCurrent", 9, 2500, 0x3617},
        {"eSetCmdChargingVoltage", {"28,8"}, "btnSetCommandChargingVoltage", 10, 2880, 0x361C},
        {nullptr, {"29", "2", "2024", "23", "59", "59"}, "btnSetCommandSetDateTime", 3, 762566399},
        {nullptr, {"31", "12", "2100"}, "btnSetCommandSetDateTime", 3, 3187295999},
        {nullptr, {}, "btnSetCommandAlarmDataErase", 4, 0},
        {nullptr, {}, "btnSetCommandSaveToRomSetRs485", 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parameter);
        ASSERT_NO_FATAL_FAILURE(ForgetCommand());
        for (std::size_t i = 0; i < c.typed.size(); ++i)
            Type(c.field != nullptr ? c.field : kClockFields[i], QString::fromUtf8(c.typed[i]));
        Click(c.button);
        ASSERT_TRUE(CommandArrives());
        EXPECT_EQ(Device(kInvCommand), c.code);
        EXPECT_EQ(DevicePair(0x000B), c.parameter);
        if (c.effect != 0) {
            EXPECT_EQ(Device(c.effect), c.parameter);
        } else if (c.code == kInvCmdSetClock) {
            // The stand-in's clock runs on from the value set.
            EXPECT_LT(DevicePair(0x0008) - c.parameter, 600u);
        }
    }
    EXPECT_TRUE(recorder_.messages.empty());
}

// Reads go on while the question is open; the frame carries the code the question named.
TEST_F(InverterCommandsTest, OnOffSendsTheCommandAskedAbout) {
    TFormDcacBox& window = *windows_->dcacBox;
    const struct {
        QWidget* owner;
        const char* button;
        const char* question;
        const char* status_meanwhile;
        std::uint16_t code;
    } cases[] = {
        {&General(), "btnDcacBoxOnOff", "Вы уверены, что хотите выполнить\r\nвыключение устройства",
         "0", kInvCmdOff},
        {&window, "btnDeviceOnOff", "Вы уверены, что хотите выполнить\r\nвключение устройства", "8",
         kInvCmdOn},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        ASSERT_NO_FATAL_FAILURE(ForgetCommand());
        // Kept until the fixture goes: it holds only values and the fixture.
        SetMessageHook([this, status = std::string(c.status_meanwhile), code = c.code](
                           const QString& text, const QString& caption, MessageButtons buttons) {
            recorder_.messages.push_back({text, caption, buttons});
            EXPECT_EQ(bus_->Command("set inverter 0x0007 " + status), "ok");
            EXPECT_TRUE(WaitFor([&] { return InverterOnOffCommand(View()) != code; }));
            return MessageAnswer::kYes;
        });
        Click(*c.owner, c.button);
        EXPECT_EQ(recorder_.Count(QString::fromUtf8(c.question)), 1);
        ASSERT_TRUE(CommandArrives());
        EXPECT_EQ(Device(kInvCommand), c.code);
    }
}

TEST_F(InverterCommandsTest, EepromSaveFollowsTheSettingsWritesAndCommandsKeepTheirOrder) {
    // Send, as the settings page queues it, with one setting changed.
    const std::uint16_t old_current = View().received.settings[0x17];
    const std::uint16_t new_current = old_current == 3000 ? 2000 : 3000;
    View().edited = View().received.settings;
    View().edited[0x17] = new_current;
    ASSERT_TRUE(QueueInverterBlockWrite(General().inbox(), View(), kInverterBlockSettings));
    Click("btnSetCommandSaveToRomSet");
    ASSERT_TRUE(WaitFor([&] { return Device(kInvCommand) == kInvCmdSaveSettings; }));
    EXPECT_EQ(Device(kInvChargingCurrent), new_current);
    // What the EEPROM holds comes back at the next power-up.
    ASSERT_EQ(bus_->Command("power-cycle"), "ok");
    EXPECT_EQ(Device(kInvChargingCurrent), new_current);

    // Given back to back, before the first could go: each reaches the inverter.
    ASSERT_NO_FATAL_FAILURE(ForgetCommand());
    Click("btnSetCommandGetChargingValue");
    Type("eSetCmdChargingCurrent", "15");
    Type("eSetCmdChargingVoltage", "29");
    Click("btnSetCommandChargingCurrent");
    Click("btnSetCommandChargingVoltage");
    Click(General(), "btnDcacBoxNewCycle");
    ASSERT_TRUE(WaitFor([&] { return Device(kInvCommand) == kInvCmdNewCycle; }));
    EXPECT_EQ(Device(kInvChargingCurrent), 1500);
    EXPECT_EQ(Device(kInvAbsorptionVoltage), 2900);
    EXPECT_TRUE(View().held_commands.empty());
}

TEST_F(InverterCommandsTest, RefusedLinkWriteIsNeitherWaitedForNorAdopted) {
    const std::string settings = ReadFile(folder_.filePath("SettingsGeneral.ini").toStdString());
    // The address refused, the rest unanswered, and the link block not read meanwhile (its
    // read would meet the same rules and end every turn before the writes).
    General().inbox().StopReads(kInverterIndex, kInverterBlockLink);
    ASSERT_EQ(bus_->Command("exception 0x2000 0x2000 3"), "ok");
    ASSERT_EQ(bus_->Command("silent 0x2001 0x2002"), "ok");
    View().link = {5, 4, 0};
    ASSERT_TRUE(QueueInverterBlockWrite(General().inbox(), View(), kInverterBlockLink));
    ASSERT_TRUE(WaitFor([&] { return (View().failed_writes >> kInverterBlockLink & 1) != 0; }));
    EXPECT_FALSE(General().followUp().waitReplyTimer().isActive());
    // Quiet from now on, so no write of the block goes out to start the wait again: a
    // question would come within the wait for a reply.
    ASSERT_EQ(bus_->Command("mute inverter"), "ok");
    const std::size_t muted = bus_->RequestCount();
    WaitFor([] { return false; }, SettingsWriteFollowUp::kWaitReplyMillis + 4000);
    EXPECT_TRUE(recorder_.messages.empty());
    // Polled where it was all along.
    const std::vector<sim::RequestHead> heads = RequestsSince(muted);
    EXPECT_FALSE(heads.empty());
    EXPECT_TRUE(std::all_of(heads.begin(), heads.end(),
                            [](const sim::RequestHead& head) { return head.address == 3; }));
    EXPECT_EQ(ReadFile(folder_.filePath("SettingsGeneral.ini").toStdString()), settings);
    ASSERT_EQ(bus_->Command("silent 0x2001 0x2002 off"), "ok");
    ASSERT_EQ(bus_->Command("unmute inverter"), "ok");
    ASSERT_TRUE(WaitFor([&] { return !View().not_available; }));
}

TEST_F(InverterCommandsTest, PicturesTurnGreenWhenWritesBringTheInverterBack) {
    TFormDcacBox& window = *windows_->dcacBox;
    ASSERT_EQ(bus_->Command("mute inverter"), "ok");
    ASSERT_TRUE(WaitFor([&] {
        return Picture(General(), "imgDcacBoxPgModbus") == "24_24_MODBUS_RED" &&
               Picture(window, "imgDevicePgModbus") == "24_24_MODBUS_RED";
    }));
    // No reads for now, and writes pending: the first transactions after the return write.
    for (std::uint16_t block = 0; block < kInverterBlockCount; ++block)
        General().inbox().StopReads(kInverterIndex, block);
    View().edited = View().received.settings;
    ASSERT_TRUE(QueueInverterBlockWrite(General().inbox(), View(), kInverterBlockSettings));
    // A read queued before may still be out; the request after it is a write.
    const std::size_t requests = bus_->RequestCount();
    ASSERT_TRUE(WaitFor([&] { return bus_->RequestCount() >= requests + 2; }));
    ASSERT_EQ(bus_->Command("unmute inverter"), "ok");
    ASSERT_TRUE(WaitFor([&] { return !View().not_available; }));
    // A read of every block again, as polling would bring.
    for (std::uint16_t block = 0; block < kInverterBlockCount; ++block)
        General().inbox().ReadOnce(kInverterIndex, block);
    auto normal = [](QWidget& owner, const char* name) {
        return Find<QLineEdit>(owner, name)->palette().color(QPalette::Base) != QColor(255, 0, 0);
    };
    ASSERT_TRUE(WaitFor([&] {
        return normal(General(), "eDcacBoxBatteryVoltage") &&
               normal(window, "eDeviceBatteryVoltage");
    }));
    EXPECT_EQ(Picture(General(), "imgDcacBoxPgModbus"), "24_24_MODBUS_GREEN");
    EXPECT_EQ(Picture(window, "imgDevicePgModbus"), "24_24_MODBUS_GREEN");
}

// Commands given to a silent inverter are dropped and logged once it is marked unreachable.
TEST_F(InverterCommandsTest, CommandsDoNotOutliveTheInvertersReachability) {
    ASSERT_EQ(bus_->Command("mute inverter"), "ok");
    for (int click = 0; click < 3; ++click)
        Click(General(), "btnDcacBoxNewCycle");
    ASSERT_TRUE(WaitFor([&] { return View().not_available; }));
    const std::size_t marked = bus_->RequestCount();
    ASSERT_EQ(bus_->Command("unmute inverter"), "ok");
    ASSERT_NO_FATAL_FAILURE(WaitTurns(2));
    const std::vector<std::vector<std::uint8_t>> frames = bus_->RequestFrames();
    ASSERT_LT(frames.size(), sim::SimBus::kRequestLog);  // frame i is request i
    for (std::size_t i = marked; i < frames.size(); ++i)
        EXPECT_FALSE(frames[i][1] == 0x10 && (frames[i][2] << 8 | frames[i][3]) == kInvCommand);
    const QString log = Find<QPlainTextEdit>(General(), "reStatusPort")->toPlainText();
    EXPECT_EQ(log.count("Команда «Новый цикл» отменена: ТЛ-7150 не отвечает"), 1);
}

}  // namespace
}  // namespace veltrona
