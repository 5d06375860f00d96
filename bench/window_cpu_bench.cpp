// Prints the monitor's CPU share (CPU time over wall time, of the whole process and of the
// interface thread) while it polls the three stand-ins at 115200 baud with the default
// TimeRest, its windows offscreen, in extended mode:
//  - the main window alone;
//  - every window shown (the port monitor's display off), the charger's and the inverter's
//    chart pages open;
//  - the port monitor shown and displaying traffic, its log full, frames ended by silence;
//  - the same with frames ended by length ("Конец кадра по длине");
//  - the main window alone again after both charts were shown and closed.
// The stand-ins run as their own process, so the process figure is the monitor's alone.
// Figures from one run (default 10 s a phase, or the seconds given); nothing is asserted.

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/running_program.h"
#include "boot/boot_loader_window.h"
#include "devices/bms/bms_map.h"
#include "devices/bms/bms_view.h"
#include "devices/bms/bms_window.h"
#include "devices/bus_devices.h"
#include "devices/charger/charger_window.h"
#include "devices/inverter/inverter_window.h"
#include "files/program_settings.h"
#include "shell/empty_forms.h"
#include "shell/form_general.h"
#include "shell/form_monitor_port.h"
#include "shell/form_password.h"
#include "shell/preferences.h"
#include "stats/device_chart.h"
#include "stats/stat_window.h"
#include "ui/message_box.h"

namespace {

using namespace veltrona;
namespace fs = std::filesystem;

constexpr int kCom = 9;
constexpr int kBmsAddress = 4;

double CpuSeconds(clockid_t clock) {
    timespec cpu{};
    clock_gettime(clock, &cpu);
    return static_cast<double>(cpu.tv_sec) + static_cast<double>(cpu.tv_nsec) / 1e9;
}

void RunEventsFor(double seconds) {
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

bool RunEventsUntil(const std::function<bool()>& done, double seconds) {
    for (double waited = 0; waited < seconds && !done(); waited += 0.1)
        RunEventsFor(0.1);
    return done();
}

template <typename T>
T* Child(QObject& owner, const char* name) {
    T* child = owner.findChild<T*>(QString::fromLatin1(name));
    if (child == nullptr) {
        std::fprintf(stderr, "window_cpu_bench: no %s\n", name);
        std::exit(1);
    }
    return child;
}

pid_t standIns = 0;

// Also on an early exit, so that no stand-in outlives the bench.
void StopStandIns() {
    if (standIns <= 0) return;
    kill(standIns, SIGTERM);
    waitpid(standIns, nullptr, 0);
    standIns = 0;
}

void StartStandIns(const fs::path& folder) {
    const std::vector<std::string> args = {BesideRunningProgram(VELTRONA_SIM_PROGRAM),
                                           "--folder",
                                           folder.string(),
                                           "--com",
                                           std::to_string(kCom),
                                           "--bms-address",
                                           std::to_string(kBmsAddress)};
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        // The stand-ins read line commands from their standard input: give them none.
        std::freopen("/dev/null", "r", stdin);
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    standIns = pid;
    std::atexit(StopStandIns);
}

// As scripts/demo-settings.sh leaves the settings file: the BMS apart from the inverter.
void WriteSettings(const fs::path& folder) {
    ProgramSettings settings;
    settings.devices[kBmsIndex].address = kBmsAddress;
    const MessageSink report = [](std::string_view text, std::string_view, MessageButtons) {
        std::fprintf(stderr, "window_cpu_bench: %.*s\n", static_cast<int>(text.size()),
                     text.data());
        return MessageAnswer::kOk;
    };
    if (!SaveProgramSettings(folder, settings, report)) std::exit(1);
}

void EnterExtendedMode(TFormGeneral& general, QWidget& password) {
    QTimer::singleShot(0, [&password] {
        Child<QLineEdit>(password, "ePassword")->setText(QStringLiteral("4071926385062719438"));
        Child<QPushButton>(password, "btnOk")->click();
    });
    QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(4, 4), QPointF(4, 4), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Child<QWidget>(general, "imgMyLogo"), &click);
    if (!general.extendedMode()) {
        std::fprintf(stderr, "window_cpu_bench: extended mode refused\n");
        std::exit(1);
    }
}

bool PortOpen(const TFormGeneral& general) {
    return (general.portState() & TFormGeneral::kPortOpenBit) != 0;
}

// Opens the port to the stand-ins, then waits until the BMS's journal, read once at the start,
// is in and the charts take points again: what is measured is the steady polling.
void OpenPort(TFormGeneral& general, const DeviceChart& chart) {
    auto* ports = Child<QComboBox>(general, "cbNamePort");
    const int index = ports->findText(QStringLiteral("COM%1 ").arg(kCom), Qt::MatchStartsWith);
    if (index <= 0) {
        std::fprintf(stderr, "window_cpu_bench: the stand-ins' port is not listed\n");
        std::exit(1);
    }
    ports->setCurrentIndex(index);
    emit ports->activated(index);
    Child<QPushButton>(general, "btnActionPort")->click();
    const BmsView& bms = general.bmsView();
    const std::size_t before = chart.store(0).size();
    constexpr int kFreshPoints = 3;
    const auto settled = [&] {
        return PortOpen(general) && bms.journal_records >= kBmsJournalRecords &&
               chart.store(0).size() >= before + kFreshPoints;
    };
    // The journal takes a few minutes, a part each turn: the wait lasts while it goes on.
    constexpr double kStallSeconds = 60;
    for (std::size_t records = bms.journal_records; !settled();) {
        const bool moved = RunEventsUntil(
            [&] { return settled() || bms.journal_records != records; }, kStallSeconds);
        if (!moved) {
            std::fprintf(stderr, "window_cpu_bench: the polling does not settle\n");
            std::exit(1);
        }
        records = bms.journal_records;
    }
}

void ClosePort(TFormGeneral& general) {
    Child<QPushButton>(general, "btnActionPort")->click();
    RunEventsUntil([&] { return !PortOpen(general); }, 10);
}

// "Конец кадра по длине" through the settings dialog, with the port closed as it demands.
void SetFrameEndByLength(TFormGeneral& general, bool on) {
    QTimer::singleShot(0, [on] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog == nullptr) return;
        Child<QCheckBox>(*dialog, "chbFrameEndByLength")->setChecked(on);
        Child<QPushButton>(*dialog, "btnApply")->click();
    });
    Child<QAction>(general, "menuSettings")->trigger();
}

void UseFrameEndByLength(TFormGeneral& general, const fs::path& folder, bool on) {
    ClosePort(general);
    SetFrameEndByLength(general, on);
    if (LoadPreferences(folder).frame_end_by_length != on) {
        std::fprintf(stderr, "window_cpu_bench: the frame end is not switched\n");
        std::exit(1);
    }
}

void ShowChartPage(QWidget& window) {
    window.show();
    Child<QAction>(window, "tbtnDeviceStat")->trigger();
}

struct Share {
    double process = 0;
    double interface = 0;
};

Share Measure(double seconds) {
    RunEventsFor(1);  // what showing or hiding set off is done
    const auto wall_from = std::chrono::steady_clock::now();
    const double process_from = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double interface_from = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    RunEventsFor(seconds);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_from).count();
    return {100.0 * (CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process_from) / wall,
            100.0 * (CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - interface_from) / wall};
}

enum Phase { kMainAlone, kEveryWindow, kMonitorSilence, kMonitorLength, kChartsClosed, kPhases };

constexpr const char* kPhaseNames[kPhases] = {
    "main window alone",
    "every window, two charts open",
    "port monitor on, frame end by silence",
    "port monitor on, frame end by length",
    "main window, two charts shown and closed",
};

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetMessageHook([](const QString& text, const QString&, MessageButtons) {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        return MessageAnswer::kNo;
    });

    const fs::path folder =
        fs::temp_directory_path() / ("window_cpu_bench-" + std::to_string(getpid()));
    fs::create_directories(folder);
    WriteSettings(folder);
    StartStandIns(folder);
    const fs::path link = folder / "ports" / ("COM" + std::to_string(kCom));
    for (int i = 0; i < 500 && !fs::exists(link); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    std::array<Share, kPhases> shares{};
    {
        ApplicationWindows windows(folder);
        TFormGeneral& general = *windows.general;
        TFormMonitorPort& monitor = *windows.monitor;
        const DeviceChart& chargerChart = windows.chrgNet->chart();
        general.show();
        EnterExtendedMode(general, *windows.password);
        OpenPort(general, chargerChart);

        monitor.show();
        Child<QPushButton>(monitor, "btnEnableReceiverPort")->click();
        // A log in use is full: every new line then also drops an old one.
        const QTextDocument& log = *Child<QPlainTextEdit>(monitor, "reMonitorPort")->document();
        RunEventsUntil([&] { return log.blockCount() >= TFormMonitorPort::kMaxLines; }, 600);
        shares[kMonitorSilence] = Measure(seconds);
        UseFrameEndByLength(general, folder, true);
        OpenPort(general, chargerChart);
        shares[kMonitorLength] = Measure(seconds);
        Child<QPushButton>(monitor, "btnDisableReceiverPort")->click();
        monitor.hide();
        UseFrameEndByLength(general, folder, false);
        OpenPort(general, chargerChart);
        shares[kMainAlone] = Measure(seconds);

        // The port monitor among them, its display off.
        const std::vector<QWidget*> others = {&monitor,
                                              windows.chrgSun.get(),
                                              windows.sku.get(),
                                              windows.stat.get(),
                                              windows.bootLoader.get(),
                                              windows.chrgNet.get(),
                                              windows.dcacBox.get()};
        for (QWidget* window : others)
            window->show();
        ShowChartPage(*windows.chrgNet);
        ShowChartPage(*windows.dcacBox);
        shares[kEveryWindow] = Measure(seconds);
        for (QWidget* window : others)
            window->close();
        shares[kChartsClosed] = Measure(seconds);
        ClosePort(general);
    }
    StopStandIns();
    fs::remove_all(folder);

    std::printf(
        "three stand-ins, 115200 baud, TimeRest %d ms, %.1f s a phase, CPU share of a "
        "core:\n",
        PortSettings{}.TimeRest / 1000, seconds);
    for (int phase = 0; phase < kPhases; ++phase) {
        std::printf("%-42s process %6.2f %%  interface thread %6.2f %%\n", kPhaseNames[phase],
                    shares[phase].process, shares[phase].interface);
    }
    return 0;
}
