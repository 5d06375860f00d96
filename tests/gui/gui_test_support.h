#pragma once

// What the GUI tests share: widgets by object name, waits against a deadline, recorded message
// boxes, the settings file and the device stand-ins.

#include <gtest/gtest.h>

#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/form_general.h"
#include "sim/sim_bus.h"
#include "ui/file_dialog.h"
#include "ui/message_box.h"

class QWidget;

namespace veltrona {

// How long a test waits for the program before it fails. A wait ends as soon as its condition
// holds, so this costs nothing on a fast machine, while a busy one may run the polling cycle
// several times slower than usual.
inline constexpr int kDeadlineMs = 60000;
// The COM number the stand-ins' port is listed as.
inline constexpr int kStandInCom = 7;
// The stand-in BMS answers apart from the inverter, whose default address the BMS shares.
inline constexpr std::uint8_t kStandInBmsAddress = 4;

// The child of that object name; a missing one fails the test.
template <typename T>
T* Find(QObject& root, const char* name) {
    T* found = root.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Keeps the event loop running, as the program's own does, until done() or the deadline; unlike
// QTest::qWaitFor it never sleeps between passes, so the worker's posted calls run at once.
bool WaitFor(const std::function<bool()>& done, int deadlineMs = kDeadlineMs);

// Answers the next modal dialog once it runs.
void WhenModal(std::function<void(QWidget&)> act);

struct Message {
    QString text;
    QString caption;
    MessageButtons buttons;
};

// Records every message box while it lives, so none blocks, and answers questions with `answer`.
class MessageRecorder {
  public:
    explicit MessageRecorder(MessageAnswer answer);
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    int Count(const QString& text) const;
    // Whether any message was a yes/no question.
    bool Asked() const;

    std::vector<Message> messages;
    MessageAnswer answer;
};

// Answers every file dialog while it lives with `choice` (nullopt: cancelled) and records
// where each one started.
class FileDialogAnswer {
  public:
    explicit FileDialogAnswer(std::optional<std::filesystem::path> choice);
    ~FileDialogAnswer();
    FileDialogAnswer(const FileDialogAnswer&) = delete;
    FileDialogAnswer& operator=(const FileDialogAnswer&) = delete;

    std::optional<std::filesystem::path> choice;
    std::vector<std::filesystem::path> folders;
};

// Where every file dialog starts until a file of its kind is chosen.
std::filesystem::path HomeFolder();
std::string ReadFile(const std::filesystem::path& path);
// The default settings file, byte for byte.
std::string DefaultSettings();
// `text` with its first `from` replaced; a missing one fails the test.
std::string Replace(std::string text, const std::string& from, const std::string& to);
// The default settings with the charger alone on the bus and a short TimeRest. TimeWait stays
// at its longest: a busy machine can hold a reply up for a second, and every reply that comes
// too late starts the device's turn over, so that with a shorter one a loaded machine never
// gets to the last blocks (and a written link set may go to the old address again).
std::string ChargerAloneSettings();
// The same with the inverter alone on the bus, or the BMS alone at kStandInBmsAddress.
std::string InverterAloneSettings();
std::string BmsAloneSettings();
// `settings` with TimeWait at 500 ms, for a test that waits out silent requests (each costs
// two waits) and is not about a late reply.
std::string ShortWait(const std::string& settings);
// Writes `text` as the settings file of the program started from `folder`.
void WriteSettings(const QTemporaryDir& folder, const std::string& text);

// The program started from a temporary folder beside the stand-ins: the fixture of the tests
// that run against them. TearDown also puts the default locale back.
class StandInTest : public ::testing::Test {
  protected:
    // Writes `settings`, starts the stand-ins and the program with its main window shown.
    void StartProgram(const std::string& settings);
    void TearDown() override;
    TFormGeneral& General() { return *windows_->general; }
    // The heads of the requests framed after the first `since`: what the worker did, seen
    // from the stand-ins, since the models are its own while it runs.
    std::vector<sim::RequestHead> RequestsSince(std::size_t since) const;

    QTemporaryDir folder_;
    std::unique_ptr<sim::SimBus> bus_;
    std::unique_ptr<ApplicationWindows> windows_;
};

// A transparent converter on a loopback port before a serial line, for one client; an echoing
// one sends the client's bytes back first, as some adapters do.
class TcpRelay {
  public:
    TcpRelay(const std::string& line_path, bool echo);
    ~TcpRelay();
    int port() const { return port_; }

  private:
    void Run();
    int listener_ = -1;
    int line_ = -1;
    int port_ = 0;
    bool echo_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Starts the stand-ins on kStandInCom, their port link in `folder`, answering at `only_baud` only.
void StartStandIns(const QTemporaryDir& folder, std::unique_ptr<sim::SimBus>& bus,
                   std::optional<std::uint32_t> only_baud = std::nullopt);
// Chooses the stand-ins' port as a user would; the speed follows the port settings.
void ChooseStandInPort(TFormGeneral& general);
// Chooses the stand-ins' port and opens it.
void OpenStandInPort(TFormGeneral& general);

}  // namespace veltrona
