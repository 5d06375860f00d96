/*
 * Helpers for GUI tests that drive the application against a simulated device bus. They wait on
 * the Qt event loop, answer modal dialogs, and record message boxes and file dialogs through
 * global hooks. They build settings files from a golden default by text replacement, start the bus
 * and the windows, and read the bus request log. A thread relays bytes between a line device and a
 * loopback TCP client. StandInTest::StartProgram writes settings, starts the bus, then builds the
 * windows, and TearDown undoes this in reverse.
 */
#include "tests/gui/gui_test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <utility>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/running_program.h"
#include "shell/form_general.h"
#include "sim/sim_bus.h"

namespace veltrona {

// Returns at once if the condition already holds. Otherwise it runs a nested event loop so the GUI
// keeps working, checking every millisecond until the condition holds or the deadline quits the
// loop. The final result is a fresh check, so a condition met just at the deadline still counts.
bool WaitFor(const std::function<bool()>& done, int deadlineMs) {
    if (done()) return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    QTimer::singleShot(deadlineMs, &loop, &QEventLoop::quit);
    poll.start(1);
    loop.exec();
    return done();
}

// The action is queued for the next turn of the event loop, so this must be called before the step
// that opens the modal dialog; that dialog's own exec then runs it. A missing dialog fails the
// test and skips the action.
void WhenModal(std::function<void(QWidget&)> act) {
    QTimer::singleShot(0, [act = std::move(act)] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        act(*dialog);
    });
}

MessageRecorder::MessageRecorder(MessageAnswer answer) : answer(answer) {
    SetMessageHook([this](const QString& text, const QString& caption, MessageButtons b) {
        messages.push_back({text, caption, b});
        // Messages offering only OK are answered OK; every other kind gets the answer given to the
        // constructor.
        return b == MessageButtons::kOk ? MessageAnswer::kOk : this->answer;
    });
}

// Clearing the hook on destruction means a dialog shown after the recorder is gone no longer
// writes into its freed list.
MessageRecorder::~MessageRecorder() {
    SetMessageHook(nullptr);
}

int MessageRecorder::Count(const QString& text) const {
    return static_cast<int>(std::count_if(messages.begin(), messages.end(),
                                          [&](const Message& m) { return m.text == text; }));
}

// True when any recorded message offered buttons beyond a single OK.
bool MessageRecorder::Asked() const {
    return std::any_of(messages.begin(), messages.end(),
                       [](const Message& m) { return m.buttons != MessageButtons::kOk; });
}

FileDialogAnswer::FileDialogAnswer(std::optional<std::filesystem::path> choice)
    : choice(std::move(choice)) {
    // Every folder the dialog would open in is recorded, and each call returns the same stored
    // choice.
    SetFileDialogHook([this](FileDialogKind, const std::filesystem::path& folder, const QString&) {
        folders.push_back(folder);
        return this->choice;
    });
}

FileDialogAnswer::~FileDialogAnswer() {
    SetFileDialogHook(nullptr);
}

std::filesystem::path HomeFolder() {
    return QDir::homePath().toStdString();
}

// Read in binary so CRLF line endings survive; a file that cannot be opened gives an empty string.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string DefaultSettings() {
    // Not from __FILE__: a compiler cache may leave it relative to the build folder, and CTest
    // starts the programs from another one.
    return ReadFile(std::filesystem::path(BesideRunningProgram(VELTRONA_TESTS_DIR)) / "files" /
                    "golden" / "SettingsGeneral_default.ini");
}

// Only the first match is replaced. A missing match adds a non-fatal failure naming the searched
// text and returns the text unchanged, so "a=1 a=1" with from "a=1" becomes "a=2 a=1".
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// TL_7150 and BMS are switched off and TARVOLEN stays on. The first value ending a line as =20000
// becomes =2000.
std::string ChargerAloneSettings() {
    std::string text = DefaultSettings();
    text = Replace(text, "TL_7150                                 =YES //",
                   "TL_7150                                 =NO  //");
    text = Replace(text, "BMS                                     =YES //",
                   "BMS                                     =NO  //");
    return Replace(text, "=20000\r\n", "=2000\r\n");
}

// Starts from the charger-only text and swaps which unit is on: TARVOLEN off, TL_7150 back on, BMS
// still off.
std::string InverterAloneSettings() {
    std::string text = ChargerAloneSettings();
    text = Replace(text, "TARVOLEN                                =YES //",
                   "TARVOLEN                                =NO  //");
    return Replace(text, "TL_7150                                 =NO  //",
                   "TL_7150                                 =YES //");
}

std::string BmsAloneSettings() {
    std::string text = ChargerAloneSettings();
    text = Replace(text, "TARVOLEN                                =YES //",
                   "TARVOLEN                                =NO  //");
    text = Replace(text, "BMS                                     =NO  //",
                   "BMS                                     =YES //");
    const std::string bms = "BMS_Settings\r\nAddress                                 =";
    return Replace(text, bms + "3", bms + std::to_string(kStandInBmsAddress));
}

// Only the first line ending in =1600000 is changed.
std::string ShortWait(const std::string& settings) {
    return Replace(settings, "=1600000\r\n", "=500000\r\n");
}

void WriteSettings(const QTemporaryDir& folder, const std::string& text) {
    std::ofstream(folder.filePath("SettingsGeneral.ini").toStdString(), std::ios::binary) << text;
}

// The settings must be on disk before the windows read the folder. If the bus fails to start, the
// fatal assertion returns before any window exists.
void StandInTest::StartProgram(const std::string& settings) {
    WriteSettings(folder_, settings);
    ASSERT_NO_FATAL_FAILURE(StartStandIns(folder_, bus_));
    windows_ = std::make_unique<ApplicationWindows>(folder_.path().toStdString());
    windows_->general->show();
}

std::vector<sim::RequestHead> StandInTest::RequestsSince(std::size_t since) const {
    for (;;) {
        // The count read on both sides of the log, so that it numbers the heads taken.
        const std::size_t count = bus_->RequestCount();
        std::vector<sim::RequestHead> heads = bus_->RequestHeads();
        if (bus_->RequestCount() != count) continue;
        // The log keeps only recent heads, so this is the overall number of the oldest one kept.
        // For example, count 10 with 4 heads gives first 6, and since 8 drops 2 heads, returning
        // requests 8 and 9.
        const std::size_t first = count - heads.size();
        EXPECT_GE(since, first) << "the log no longer holds them";
        heads.erase(heads.begin(),
                    heads.begin() + static_cast<std::ptrdiff_t>(
                                        std::min(heads.size(), since > first ? since - first : 0)));
        return heads;
    }
}

// Windows go before the bus stops so they never talk to a stopped bus. The locale is reset so one
// test's change does not reach the next.
void StandInTest::TearDown() {
    windows_.reset();
    if (bus_) bus_->Stop();
    QLocale::setDefault(QLocale::c());
}

TcpRelay::TcpRelay(const std::string& line_path, bool echo) : echo_(echo) {
    line_ = ::open(line_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    EXPECT_GE(line_, 0) << line_path;
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port is left at zero so the system picks a free one, which getsockname then reads back
    // into port_.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), length), 0);
    EXPECT_EQ(::listen(listener_, 1), 0);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // The thread starts last so Run only sees descriptors already set up.
    thread_ = std::thread([this] { Run(); });
}

// Run checks stop_ after each poll of at most 20 ms, so the join waits about one round.
TcpRelay::~TcpRelay() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
    ::close(line_);
}

void TcpRelay::Run() {
    int client = -1;  // poll passes over it until the worker connects
    std::uint8_t buffer[512];
    while (!stop_) {
        // A negative client descriptor is ignored by poll, so only the listener and line are
        // watched until a client connects.
        pollfd fds[3] = {{listener_, POLLIN, 0}, {line_, POLLIN, 0}, {client, POLLIN, 0}};
        if (::poll(fds, 3, 20) <= 0) continue;
        if (fds[0].revents != 0) client = ::accept(listener_, nullptr, nullptr);
        const ssize_t back = fds[1].revents != 0 ? ::read(line_, buffer, sizeof(buffer)) : 0;
        if (back > 0) ::send(client, buffer, std::size_t(back), MSG_NOSIGNAL);
        // Defaults to -1 when the client has nothing, so a zero result means only that the client
        // closed.
        const ssize_t got = fds[2].revents != 0 ? ::read(client, buffer, sizeof(buffer)) : -1;
        if (got > 0 && echo_) ::send(client, buffer, std::size_t(got), MSG_NOSIGNAL);
        EXPECT_TRUE(got <= 0 || ::write(line_, buffer, std::size_t(got)) == got);
        if (got == 0) ::close(std::exchange(client, -1));
    }
    ::close(client);
}

void StartStandIns(const QTemporaryDir& folder, std::unique_ptr<sim::SimBus>& bus,
                   std::optional<std::uint32_t> only_baud) {
    sim::SimOptions options;
    options.folder = folder.path().toStdString();
    options.com = kStandInCom;
    options.baud = only_baud.value_or(options.baud);
    options.switches.strict_baud = only_baud.has_value();
    options.addresses[static_cast<std::size_t>(sim::DeviceId::kBms)] = kStandInBmsAddress;
    bus = std::make_unique<sim::SimBus>(options);
    // Any non-empty text returned by Start fails the test and is shown.
    ASSERT_EQ(bus->Start(), "");
}

void ChooseStandInPort(TFormGeneral& general) {
    auto* ports = Find<QComboBox>(general, "cbNamePort");
    const int index =
        ports->findText(QStringLiteral("COM%1 ").arg(kStandInCom), Qt::MatchStartsWith);
    ASSERT_GT(index, 0);
    ports->setCurrentIndex(index);
    // setCurrentIndex alone does not emit activated, which Qt sends only for user choices, so the
    // signal is emitted by hand to run the form's handler.
    emit ports->activated(index);
    ASSERT_EQ(Find<QComboBox>(general, "cbBaudratePort")->currentText().toInt(),
              general.portSettings().Baudrate);
}

void OpenStandInPort(TFormGeneral& general) {
    ASSERT_NO_FATAL_FAILURE(ChooseStandInPort(general));
    Find<QPushButton>(general, "btnActionPort")->click();
    // Waits until bit 0x02 of the port state is set after the click.
    ASSERT_TRUE(WaitFor([&] { return (general.portState() & 0x02) != 0; }));
}

}  // namespace veltrona
