/*
 * Runs the whole main window against simulated devices on a bus, with each test's settings files
 * in its own temporary folder. The fixture builds the windows the way the program does through
 * ApplicationWindows and records every modal message, answering No by default. WhenModal callbacks
 * fill in and close the dialogs that menu actions open. Tests open the port, wait on polled
 * values, status-log lines and indicator colours, and read back the ini files the program writes.
 * One test starts a copy of the program under Xvfb and openbox to exercise real pointer handling.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>

#include "base/running_program.h"
#include "devices/inverter/inverter_window.h"
#include "shell/empty_forms.h"
#include "shell/form_general.h"
#include "shell/form_monitor_port.h"
#include "shell/form_password.h"
#include "shell/form_settings.h"
#include "shell/line_error.h"
#include "shell/port_list.h"
#include "tests/gui/gui_test_support.h"

namespace veltrona {
namespace {

// The warning shown for each refused attempt to open the port; the text must match the program's
// exactly, line break included.
const QString kNoPortWarning = QStringLiteral(
    "Порт не выбран или не установлена скорость работы.\r\nВыберете порт и установите скорость "
    "работы");
// The question asked when the window is closed while the port is open.
const QString kCloseQuestion =
    QStringLiteral("Порт не закрыт\r\nЖелаете закрыть порт и выйти из программы");

// The default settings file with the charger switched off.
void WriteSettingsWithoutCharger(const QTemporaryDir& folder) {
    // Edits only the charger's enable line of the default file; the matched text carries the
    // file's exact column padding.
    WriteSettings(folder,
                  Replace(DefaultSettings(), "TARVOLEN                                =YES //",
                          "TARVOLEN                                =NO  //"));
}

// Of the next `count` gaps between requests reaching the stand-ins, how many are shorter than
// the silence that ends a frame.
int GapsUnderSilence(sim::SimBus& bus, int count) {
    // Only requests made after this moment count, so traffic from before the call is ignored.
    const auto from = std::chrono::steady_clock::now();
    std::vector<std::chrono::steady_clock::time_point> times;
    // Waits until more than `count` request times lie after `from`, which gives at least `count`
    // gaps.
    EXPECT_TRUE(WaitFor([&] {
        times = bus.RequestTimes();
        return times.end() - std::upper_bound(times.begin(), times.end(), from) > count;
    }));
    std::size_t i = std::upper_bound(times.begin(), times.end(), from) - times.begin();
    int under = 0;
    // Starting from the first time after `from`, the loop looks at `count` + 1 times, that is
    // `count` gaps; for a count of 30 it compares 31 stamps pairwise.
    for (const std::size_t end = std::min(times.size(), i + count + 1); i + 1 < end; ++i) {
        if (times[i + 1] - times[i] < std::chrono::milliseconds(32)) ++under;
    }
    return under;
}

QRgb Colour(QWidget& root, const char* name) {
    // Masks off alpha so that the colour compares with plain 0xRRGGBB values.
    return Find<QFrame>(root, name)->palette().color(QPalette::Window).rgb() & 0xFFFFFF;
}

void EnterCode(TFormGeneral& general, const QString& code) {
    // The handler is registered before the double-click, because the click opens the password
    // dialog modally and does not return until it closes.
    WhenModal([code](QWidget& dialog) {
        Find<QLineEdit>(dialog, "ePassword")->setText(code);
        Find<QPushButton>(dialog, "btnOk")->click();
    });
    // A double-click on the logo is what opens the password prompt.
    QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(4, 4), QPointF(4, 4), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Find<QWidget>(general, "imgMyLogo"), &click);
}

class FormGeneralTest : public ::testing::Test {
  protected:
    std::filesystem::path Folder() const { return folder_.path().toStdString(); }

    // Creates the windows as the program does and shows the main window.
    TFormGeneral& Start() {
        // The windows read their settings from the folder. Tests that restart call
        // windows_.reset() first, so the old windows are gone before new ones read the files.
        windows_ = std::make_unique<ApplicationWindows>(Folder());
        windows_->general->show();
        return *windows_->general;
    }

    // Starts the simulated devices and keeps their bus in bus_ so that TearDown can stop it.
    void StartStandIns() { veltrona::StartStandIns(folder_, bus_); }

    static QString Log(TFormGeneral& general) {
        return Find<QPlainTextEdit>(general, "reStatusPort")->toPlainText();
    }

    static bool Logged(TFormGeneral& general, const QString& text) {
        // A log line is a stamp such as 14:05.09.123 followed by two spaces, 14 characters in all,
        // and then the text. Only stamped lines are compared, and their text must match in full.
        static const QRegularExpression stamp(QStringLiteral("^\\d\\d:\\d\\d\\.\\d\\d\\.\\d{3}  "));
        for (const QString& line : Log(general).split(QLatin1Char('\n'))) {
            if (stamp.match(line).hasMatch() && line.mid(14) == text) return true;
        }
        return false;
    }

    // Opens the stand-ins' port and checks the status line and the button.
    void OpenPortAndCheck(TFormGeneral& general) {
        // Wrapped so that a fatal failure inside stops this helper instead of carrying on with a
        // closed port.
        ASSERT_NO_FATAL_FAILURE(OpenStandInPort(general));
        auto* button = Find<QPushButton>(general, "btnActionPort");
        EXPECT_TRUE(Logged(general, QStringLiteral("Порт открыт"))) << Log(general).toStdString();
        EXPECT_EQ(button->text(), "Закрыть порт");
        EXPECT_TRUE(button->isEnabled());
    }

    // Chooses "Сеть…" and confirms a loopback endpoint: mode 0 RTU over TCP, 1 Modbus TCP.
    static void ChooseEndpoint(TFormGeneral& general, int port, int mode = 0) {
        // The handler fills in the network dialog that choosing the last list entry opens.
        WhenModal([port, mode](QWidget& dialog) {
            Find<QLineEdit>(dialog, "eNetworkHost")->setText(QStringLiteral("127.0.0.1"));
            Find<QSpinBox>(dialog, "sbNetworkPort")->setValue(port);
            Find<QComboBox>(dialog, "cbNetworkMode")->setCurrentIndex(mode);
            Find<QPushButton>(dialog, "btnOk")->click();
        });
        auto* ports = Find<QComboBox>(general, "cbNamePort");
        // setCurrentIndex alone does not emit activated, which Qt sends only for user choices, so
        // the signal is emitted by hand to open the dialog.
        ports->setCurrentIndex(ports->count() - 1);
        emit ports->activated(ports->count() - 1);
    }

    // The finds at 3-9 and `baud`, then what was taken; with `take` the charger's taken and saved.
    QString Scan(TFormGeneral& general, bool take, int baud = 115200) {
        QString finds;
        // Nested handlers: the outer one runs in the settings dialog, whose scan button opens the
        // scan dialog handled by the inner one.
        WhenModal([&](QWidget& settings) {
            WhenModal([&](QWidget& scan) {
                // Only the checkbox labelled with `baud` stays ticked, so a single speed is
                // scanned.
                for (QCheckBox* speed : scan.findChildren<QCheckBox*>())
                    speed->setChecked(speed->text() == QString::number(baud));
                Find<QSpinBox>(scan, "sbScanFirstAddress")->setValue(3);
                Find<QSpinBox>(scan, "sbScanLastAddress")->setValue(9);
                Find<QSpinBox>(scan, "sbScanTimeWait")->setValue(1000);
                Find<QPushButton>(scan, "btnScanStart")->click();
                // The start button is disabled while the scan runs, so its coming back on marks
                // the end of the scan.
                EXPECT_TRUE(
                    WaitFor([&] { return Find<QWidget>(scan, "btnScanStart")->isEnabled(); }));
                auto* table = Find<QTableWidget>(scan, "tblScanFinds");
                for (int row = 0; row < table->rowCount(); ++row) {
                    for (int column = 0; column < 3; ++column)
                        finds += table->item(row, column)->text() + QLatin1Char(' ');
                    // Taking the charger's row presses the button in its fourth column; Save then
                    // keeps the taken values, while without `take` the settings dialog is
                    // cancelled.
                    if (take && table->item(row, 2)->text() == "Тарволен")
                        static_cast<QPushButton*>(table->cellWidget(row, 3))->click();
                }
                // The label that sums up what was taken ends the returned text.
                finds += Find<QLabel>(scan, "labScanTaken")->text();
                Find<QPushButton>(scan, "btnScanClose")->click();
            });
            Find<QPushButton>(settings, "btnScanDevices")->click();
            Find<QPushButton>(settings, take ? "btnSave" : "btnCancel")->click();
        });
        Find<QAction>(general, "menuSettings")->trigger();
        return finds;
    }

    // The windows go first so that nothing uses the bus while it stops; bus_ is empty in tests
    // that never started the devices.
    void TearDown() override {
        windows_.reset();
        if (bus_) bus_->Stop();
    }

    // Declared first so it is destroyed last, after the windows and bus that use its files.
    QTemporaryDir folder_;
    // Answers No unless a test sets another answer.
    MessageRecorder recorder_{MessageAnswer::kNo};
    std::unique_ptr<sim::SimBus> bus_;
    std::unique_ptr<ApplicationWindows> windows_;
};

TEST_F(FormGeneralTest, StartsWithEveryWindowHiddenButTheMainWindowAndTheExtrasHidden) {
    TFormGeneral& general = Start();
    // No settings file: the loader says so and the defaults stay.
    EXPECT_EQ(recorder_.Count(QStringLiteral("Ошибка открытия файла доступных устройств")), 1);
    EXPECT_EQ(general.windowTitle(), "Керимон");
    // Qt menus are top-level widgets, so they are left out of the hidden-window check.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window != &general && !window->inherits("QMenu")) {
            EXPECT_FALSE(window->isVisible()) << window->objectName().toStdString();
        }
    }
    // The Edit and Mode menus and the service toolbar actions appear only in extended mode.
    EXPECT_FALSE(Find<QMenu>(general, "menuEdit")->menuAction()->isVisible());
    EXPECT_FALSE(Find<QMenu>(general, "menuMode")->menuAction()->isVisible());
    for (const char* name :
         {"tbtnMonitor", "tbtnChrgSun", "tbtnSku", "tbtnStat", "tbtnBootLoader"}) {
        EXPECT_FALSE(Find<QAction>(general, name)->isVisible()) << name;
    }
    EXPECT_TRUE(Find<QAction>(general, "tbtnChrgNet")->isVisible());
    EXPECT_EQ(Find<QToolButton>(general, "tbtnDcacBox")->toolTip(), "ТЛ-7150");
    EXPECT_FALSE(Find<QWidget>(general, "pnlStatusPort")->isVisible());
    EXPECT_TRUE(Find<QWidget>(general, "pnlVoid")->isVisible());

    auto* ports = Find<QComboBox>(general, "cbNamePort");
    EXPECT_EQ(ports->itemText(0), "Выберете порт");
    EXPECT_EQ(ports->currentIndex(), 0);
    EXPECT_EQ(Find<QComboBox>(general, "cbBaudratePort")->count(), 12);
    // Grey means the port is closed.
    EXPECT_EQ(Colour(general, "shpPortEvRxchar"), 0xC0C0C0u);

    auto* charger = Find<QGroupBox>(general, "gbChrgNet");
    auto* inverter = Find<QGroupBox>(general, "gbDcacBox");
    EXPECT_EQ(charger->title(), "Тарволен");
    EXPECT_EQ(inverter->title(), "ТЛ-7150");
    EXPECT_TRUE(charger->isVisible());
    // The summaries stack from y = 8. The inverter sits at the charger's height plus 12, which is
    // 4 pixels below the charger's bottom, and the BMS sits 12 pixels below the inverter's bottom.
    EXPECT_EQ(charger->y(), 8);
    EXPECT_TRUE(inverter->isVisible());
    EXPECT_EQ(inverter->y(), charger->height() + 12);
    auto* bms = Find<QGroupBox>(general, "gbBmsBox");
    EXPECT_TRUE(bms->isVisible());
    EXPECT_EQ(bms->y(), inverter->y() + inverter->height() + 12);
    // Every label whole beside the other two summaries' width.
    for (QLabel* label : bms->findChildren<QLabel*>())
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
    EXPECT_TRUE(Find<QLineEdit>(general, "eDcacBoxOperatingState")->isReadOnly());

    // Triggering the status action puts its panel in place of the empty one.
    Find<QAction>(general, "tbtnStatusPort")->trigger();
    EXPECT_TRUE(Find<QWidget>(general, "pnlStatusPort")->isVisible());
    EXPECT_FALSE(Find<QWidget>(general, "pnlVoid")->isVisible());
}

TEST_F(FormGeneralTest, DisabledChargerLeavesTheInverterSummaryAtTheTop) {
    // With the charger off, its summary hides and the inverter's moves up to y = 8. Device 0 is
    // the charger and device 1 the inverter.
    WriteSettingsWithoutCharger(folder_);
    TFormGeneral& general = Start();
    EXPECT_TRUE(recorder_.messages.empty());
    EXPECT_FALSE(Find<QGroupBox>(general, "gbChrgNet")->isVisible());
    EXPECT_TRUE(Find<QGroupBox>(general, "gbDcacBox")->isVisible());
    EXPECT_EQ(Find<QGroupBox>(general, "gbDcacBox")->y(), 8);
    EXPECT_FALSE(IsEnabled(*general.devices().At(0)));
    EXPECT_TRUE(IsEnabled(*general.devices().At(1)));
}

TEST_F(FormGeneralTest, OpeningWithoutPortOrSpeedOnlyWarns) {
    StartStandIns();
    TFormGeneral& general = Start();
    auto* button = Find<QPushButton>(general, "btnActionPort");
    auto* ports = Find<QComboBox>(general, "cbNamePort");
    auto* speeds = Find<QComboBox>(general, "cbBaudratePort");
    // Messages from start-up are dropped so that only the warnings below are counted.
    recorder_.messages.clear();

    // Three refused attempts: no port chosen; the devices' port with speed index 0; and a name
    // without COM at a listed speed.
    button->click();
    ChooseStandInPort(general);
    speeds->setCurrentIndex(0);
    button->click();
    // A name that names no COM port counts as no port.
    ports->addItem(QStringLiteral("ttyUSB0"));
    ports->setCurrentIndex(ports->count() - 1);
    speeds->setCurrentIndex(6);
    button->click();

    EXPECT_EQ(recorder_.Count(kNoPortWarning), 3);
    for (const Message& m : recorder_.messages)
        EXPECT_EQ(m.caption, "Предупреждение");
    // Nothing was opened or logged.
    EXPECT_EQ(general.portState(), 0);
    EXPECT_EQ(button->text(), "Открыть порт");
    EXPECT_TRUE(Log(general).isEmpty());
}

TEST_F(FormGeneralTest, PortListPicksUpAPortPluggedInWhileRunning) {
    TFormGeneral& general = Start();
    auto* ports = Find<QComboBox>(general, "cbNamePort");
    // The trailing space keeps, for example, COM1 from matching COM10.
    const QString entry = QStringLiteral("COM%1 ").arg(kStandInCom);
    EXPECT_EQ(ports->findText(entry, Qt::MatchStartsWith), -1);
    StartStandIns();
    QFocusEvent enter(QEvent::FocusIn, Qt::MouseFocusReason);
    // Opening the list reads it again, whatever had the focus before.
    ports->showPopup();
    EXPECT_GT(ports->findText(entry, Qt::MatchStartsWith), 0);
    ports->hidePopup();
    ChooseStandInPort(general);
    const QString chosen = ports->currentText();
    QApplication::sendEvent(ports, &enter);
    // Neither focus nor a second popup changes the chosen entry, even though the list is read
    // again.
    EXPECT_EQ(ports->currentText(), chosen);
    ports->showPopup();
    EXPECT_EQ(ports->currentText(), chosen);
    ports->hidePopup();
}

TEST_F(FormGeneralTest, OpensAndClosesTheStandInsPortWithStatusLinesAndIndicators) {
    StartStandIns();
    TFormGeneral& general = Start();
    recorder_.messages.clear();
    OpenPortAndCheck(general);
    // Opening takes the port and speed chosen in the main window into portSettings.
    EXPECT_EQ(general.portSettings().Port, kStandInCom);
    EXPECT_EQ(general.portSettings().Baudrate, 115200);

    // Polling lights the receive indicator; it fades back to pale green on its own.
    ASSERT_TRUE(WaitFor([&] { return Colour(general, "shpPortEvRxchar") == 0x00FF00u; }));
    // The ring indicator stays pale green.
    EXPECT_EQ(Colour(general, "shpPortEvRing"), 0xC0DCC0u);
    // With every device silent, no replies arrive, and the receive indicator fades back by itself.
    bus_->Command("mute charger");
    bus_->Command("mute inverter");
    bus_->Command("mute bms");
    EXPECT_TRUE(WaitFor([&] { return Colour(general, "shpPortEvRxchar") == 0xC0DCC0u; }));

    Find<QPushButton>(general, "btnActionPort")->click();
    // Closing finishes later, so the test waits for portState to reach 0.
    ASSERT_TRUE(WaitFor([&] { return general.portState() == 0; }));
    EXPECT_TRUE(Logged(general, QStringLiteral("Порт закрыт"))) << Log(general).toStdString();
    EXPECT_EQ(Find<QPushButton>(general, "btnActionPort")->text(), "Открыть порт");
    EXPECT_EQ(Colour(general, "shpPortEvRxchar"), 0xC0C0C0u);
    EXPECT_TRUE(recorder_.messages.empty());

    // The port opens again after a close, and polling resumes.
    const std::size_t closedAt = bus_->RequestCount();
    bus_->Command("unmute charger");
    OpenPortAndCheck(general);
    // More than three new requests show that polling resumed after the reopen; only the charger
    // answers now.
    EXPECT_TRUE(WaitFor([&] { return bus_->RequestCount() > closedAt + 3; }));
}

// With the default 1.6 s wait, five time-outs of each device would take half a minute.
TEST_F(FormGeneralTest, PulledAdapterShowsTheDevicesUnreachableAsSoonAsTheLossIsLogged) {
    WriteSettings(folder_, DefaultSettings());
    StartStandIns();
    TFormGeneral& general = Start();
    OpenPortAndCheck(general);
    auto* voltage = Find<QLineEdit>(general, "eChrgNetValueVoltageBatt");
    auto* state = Find<QLineEdit>(general, "eDcacBoxOperatingState");
    // Both devices have been polled at least once before the adapter is pulled.
    ASSERT_TRUE(WaitFor([&] { return !voltage->text().isEmpty() && !state->text().isEmpty(); }));
    const auto base = [](QLineEdit* field) {
        return field->palette().color(QPalette::Base).rgb() & 0xFFFFFF;
    };
    // A red field background marks an unreachable device, so it must not be red yet.
    ASSERT_NE(base(voltage), 0xFF0000u);

    // The status panel is shown so that its log's scroll position can be checked.
    Find<QAction>(general, "tbtnStatusPort")->trigger();
    ASSERT_EQ(bus_->Command("unplug"), "ok");
    // Both the loss and its cause are logged; the cause is the text LineErrorText gives for EIO in
    // the next test.
    ASSERT_TRUE(
        WaitFor([&] { return Logged(general, QStringLiteral("Связь с портом потеряна")); }));
    EXPECT_TRUE(Logged(general, QStringLiteral("Адаптер отключён или неисправен")));
    // Every line of the log shows from its time stamp on.
    QApplication::processEvents();
    EXPECT_EQ(Find<QPlainTextEdit>(general, "reStatusPort")->horizontalScrollBar()->value(), 0);
    // Both devices' fields turn red as soon as the loss is logged, without waiting for their own
    // time-outs.
    EXPECT_EQ(base(voltage), 0xFF0000u);
    EXPECT_EQ(base(state), 0xFF0000u);
    recorder_.messages.clear();
    // A command to the unreachable charger is refused with a message.
    Find<QPushButton>(general, "btnChrgNetOn")->click();
    ASSERT_EQ(recorder_.messages.size(), 1u);
    EXPECT_EQ(recorder_.messages[0].text.toStdString(), "Устройство не доступно");
}

TEST(LineErrorText, NamesTheUsualCausesAndKeepsTheCodeOfAnyOther) {
    // Each errno listed here has its own text, except EPROTO, which falls back to its number, 71
    // on Linux.
    const std::pair<int, std::string> kRows[] = {
        {EIO, "Адаптер отключён или неисправен"},
        {EACCES, "Нет прав на порт (нужна группа dialout)"},
        {EBUSY, "Порт занят другой программой"},
        {ENOENT, "Порт не найден"},
        {ECONNREFUSED, "Сетевой узел отказал в соединении"},
        {ETIMEDOUT, "Сетевой узел не отвечает"},
        {EPROTO, "Ошибка порта, код 71"}};
    for (const auto& [error, text] : kRows)
        EXPECT_EQ(LineErrorText(error), text) << error;
}

TEST_F(FormGeneralTest, AccessCodeSwitchesOnTheExtendedModeAndTheTrafficMonitor) {
    WriteSettingsWithoutCharger(folder_);
    StartStandIns();
    TFormGeneral& general = Start();

    // A wrong code changes nothing and shows no message.
    EnterCode(general, QStringLiteral("12345"));
    EXPECT_FALSE(general.extendedMode());
    EXPECT_FALSE(Find<QAction>(general, "tbtnMonitor")->isVisible());
    EXPECT_FALSE(Find<QGroupBox>(general, "gbChrgNet")->isVisible());
    EXPECT_TRUE(recorder_.messages.empty());

    EnterCode(general, QStringLiteral("4071926385062719438"));
    ASSERT_TRUE(general.extendedMode());
    EXPECT_TRUE(Find<QMenu>(general, "menuEdit")->menuAction()->isVisible());
    EXPECT_TRUE(Find<QMenu>(general, "menuMode")->menuAction()->isVisible());
    for (const char* name :
         {"tbtnMonitor", "tbtnChrgSun", "tbtnDcacBox", "tbtnSku", "tbtnStat", "tbtnBootLoader"}) {
        EXPECT_TRUE(Find<QAction>(general, name)->isVisible()) << name;
    }
    // Both summaries whatever the enabled flags.
    EXPECT_TRUE(Find<QGroupBox>(general, "gbChrgNet")->isVisible());
    // Both summaries show, so the inverter sits below the charger even though the file disables
    // the charger.
    EXPECT_EQ(Find<QGroupBox>(general, "gbDcacBox")->y(),
              Find<QGroupBox>(general, "gbChrgNet")->height() + 12);
    // Extended mode reaches the charger, inverter and boot-loader windows too.
    EXPECT_TRUE(windows_->chrgNet->extendedMode());
    EXPECT_TRUE(windows_->dcacBox->extendedMode());
    EXPECT_TRUE(windows_->bootLoader->extendedMode());

    Find<QAction>(general, "tbtnMonitor")->trigger();
    EXPECT_TRUE(windows_->monitor->isVisible());
    // The monitor is enabled before the port opens, so the first polls are recorded in both
    // directions.
    Find<QPushButton>(*windows_->monitor, "btnEnableReceiverPort")->click();
    ASSERT_TRUE(windows_->monitor->showsSent());
    OpenPortAndCheck(general);
    auto* traffic = Find<QPlainTextEdit>(*windows_->monitor, "reMonitorPort");
    EXPECT_TRUE(WaitFor([&] {
        const QString text = traffic->toPlainText();
        return text.contains(QStringLiteral("tx")) && text.contains(QStringLiteral("rx"));
    })) << traffic->toPlainText().toStdString();
}

// A press that starts the window manager's move takes the pointer, and the second click with it.
TEST_F(FormGeneralTest, LogoDoubleClickUnderAWindowManagerAsksForTheCode) {
    // The test needs an X server, a window manager and X tools, and is skipped if any of them is
    // missing.
    for (const char* tool : {"Xvfb", "openbox", "xdotool", "xprop"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is missing";
    }
    // A copy keeps its files beside itself, in the test's folder; openbox and Qt theirs in HOME.
    const QString program = folder_.filePath(QStringLiteral("veltrona-monitor"));
    ASSERT_TRUE(QFile::copy(QString::fromStdString(BesideRunningProgram(VELTRONA_MONITOR_PROGRAM)),
                            program));
    WriteSettings(folder_, DefaultSettings());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Settings, caches and the window manager's files go to the test folder instead of the user's
    // home.
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        env.insert(QString::fromLatin1(name), folder_.path());
    // The xcb platform makes the copy a real X client of the Xvfb server.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess server, manager, monitor, tool;
    // Runs a short tool in the same environment and returns its trimmed output, or an empty array
    // on time-out.
    const auto run = [&](const QStringList& command) {
        tool.setProcessEnvironment(env);
        tool.start(command[0], command.mid(1));
        return tool.waitForFinished(kDeadlineMs) ? tool.readAllStandardOutput().trimmed()
                                                 : QByteArray();
    };
    // Xvfb takes a free display itself and names it once it listens; -noreset, or the end of
    // a probe connection resets it under the window manager connecting.
    server.start("Xvfb", {"-displayfd", "1", "-noreset", "-nolisten", "tcp", "-screen", "0",
                          "1280x1024x24"});
    ASSERT_TRUE(WaitFor([&] { return server.canReadLine(); }));
    // Xvfb writes the display number to fd 1 once it is listening; DISPLAY is then set for
    // everything started afterwards.
    env.insert(QStringLiteral("DISPLAY"), ':' + QString::fromLatin1(server.readLine().trimmed()));
    manager.setProcessEnvironment(env);
    manager.start(QStringLiteral("openbox"), {});
    ASSERT_TRUE(WaitFor([&] {
        // Once openbox has set the root property, xprop prints a window id after a '#', so the '#'
        // shows the window manager is running.
        return run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).contains('#');
    }));
    monitor.setProcessEnvironment(env);
    monitor.start(program, {});
    const QString pid = QString::number(monitor.processId());
    QByteArray window;
    // Waits until the copy has a visible window and keeps that window's id.
    ASSERT_TRUE(WaitFor([&] {
        return !(window = run({"xdotool", "search", "--onlyvisible", "--pid", pid})).isEmpty();
    }));

    // Where the logo lies in the same window laid out here, with the same fonts.
    TFormGeneral& general = Start();
    // The in-process window has the same layout, so the point 8 pixels into the logo is found here
    // and then used on the copy.
    const QPoint logo = Find<QWidget>(general, "imgMyLogo")->mapTo(&general, QPoint(8, 8));
    // Its free background still moves the window.
    const QPoint spot = logo - QPoint(40, 0);
    // 40 pixels left of the logo lies the empty panel, where a press starts a window move.
    ASSERT_EQ(general.childAt(spot), Find<QWidget>(general, "pnlVoid"));
    // The window's geometry before the drag, used to tell when the move has started.
    const QByteArray place = run({"xdotool", "getwindowgeometry", window});
    run({"xdotool", "mousemove", "--window", window, QString::number(spot.x()),
         QString::number(spot.y()), "mousedown", "1"});
    // The pointer goes on until the move has begun, however late the window manager takes it.
    EXPECT_TRUE(WaitFor([&] {
        // Each try nudges the pointer 2 pixels right and 1 down, until the window's geometry
        // changes.
        run({"xdotool", "mousemove_relative", "2", "1"});
        return run({"xdotool", "getwindowgeometry", window}) != place;
    }));
    run({"xdotool", "mouseup", "1"});
    // A double click on the logo, with 80 ms between the two clicks.
    run({"xdotool", "mousemove", "--window", window, QString::number(logo.x()),
         QString::number(logo.y()), "click", "--repeat", "2", "--delay", "80", "1"});
    // The code's window, which has no title, as the program's second on the screen.
    EXPECT_TRUE(WaitFor([&] {
        // xdotool prints one id per line, so one newline in the trimmed output means two visible
        // windows.
        return run({"xdotool", "search", "--onlyvisible", "--pid", pid}).count('\n') == 1;
    }));
}

TEST_F(FormGeneralTest, MonitorStatusBarShowsEachDevicesTraffic) {
    StartStandIns();
    TFormGeneral& general = Start();
    windows_->monitor->show();
    OpenPortAndCheck(general);
    auto* charger = Find<QLabel>(*windows_->monitor, "labTraffic0");
    // The charger's label shows its name and five counters; the first counter must rise above zero
    // once the charger is polled.
    static const QRegularExpression figures(
        QStringLiteral("^Тарволен (\\d+)/\\d+ t\\d+ c\\d+ e\\d+$"));
    EXPECT_TRUE(WaitFor([&] {
        const QRegularExpressionMatch match = figures.match(charger->text());
        return match.hasMatch() && match.captured(1).toInt() > 0;
    })) << charger->text().toStdString();
    // The second label belongs to the inverter.
    EXPECT_TRUE(Find<QLabel>(*windows_->monitor, "labTraffic1")->text().startsWith("ТЛ-7150 "));
}

TEST_F(FormGeneralTest, ClosingWithThePortOpenAsksAndClosesThePortFirst) {
    StartStandIns();
    TFormGeneral& general = Start();
    // Catches the ended signal emitted when the main window finally closes.
    QSignalSpy ended(&general, &TFormGeneral::ended);
    OpenPortAndCheck(general);

    recorder_.answer = MessageAnswer::kNo;
    // Answering No keeps both the window and the port open, and close returns false.
    EXPECT_FALSE(general.close());
    EXPECT_EQ(recorder_.Count(kCloseQuestion), 1);
    // The question offers Yes and No.
    EXPECT_EQ(recorder_.messages.back().buttons, MessageButtons::kYesNo);
    EXPECT_TRUE(general.isVisible());
    EXPECT_NE(general.portState(), 0);

    // "Выход" asks the same question.
    recorder_.answer = MessageAnswer::kYes;
    Find<QAction>(general, "menuFileExit")->trigger();
    EXPECT_EQ(recorder_.Count(kCloseQuestion), 2);
    EXPECT_FALSE(general.isVisible());
    EXPECT_TRUE(Logged(general, QStringLiteral("Порт закрыт")));
    EXPECT_EQ(general.portState(), 0);
    // Closing with Yes closes and logs the port, emits ended once and empties the device models.
    EXPECT_EQ(ended.count(), 1);
    EXPECT_TRUE(general.devices().models.empty());
}

TEST_F(FormGeneralTest, ClosingWithThePortClosedAsksNothing) {
    TFormGeneral& general = Start();
    recorder_.messages.clear();
    // With the port closed, close succeeds at once.
    EXPECT_TRUE(general.close());
    EXPECT_TRUE(recorder_.messages.empty());
    EXPECT_TRUE(general.devices().models.empty());
}

TEST_F(FormGeneralTest, SettingsDialogResultTogglesDevicesMovesAddressesAndSaves) {
    WriteSettings(folder_, DefaultSettings());
    TFormGeneral& general = Start();

    // Apply: the charger's box clicked once, the inverter's twice, the charger's address up.
    WhenModal([](QWidget& dialog) {
        Find<QCheckBox>(dialog, "chbTarvolen")->click();
        Find<QCheckBox>(dialog, "chbDcacBox")->click();
        Find<QCheckBox>(dialog, "chbDcacBox")->click();
        Find<QToolButton>(*Find<QWidget>(dialog, "udTarvolenRs485Addr"), "up")->click();
        Find<QPushButton>(dialog, "btnApply")->click();
    });
    Find<QAction>(general, "menuSettings")->trigger();
    // The charger, clicked once, is now off, and its address went from 1 to 2; the inverter,
    // clicked twice, stays on.
    EXPECT_FALSE(IsEnabled(*general.devices().At(0)));
    EXPECT_EQ(general.devices().At(0)->address, 2);
    EXPECT_TRUE(IsEnabled(*general.devices().At(1)));
    EXPECT_FALSE(Find<QGroupBox>(general, "gbChrgNet")->isVisible());
    EXPECT_EQ(Find<QGroupBox>(general, "gbDcacBox")->y(), 8);
    EXPECT_EQ(DefaultSettings(), ReadFile(folder_.filePath("SettingsGeneral.ini").toStdString()))
        << "Apply must not write the file";

    // Cancel changes nothing.
    WhenModal([](QWidget& dialog) {
        Find<QCheckBox>(dialog, "chbTarvolen")->click();
        Find<QPushButton>(dialog, "btnCancel")->click();
    });
    Find<QAction>(general, "menuSettings")->trigger();
    EXPECT_FALSE(IsEnabled(*general.devices().At(0)));

    // Apply and save: the charger back on, and the file records it and the new address.
    WhenModal([](QWidget& dialog) {
        // Save applies the toggle and writes the file, which the restart below reads back.
        Find<QCheckBox>(dialog, "chbTarvolen")->click();
        Find<QPushButton>(dialog, "btnSave")->click();
    });
    Find<QAction>(general, "menuSettings")->trigger();
    EXPECT_TRUE(IsEnabled(*general.devices().At(0)));
    EXPECT_TRUE(Find<QGroupBox>(general, "gbChrgNet")->isVisible());
    EXPECT_TRUE(recorder_.messages.empty());

    // A restart reads back what was saved.
    windows_.reset();
    TFormGeneral& restarted = Start();
    EXPECT_TRUE(IsEnabled(*restarted.devices().At(0)));
    EXPECT_EQ(restarted.devices().At(0)->address, 2);
    // The inverter keeps its address of 3 from the file.
    EXPECT_EQ(restarted.devices().At(1)->address, 3);
    EXPECT_TRUE(recorder_.messages.empty());
}

TEST_F(FormGeneralTest, FrameEndByLengthIsKeptInItsOwnFileAndEndsRepliesWithoutSilence) {
    // The rest time in the file is set to 10000.
    const std::string settings =
        Replace(DefaultSettings(), "TimeRest                                =20000",
                "TimeRest                                =10000");
    WriteSettings(folder_, settings);
    StartStandIns();
    TFormGeneral& general = Start();

    // By silence every request waits a frame gap after the last reply.
    OpenPortAndCheck(general);
    // Under silence, none of 30 request gaps is under 32 ms.
    EXPECT_EQ(GapsUnderSilence(*bus_, 30), 0);
    // The port is closed first, because the link settings are locked while it is open.
    Find<QPushButton>(general, "btnActionPort")->click();
    ASSERT_TRUE(WaitFor([&] { return general.portState() == 0; }));

    WhenModal([](QWidget& dialog) {
        Find<QCheckBox>(dialog, "chbFrameEndByLength")->click();
        Find<QPushButton>(dialog, "btnApply")->click();
    });
    Find<QAction>(general, "menuSettings")->trigger();
    const QSettings saved(folder_.filePath("veltrona.ini"), QSettings::IniFormat);
    // Apply writes the link choice to veltrona.ini at once and leaves SettingsGeneral.ini
    // untouched.
    EXPECT_TRUE(saved.value("Link/FrameEndByLength").toBool());
    EXPECT_EQ(ReadFile(folder_.filePath("veltrona.ini").toStdString()),
              "[Link]\nAdapterEcho=false\nFrameEndByLength=true\n");
    EXPECT_EQ(ReadFile(folder_.filePath("SettingsGeneral.ini").toStdString()), settings);

    // Under silence no request can follow the one before within a frame gap, however idle the
    // machine; by length one that does proves the reply ended on its length. A busy machine
    // stretches gaps, so one such gap is asked for, not most.
    OpenPortAndCheck(general);
    EXPECT_GT(GapsUnderSilence(*bus_, 60), 0);

    // A restart shows the choice.
    windows_.reset();
    TFormGeneral& restarted = Start();
    WhenModal([](QWidget& dialog) { Find<QPushButton>(dialog, "btnCancel")->click(); });
    Find<QAction>(restarted, "menuSettings")->trigger();
    // The checkbox is read from the dialog after Cancel, so it shows the value loaded at start.
    EXPECT_TRUE(Find<QCheckBox>(*windows_->settings, "chbFrameEndByLength")->isChecked());
}

// The echoing adapter's replies only come through with the echo box ticked.
TEST_F(FormGeneralTest, NetworkEndpointOpensWithoutASpeedAndPollsThroughAPlainOrEchoingAdapter) {
    WriteSettings(folder_, DefaultSettings());
    StartStandIns();
    TFormGeneral& general = Start();
    QStringList endpoints;
    // Each pass relays TCP to the bus; the second pass goes through a relay that echoes.
    for (const bool echo : {false, true}) {
        const TcpRelay relay(bus_->ClientPath(), echo);
        WhenModal([echo](QWidget& dialog) {
            // The echo box is set to match the relay before the endpoint is chosen.
            Find<QCheckBox>(dialog, "chkAdapterEcho")->setChecked(echo);
            Find<QPushButton>(dialog, "btnApply")->click();
        });
        Find<QAction>(general, "menuSettings")->trigger();
        ChooseEndpoint(general, relay.port());
        // Prepended so that endpoints[0] is the latest, matching the file's newest-first
        // Endpoint1.
        endpoints.prepend(QStringLiteral("tcp://127.0.0.1:%1").arg(relay.port()));
        // Speed index 0 means no speed, yet a network endpoint still opens.
        Find<QComboBox>(general, "cbBaudratePort")->setCurrentIndex(0);
        auto* voltage = Find<QLineEdit>(general, "eChrgNetValueVoltageBatt");
        voltage->clear();
        Find<QPushButton>(general, "btnActionPort")->click();
        ASSERT_TRUE(WaitFor([&] { return general.portState() != 0; }));
        EXPECT_TRUE(Logged(general, QStringLiteral("Порт открыт  ") + endpoints[0]));
        EXPECT_TRUE(WaitFor([&] { return !voltage->text().isEmpty(); })) << echo;
        Find<QPushButton>(general, "btnActionPort")->click();
        ASSERT_TRUE(WaitFor([&] { return general.portState() == 0; }));
        // After closing, the port settings still hold port 1, so the endpoint never replaced them.
        ASSERT_EQ(general.portSettings().Port, 1);
    }
    // The file lists the link keys, then both endpoints, newest first.
    EXPECT_EQ(ReadFile(folder_.filePath("veltrona.ini").toStdString()),
              "[Link]\nAdapterEcho=true\nFrameEndByLength=false\n\n[Network]\nEndpoint1=" +
                  endpoints.join("\nEndpoint2=").toStdString() + "\n");

    // Saved again as it was: the network line never reached the port settings.
    WhenModal([](QWidget& dialog) {
        // The two clicks cancel out, so Save writes the settings as they were.
        Find<QCheckBox>(dialog, "chbTarvolen")->click();
        Find<QCheckBox>(dialog, "chbTarvolen")->click();
        Find<QPushButton>(dialog, "btnSave")->click();
    });
    Find<QAction>(general, "menuSettings")->trigger();
    EXPECT_EQ(ReadFile(folder_.filePath("SettingsGeneral.ini").toStdString()), DefaultSettings());
    EXPECT_TRUE(recorder_.messages.empty());
}

TEST_F(FormGeneralTest, NetworkDialogOffersTheLastFiveEndpointsNewestFirst) {
    StartStandIns();
    TFormGeneral& general = Start();
    // The mode follows the port's parity: odd ports use Modbus TCP and even ports RTU over TCP.
    // Choosing 503 again moves it up to second place, and 501, now sixth, drops off.
    for (const int port : {501, 502, 503, 504, 505, 503, 506})
        ChooseEndpoint(general, port, port % 2);
    const QStringList newest{"tcp://127.0.0.1:506", "modbus-tcp://127.0.0.1:503",
                             "modbus-tcp://127.0.0.1:505", "tcp://127.0.0.1:504",
                             "tcp://127.0.0.1:502"};

    // Two link keys and five endpoints.
    EXPECT_EQ(QSettings(folder_.filePath("veltrona.ini"), QSettings::IniFormat).allKeys().size(),
              7);
    // veltrona.ini keeps them for the next start; a cancel goes back to the port chosen before.
    windows_.reset();
    TFormGeneral& restarted = Start();
    // A COM port is chosen first, so the cancel has a port to return to.
    ChooseStandInPort(restarted);
    QStringList offered;
    WhenModal([&](QWidget& dialog) {
        auto* recent = Find<QComboBox>(dialog, "cbNetworkRecent");
        for (int i = 0; i < recent->count(); ++i)
            offered << recent->itemText(i);
        Find<QPushButton>(dialog, "btnCancel")->click();
    });
    auto* ports = Find<QComboBox>(restarted, "cbNamePort");
    ports->setCurrentIndex(ports->count() - 1);
    // This reopens the network dialog, whose handler above lists the saved endpoints and cancels,
    // which restores the COM port.
    emit ports->activated(ports->count() - 1);
    EXPECT_EQ(offered.join(QLatin1Char(' ')), newest.join(QLatin1Char(' ')));
    EXPECT_TRUE(ports->currentText().startsWith(QStringLiteral("COM%1 ").arg(kStandInCom)));
    // An endpoint too long for the box shows both its ends, and whole as its tip.
    ChooseEndpoint(restarted, 24701, 1);
    EXPECT_EQ(ports->toolTip(), "modbus-tcp://127.0.0.1:24701");
    EXPECT_EQ(ports->itemData(ports->currentIndex(), Qt::ToolTipRole).toString(), ports->toolTip());
    const QString shown = static_cast<PortList*>(ports)->shownText();
    EXPECT_TRUE(shown.startsWith("modbus") && shown.contains(u'…') && shown.endsWith(":24701"));
}

// The stand-ins answer only at 38400: the port then opens at the speed of the find taken.
TEST_F(FormGeneralTest, DeviceScanRefusesAnOpenPortAndTakesAFindIntoTheSettings) {
    const std::string settings =
        Replace(DefaultSettings(), "TARVOLEN                                =YES //",
                "TARVOLEN                                =NO  //");
    WriteSettings(folder_, settings);
    // The devices answer only at 38400, with the charger moved to address 9 and switched off in
    // the file.
    veltrona::StartStandIns(folder_, bus_, 38400);
    bus_->Command("charger-address 9");
    TFormGeneral& general = Start();
    ChooseStandInPort(general);
    // The three finds at 38400 come in address order, followed by the taken line. The file then
    // gets the charger switched on, the speed 38400 and address 9.
    EXPECT_EQ(Scan(general, true, 38400),
              "38400 3 ТЛ-7150 38400 4 СКУ 38400 9 Тарволен "
              "В настройки взято: скорость 38400 бод; Тарволен — адрес 9");
    std::string taken = Replace(settings, "TARVOLEN                                =NO  //",
                                "TARVOLEN                                =YES //");
    taken = Replace(taken, "=115200\r\nDataBits", "=38400\r\nDataBits");
    taken = Replace(taken, "TARVOLEN_Settings\r\nAddress                                 =1",
                    "TARVOLEN_Settings\r\nAddress                                 =9");
    EXPECT_EQ(ReadFile(folder_.filePath("SettingsGeneral.ini").toStdString()), taken);
    // The port opens at the speed taken from the scan, and the charger answers at its new address.
    Find<QPushButton>(general, "btnActionPort")->click();
    ASSERT_TRUE(WaitFor([&] { return general.portState() != 0; }));
    EXPECT_EQ(general.portSettings().Baudrate, 38400);
    auto* voltage = Find<QLineEdit>(general, "eChrgNetValueVoltageBatt");
    EXPECT_TRUE(WaitFor([&] { return !voltage->text().isEmpty(); }));
    // Choosing the port again keeps the speed.
    ChooseStandInPort(general);

    // While the port is open the scan refuses to start.
    EXPECT_EQ(Scan(general, false), "");
    // The refusal is a single message, and the scan returns no finds.
    EXPECT_EQ(recorder_.Count(
                  QStringLiteral("Поиск устройств невозможен при открытом порте. Закройте порт.")),
              1);
}

}  // namespace
}  // namespace veltrona
