#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>

#include "devices/charger/charger_map.h"
#include "devices/charger/charger_table_widget.h"
#include "devices/charger/charger_view.h"
#include "devices/charger/charger_window.h"
#include "shell/form_general.h"
#include "stats/device_chart.h"
#include "tests/gui/gui_test_support.h"

namespace veltrona {
namespace {

// Colour given to the Base role of a field whose charger does not answer; the comparison is exact,
// so any other shade of red fails.
const QColor kRed(255, 0, 0);

// The main window and the charger window against the stand-in charger over a
// pseudo-terminal.
class ChargerSummaryTest : public StandInTest {
  protected:
    void SetUp() override {
        // Set before the program starts so that every value is formatted with ',' as the decimal
        // separator, which the regular expressions and texts below expect.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        ASSERT_NO_FATAL_FAILURE(StartProgram(ChargerAloneSettings()));
    }

    // Valid only after StartProgram in SetUp has succeeded.
    TFormChrgNet& Window() { return *windows_->chrgNet; }

    // Pictures are compared through the label's "picture" property rather than its pixmap, so
    // tests check a name such as 24_24_MODBUS_GREEN.
    QString Picture(QWidget& root, const char* name) {
        return Find<QLabel>(root, name)->property("picture").toString();
    }
    // The Base palette role is the edit field's background, the colour that turns red while the
    // charger is silent.
    QColor Background(QWidget& root, const char* name) {
        return Find<QLineEdit>(root, name)->palette().color(QPalette::Base);
    }
    // Maps an address to its block and index and then to a table row; the optional is dereferenced
    // unchecked, so only addresses that ChargerLocate knows may be passed. Column 1 shows the
    // written set and column 2 the received one.
    QString Cell(std::uint16_t address, int column) {
        const std::optional<ChargerRegisterRef> at = ChargerLocate(address);
        ChargerTableModel& model = Window().tablePage().model();
        return model.index(model.RowOf(at->block, at->index), column).data().toString();
    }
    // The status bar panel where command answers are shown.
    QString StatusText() { return Find<QLabel>(Window(), "sbChrgNetPanel4")->text(); }
    // True only when both summary fields are red; one red field is not enough.
    bool SummaryRed() {
        return Background(General(), "eChrgNetValueVoltageBatt") == kRed &&
               Background(General(), "eChrgNetValueCurrentBatt") == kRed;
    }
    // Lines of the main window's status log that say `text` after their time stamp.
    long StatusLines(const QString& text) {
        // Each log line starts with a 14-character time stamp, which mid(14) drops; only lines
        // equal to text after that prefix are counted.
        const QStringList lines =
            Find<QPlainTextEdit>(General(), "reStatusPort")->toPlainText().split(QLatin1Char('\n'));
        return std::count_if(lines.begin(), lines.end(),
                             [&](const QString& line) { return line.mid(14) == text; });
    }

    // Answers yes to every question unless a test changes answer; the refusal tests need it to
    // show that no question was asked at all.
    MessageRecorder recorder_{MessageAnswer::kYes};
};

TEST_F(ChargerSummaryTest, SummaryShowsTheValuesAndTurnsRedWhileTheChargerIsSilent) {
    TFormGeneral& general = General();
    // Before the port opens the picture is grey and the voltage field is still empty.
    EXPECT_EQ(Picture(general, "imgChrgNetPgModbus"), "24_24_MODBUS_GREY");
    auto* voltage = Find<QLineEdit>(general, "eChrgNetValueVoltageBatt");
    auto* current = Find<QLineEdit>(general, "eChrgNetValueCurrentBatt");
    EXPECT_TRUE(voltage->text().isEmpty());
    // The normal background is captured before any failure, so later checks compare with it
    // instead of a fixed colour.
    const QColor normal = Background(general, "eChrgNetValueVoltageBatt");
    ASSERT_NO_FATAL_FAILURE(OpenStandInPort(General()));

    ASSERT_TRUE(
        WaitFor([&] { return Picture(general, "imgChrgNetPgModbus") == "24_24_MODBUS_GREEN"; }));
    // The green picture can come before the first values, so the field is waited on separately.
    ASSERT_TRUE(WaitFor([&] { return !voltage->text().isEmpty(); }));
    // The user's separator, the decimals of the registers and the unit.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\d+,\\d{3} В$")).match(voltage->text()).hasMatch())
        << voltage->text().toStdString();
    // The current may be negative and has two decimals; the voltage above has three.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^-?\\d+,\\d{2} А$")).match(current->text()).hasMatch())
        << current->text().toStdString();
    EXPECT_EQ(Picture(Window(), "imgDevicePgModbus"), "24_24_MODBUS_GREEN");
    EXPECT_EQ(Background(general, "eChrgNetValueVoltageBatt"), normal);

    bus_->Command("mute charger");
    ASSERT_TRUE(
        WaitFor([&] { return Picture(general, "imgChrgNetPgModbus") == "24_24_MODBUS_RED"; }));
    EXPECT_EQ(Background(general, "eChrgNetValueVoltageBatt"), kRed);
    EXPECT_EQ(Background(general, "eChrgNetValueCurrentBatt"), kRed);
    EXPECT_EQ(Picture(Window(), "imgDevicePgModbus"), "24_24_MODBUS_RED");
    EXPECT_EQ(Background(Window(), "eValueVoltageBatt"), kRed);
    // The shared view record carries the flag that the command buttons check before doing
    // anything.
    EXPECT_TRUE(general.chargerView().not_available);

    // Every command to it is refused with a message and no question.
    recorder_.messages.clear();
    // The recorder still answers yes, yet each click yields only an OK message, which shows that
    // no confirmation question was put.
    Find<QPushButton>(general, "btnChrgNetOn")->click();
    Find<QPushButton>(general, "btnChrgNetOff")->click();
    ASSERT_EQ(recorder_.messages.size(), 2u);
    for (const Message& m : recorder_.messages) {
        EXPECT_EQ(m.text, "Устройство не доступно");
        EXPECT_EQ(m.caption, "Сообщение");
        EXPECT_EQ(m.buttons, MessageButtons::kOk);
    }

    // One answer is enough to bring it back.
    bus_->Command("unmute charger");
    // A single answered poll after unmuting restores green and the normal backgrounds in both
    // windows.
    ASSERT_TRUE(
        WaitFor([&] { return Picture(general, "imgChrgNetPgModbus") == "24_24_MODBUS_GREEN"; }));
    EXPECT_EQ(Background(general, "eChrgNetValueVoltageBatt"), normal);
    EXPECT_EQ(Background(Window(), "eValueVoltageBatt"), normal);
    EXPECT_EQ(Picture(Window(), "imgDevicePgModbus"), "24_24_MODBUS_GREEN");
}

// The adapter pulled for three seconds and plugged back: polling resumes without a click.
TEST_F(ChargerSummaryTest, PulledAdapterTurnsTheSummaryRedAndPollingResumesWhenPluggedBack) {
    TFormGeneral& general = General();
    ASSERT_NO_FATAL_FAILURE(OpenStandInPort(general));
    ASSERT_TRUE(
        WaitFor([&] { return Picture(general, "imgChrgNetPgModbus") == "24_24_MODBUS_GREEN"; }));
    const QColor normal = Background(general, "eChrgNetValueVoltageBatt");

    ASSERT_EQ(bus_->Command("unplug"), "ok");
    ASSERT_TRUE(WaitFor([&] { return SummaryRed(); }));
    EXPECT_TRUE(general.chargerView().not_available);
    // The predicate is never true, so this only lets three seconds of failing polls pass; its
    // result is ignored.
    WaitFor([] { return false; }, 3000);  // unplugged for three seconds
    EXPECT_TRUE(SummaryRed());
    // The lost-port line appears exactly once despite the repeated failures while unplugged.
    EXPECT_EQ(StatusLines(QStringLiteral("Связь с портом потеряна")), 1);

    // The request count taken before plugging back lets the wait below prove that new requests
    // went out, not only that colours changed.
    const std::size_t before = bus_->RequestCount();
    ASSERT_EQ(bus_->Command("plug"), "ok");
    EXPECT_TRUE(WaitFor([&] {
        return bus_->RequestCount() > before &&
               Background(general, "eChrgNetValueVoltageBatt") == normal &&
               Background(general, "eChrgNetValueCurrentBatt") == normal;
    }));
    EXPECT_EQ(Picture(general, "imgChrgNetPgModbus"), "24_24_MODBUS_GREEN");
    // Two opened-port lines: the first opening and the automatic reopen after plugging back, with
    // no click in between.
    EXPECT_EQ(StatusLines(QStringLiteral("Порт открыт")), 2);
    EXPECT_EQ(StatusLines(QStringLiteral("Связь с портом потеряна")), 1);
}

TEST_F(ChargerSummaryTest, ChargeOnIsAskedSentAnsweredAndCleared) {
    ASSERT_NO_FATAL_FAILURE(OpenStandInPort(General()));
    ASSERT_TRUE(
        WaitFor([&] { return Picture(General(), "imgChrgNetPgModbus") == "24_24_MODBUS_GREEN"; }));

    // The first click is declined, so exactly one yes/no question is recorded and nothing is sent.
    recorder_.answer = MessageAnswer::kNo;
    Find<QPushButton>(General(), "btnChrgNetOn")->click();
    ASSERT_EQ(recorder_.messages.size(), 1u);
    EXPECT_EQ(recorder_.messages[0].text, "Вы уверены, что хотите выполнить\r\nвключение заряда");
    EXPECT_EQ(recorder_.messages[0].caption, "Сообщение");
    EXPECT_EQ(recorder_.messages[0].buttons, MessageButtons::kYesNo);

    recorder_.answer = MessageAnswer::kYes;
    Find<QPushButton>(General(), "btnChrgNetOn")->click();
    // The stand-in answers command 1; the answer shows once and the register is cleared.
    ASSERT_TRUE(WaitFor([&] { return StatusText() == "Команда Включение заряда Выполнена"; }))
        << StatusText().toStdString();
    // Once answered, the written command register at 0x000A and the received register at 0x060E
    // both read 0, which is the clearing step after the answer.
    EXPECT_TRUE(WaitFor([&] { return Cell(0x000A, 1) == "0" && Cell(0x060E, 2) == "0"; }))
        << Cell(0x000A, 1).toStdString() << " " << Cell(0x060E, 2).toStdString();
    // The charge field keeps its text through the command and the clearing.
    EXPECT_EQ(Find<QLineEdit>(Window(), "eValueCharge")->text().isEmpty(), false);
}

TEST_F(ChargerSummaryTest, ChargeOffGoesOutWithoutAQuestion) {
    ASSERT_NO_FATAL_FAILURE(OpenStandInPort(General()));
    ASSERT_TRUE(
        WaitFor([&] { return Picture(General(), "imgChrgNetPgModbus") == "24_24_MODBUS_GREEN"; }));
    Find<QPushButton>(General(), "btnChrgNetOff")->click();
    // Unlike charge on, charge off goes out with no question.
    EXPECT_FALSE(recorder_.Asked());
    ASSERT_TRUE(WaitFor([&] { return StatusText() == "Команда Выключение заряда Выполнена"; }))
        << StatusText().toStdString();
    // The charge state reaches the table, the command the window's own button gave as well.
    EXPECT_TRUE(WaitFor([&] { return Cell(kChrgChargeState, 2) == "0"; }));
    // The charger window's own on button asks first, and its command reaches the charger, whose
    // charge state in the table becomes 1.
    Find<QPushButton>(Window(), "btnDeviceOn")->click();
    EXPECT_TRUE(recorder_.Asked());
    EXPECT_TRUE(WaitFor([&] { return Cell(kChrgChargeState, 2) == "1"; }));
}

TEST_F(ChargerSummaryTest, InjectedErrorReachesTheLogAndLiveReadsFeedTheChart) {
    ASSERT_NO_FATAL_FAILURE(OpenStandInPort(General()));
    ASSERT_TRUE(
        WaitFor([&] { return Picture(General(), "imgChrgNetPgModbus") == "24_24_MODBUS_GREEN"; }));
    DeviceChart& chart = Window().chart();
    // At least two points on the first series means at least two live reads were charted; every
    // other series needs only one.
    ASSERT_TRUE(WaitFor([&] { return chart.store(0).size() >= 2; }));
    for (int series = 1; series < chart.seriesCount(); ++series)
        EXPECT_GE(chart.store(series).size(), 1u) << series;

    ASSERT_EQ(bus_->Command("charger-error big 9"), "ok");
    auto* log = Find<QPlainTextEdit>(Window(), "reDeviceErrorStatus");
    ASSERT_TRUE(WaitFor([&] {
        return log->toPlainText().contains(QStringLiteral("Обратное включение АБ (переполюсовка)"));
    })) << log->toPlainText().toStdString();
    EXPECT_TRUE(log->toPlainText().contains(QStringLiteral("ErrorBig")));
    EXPECT_TRUE(WaitFor([&] {
        return Find<QLabel>(Window(), "imgDeviceError")
            ->toolTip()
            .startsWith(QStringLiteral("ErrorBig"));
    }));
}

}  // namespace
}  // namespace veltrona
