/*
 * Tests the boot loader window against a simulated inverter on a real port worker. LoaderClient
 * sits between the worker and the window. It records every frame sent to the inverter and passes
 * its loader reports to the window. It also counts steps and selections, so tests can wait until
 * the loader has acted. The fixture wires the worker, the inbox, the client and the window. Each
 * test opens the port, selects a device and chooses a file, then clicks steps. It checks the
 * frames sent, the buttons enabled, the messages shown and when polling resumes.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <fstream>

#include "boot/boot_loader_window.h"
#include "devices/bus_devices.h"
#include "link/port_worker.h"
#include "shell/qt_worker_host.h"
#include "tests/gui/gui_test_support.h"
#include "ui/link_texts.h"

namespace veltrona {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Order matches the bool vectors passed to StepsEnabled in the tests.
constexpr const char* kSteps[] = {"btnDeviceOpen", "btnDeviceClose",  "btnCpuInfo",
                                  "btnEraseFlash", "btnProgramFlash", "btnAutoProgramFlash"};

// The dispatcher's part for the window: every loader report of the inverter is handed on;
// the inverter's requests are kept.
struct LoaderClient final : LinkClient {
    TFormBootLoader* window = nullptr;
    LinkInbox* inbox = nullptr;
    std::vector<Bytes> sent;
    // The frame bytes are copied, so they stay after the slot is reused.
    void OnSent(std::size_t device, const FrameSlot& frame) override {
        if (device == kInverterIndex) sent.emplace_back(frame.data, frame.data + frame.length);
    }
    // Called after the window has taken a transaction reply. Tests set it to act at a chosen point
    // in a run; TearDown clears it.
    std::function<void(const BootReport&)> replied;  // after the window has taken a reply
    // Steps the loader has taken, and whether it keeps polling off, as its reports said.
    int steps = 0;
    int selections = 0;
    bool suspended = false;
    // Only inverter reports with a boot part are passed on. The window takes each report before
    // the hook runs.
    void OnTransactionReport(const TransactionReport& report) override {
        if (report.device != kInverterIndex || !report.boot) return;
        suspended = report.boot->suspended;
        window->TakeReport(*report.boot);
        if (replied) replied(*report.boot);
    }
    // Steps and selections are counted here, so tests can wait until a click has reached the
    // loader.
    void OnBootReport(std::size_t device, const BootReport& report) override {
        if (device != kInverterIndex) return;
        suspended = report.suspended;
        if (report.event == BootEvent::kStep) ++steps;
        if (report.event == BootEvent::kSelect) ++selections;
        window->TakeReport(report);
    }
    // Any boot run on the inverter is dropped when the port opens or closes.
    void OnOpened() override { inbox->AbandonBoot(kInverterIndex); }
    void OnClosed() override { inbox->AbandonBoot(kInverterIndex); }
};

// Matches an 8-byte read-registers request, function 0x03, with big-endian start and count. The
// address byte and the CRC are not checked.
bool IsRead(const Bytes& frame, std::uint16_t start, std::uint16_t count) {
    return frame.size() == 8 && frame[1] == 0x03 && (frame[2] << 8 | frame[3]) == start &&
           (frame[4] << 8 | frame[5]) == count;
}
// 0x30 frames are the ones counted as opens and 0x31 ends each run. 0x21 frames carry program
// data, and a read of 11 registers from 0 is part of a run as well.
bool IsLoaderFrame(const Bytes& frame) {
    return frame[1] == 0x30 || frame[1] == 0x31 || frame[1] == 0x20 || frame[1] == 0x21 ||
           IsRead(frame, 0, 11);
}

class BootLoaderWindowTest : public ::testing::Test {
  protected:
    // Only the inverter, entry 1, is enabled on the bus.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartStandIns(folder_, bus_));
        BusDeviceSettings settings;
        settings.enabled = {false, true, false};
        devices_ = BuildBusDevices(settings);
        worker_ =
            std::make_unique<TThreadSyncComPort>(devices_, host_, client_, MakeSystemSerialLine());
        worker_->AttachInbox(inbox_);
        client_.window = &window_;
        client_.inbox = &inbox_;
        // Both entry checks accept only the inverter. The port test and StartCycle go through the
        // worker created above.
        window_.Attach({&inbox_, [](std::size_t entry) { return entry == kInverterIndex; },
                        [](std::size_t entry) { return entry == kInverterIndex; },
                        [this] { return worker_->IsPortOpen(); }, [this] { worker_->StartCycle(); },
                        Folder()});
        window_.show();
    }
    // Clears the hook first, so a late report cannot call into locals of a finished test.
    void TearDown() override {
        client_.replied = nullptr;
        MessageRecorder cutShort(MessageAnswer::kOk);  // a run still busy ends with a message
        // Stops the port and waits for the worker thread before destroying it. The worker goes
        // before the bus and before the device list it uses.
        if (worker_->IsWorkerActive()) {
            worker_->StopPort();
            EXPECT_TRUE(WaitFor([&] { return !worker_->IsWorkerActive(); }));
        }
        worker_.reset();
        bus_->Stop();
        DestroyDeviceList(devices_);
    }

    std::filesystem::path Folder() const { return folder_.path().toStdString(); }
    DeviceModel& Model() { return *devices_.At(kInverterIndex); }

    // The stand-in never answering needs no long wait; one that answers gets all it may take.
    void OpenPort(std::int32_t timeWait = 60000000) {
        PortSettings port;
        port.TimeRest = 1000;
        port.TimeWait = timeWait;
        ASSERT_TRUE(worker_->StartPort(port, bus_->ClientPath()));
        ASSERT_TRUE(WaitFor([&] { return worker_->IsPortOpen(); }));
        ASSERT_TRUE(WaitFor([&] { return !client_.sent.empty(); }));
    }
    // setCurrentIndex alone does not emit activated, so it is emitted by hand, as a user's pick
    // would be.
    void Select(int entry) {
        auto* list = Find<QComboBox>(window_, "cbDeviceList");
        const int before = client_.selections;
        list->setCurrentIndex(entry);
        emit list->activated(entry);
        // The buttons follow the loader's word on the choice.
        EXPECT_TRUE(WaitFor([&] { return client_.selections > before; }));
    }
    std::filesystem::path Write(const std::string& name, const Bytes& bytes) {
        const std::filesystem::path path = Folder() / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    void Choose(const std::filesystem::path& file) {
        // The dialog answer lasts only for this click.
        FileDialogAnswer answer(file);
        Click("btnFileFlashOpen");
    }
    // With the port open, the worker takes the image: its name shows once it has.
    bool Taken() {
        return WaitFor(
            [&] { return !Find<QLineEdit>(window_, "eFileFlashName")->text().isEmpty(); });
    }
    void Click(const char* name) { Find<QPushButton>(window_, name)->click(); }
    // A step clicked with the port open: once the loader has taken it; and its run to the end.
    bool Clicked(const char* name) {
        const int before = client_.steps;
        Click(name);
        return WaitFor([&] { return client_.steps > before; });
    }
    bool RunStep(const char* name) {
        return Clicked(name) && WaitFor([&] { return !Running(); });
    }
    bool Enabled(const char* name) { return Find<QWidget>(window_, name)->isEnabled(); }
    std::vector<bool> StepsEnabled() {
        std::vector<bool> enabled;
        for (const char* name : kSteps)
            enabled.push_back(Enabled(name));
        return enabled;
    }
    QString Text(const char* name) { return Find<QPlainTextEdit>(window_, name)->toPlainText(); }
    bool Running() { return window_.session().busy; }
    QColor GaugeColour() {
        return Find<QProgressBar>(window_, "ggBootLoader")->palette().color(QPalette::Highlight);
    }

    // Byte i is i × 7 + 3 modulo 256. Byte 32 is 227, or E3, which is the last byte in the 33-byte
    // listing.
    static Bytes Pattern(std::size_t size) {
        Bytes bytes(size);
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
        return bytes;
    }

    // Declaration order matters: inbox_ needs devices_ and client_ first, and worker_, destroyed
    // first, uses all of them.
    QTemporaryDir folder_;
    std::unique_ptr<sim::SimBus> bus_;
    DeviceList devices_;
    QtWorkerHost host_;
    LoaderClient client_;
    LinkInbox inbox_{devices_, &client_};
    TFormBootLoader window_;
    std::unique_ptr<TThreadSyncComPort> worker_;
};

// Checks a window never attached: all steps are disabled and only the transfer text is shown.
TEST(BootLoaderWindow, CreatedWithItsControlsAndNothingToDo) {
    TFormBootLoader window;
    EXPECT_EQ(window.objectName(), "FormBootLoader");
    EXPECT_EQ(window.size(), QSize(700, 450));
    EXPECT_EQ(window.maximumWidth(), 700);
    EXPECT_EQ(window.minimumHeight(), 300);
    const std::pair<const char*, const char*> buttons[] = {
        {"btnDeviceOpen", "Открыть устройство"}, {"btnDeviceClose", "Закрыть устройство"},
        {"btnCpuInfo", "О процессоре"},          {"btnEraseFlash", "Стереть Flash"},
        {"btnProgramFlash", "Программировать"},  {"btnAutoProgramFlash", "Автопрограммирование"},
        {"btnFileFlashOpen", "Открыть"},         {"btnFileFlashReOpen", "!"},
    };
    for (const auto& [name, text] : buttons)
        EXPECT_EQ(Find<QPushButton>(window, name)->text(), QString::fromUtf8(text)) << name;
    for (const char* name : kSteps)
        EXPECT_FALSE(Find<QWidget>(window, name)->isEnabled()) << name;
    EXPECT_EQ(Find<QLineEdit>(window, "eFileFlashCaption")->text(),
              "  Адрес   00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F");
    EXPECT_EQ(Find<QGroupBox>(window, "gbBootLoader")->title(), "Загрузчик");
    EXPECT_EQ(Find<QGroupBox>(window, "gbBootLoader")->width(), 217);
    EXPECT_EQ(Find<QGroupBox>(window, "gbFlash")->title(), "Flash");
    EXPECT_TRUE(Find<QPlainTextEdit>(window, "reFileTransfer")->isVisibleTo(&window));
    EXPECT_FALSE(Find<QPlainTextEdit>(window, "reFileFlash")->isVisibleTo(&window));
    EXPECT_FALSE(Find<QCheckBox>(window, "chbFileFlashVisible")->isVisibleTo(&window));

    // Extended mode shows the listing toggle. Checking it swaps the transfer text for the listing.
    window.EnterExtendedMode();
    auto* toggle = Find<QCheckBox>(window, "chbFileFlashVisible");
    EXPECT_TRUE(toggle->isVisibleTo(&window));
    toggle->setChecked(true);
    EXPECT_TRUE(Find<QPlainTextEdit>(window, "reFileFlash")->isVisibleTo(&window));
    EXPECT_FALSE(Find<QPlainTextEdit>(window, "reFileTransfer")->isVisibleTo(&window));
}

TEST_F(BootLoaderWindowTest, DeviceListMarksPolledAndAnsweringDevices) {
    auto* list = Find<QComboBox>(window_, "cbDeviceList");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->itemText(0), "Тарволен ");
    EXPECT_EQ(list->itemText(1), "ТЛ-7150 RC");
    Select(1);
    // Selecting the inverter enables only Open and the automatic run.
    EXPECT_EQ(StepsEnabled(), (std::vector<bool>{true, false, false, false, false, true}));
    // The selection survives hiding and showing the window.
    window_.hide();
    window_.show();
    EXPECT_EQ(list->currentIndex(), 1);
}

TEST_F(BootLoaderWindowTest, ListingShowsTheFileInLinesOfSixteen) {
    struct Case {
        std::size_t size;
        QStringList lines;
    };
    // 33 bytes end with a third line holding one byte. 32 bytes still end with an address line of
    // their own.
    const Case cases[] = {
        {33,
         {"00000000  03 0A 11 18 1F 26 2D 34 3B 42 49 50 57 5E 65 6C ",
          "00000010  73 7A 81 88 8F 96 9D A4 AB B2 B9 C0 C7 CE D5 DC ", "00000020  E3 "}},
        {32,
         {"00000000  03 0A 11 18 1F 26 2D 34 3B 42 49 50 57 5E 65 6C ",
          "00000010  73 7A 81 88 8F 96 9D A4 AB B2 B9 C0 C7 CE D5 DC ", "00000020  "}},
    };
    Select(1);
    for (const Case& c : cases) {
        Choose(Write("f" + std::to_string(c.size) + ".bin", Pattern(c.size)));
        EXPECT_EQ(Text("reFileFlash"), c.lines.join('\n')) << c.size;
        EXPECT_EQ(Find<QLineEdit>(window_, "eFileFlashName")->text(),
                  QString("f%1.bin").arg(c.size));
        // Bytes pack into words, so 33 bytes give 17 words and 32 give 16.
        EXPECT_EQ(Model().boot->image.size(), (c.size + 1) / 2);
    }
}

TEST_F(BootLoaderWindowTest, AutomaticRunProgramsTheStandInAndPollingComesBack) {
    // The run counts only after a quiet of one reply wait after its last reply.
    ASSERT_NO_FATAL_FAILURE(OpenPort(8000000));
    Select(1);
    const Bytes firmware = Pattern(1000);
    Choose(Write("firmware.bin", firmware));
    ASSERT_TRUE(Taken());
    const std::size_t before = client_.sent.size();
    ASSERT_TRUE(Clicked("btnAutoProgramFlash"));
    // During the run only Close is enabled, and the file buttons are disabled too.
    EXPECT_EQ(StepsEnabled(), (std::vector<bool>{false, true, false, false, false, false}));
    EXPECT_FALSE(Enabled("btnFileFlashOpen"));
    EXPECT_FALSE(Enabled("btnFileFlashReOpen"));
    // The last program reply is followed by a quiet of the whole reply wait.
    ASSERT_TRUE(WaitFor([&] { return !Running(); }));

    // Keeps only loader frames sent after the click, and notes where the last one was.
    std::vector<Bytes> loader;
    std::size_t close_at = 0;
    for (std::size_t i = before; i < client_.sent.size(); ++i) {
        if (!IsLoaderFrame(client_.sent[i])) continue;
        loader.push_back(client_.sent[i]);
        close_at = i;
    }
    // One 0x30 frame, the 11-register read and one 0x20 frame, then five program frames and one
    // close. 1000 bytes split as 4 × 240 + 40.
    ASSERT_EQ(loader.size(), 3u + 5u + 1u);
    EXPECT_EQ(loader[0][1], 0x30);
    EXPECT_TRUE(IsRead(loader[1], 0, 11));
    EXPECT_EQ(loader[2][1], 0x20);
    Bytes programmed;
    for (std::size_t k = 0; k < 5; ++k) {
        const Bytes& frame = loader[3 + k];
        ASSERT_EQ(frame[1], 0x21);
        // Bytes 2 to 5 hold a big-endian address and byte 6 the data length; the data begins at
        // byte 7.
        const std::uint32_t address =
            std::uint32_t{frame[2]} << 24 | frame[3] << 16 | frame[4] << 8 | frame[5];
        EXPECT_EQ(address, 0x08004000u + 240u * k);
        EXPECT_EQ(frame[6], k < 4 ? 240 : 40);
        programmed.insert(programmed.end(), frame.begin() + 7, frame.begin() + 7 + frame[6]);
    }
    EXPECT_EQ(programmed, firmware);
    EXPECT_EQ(loader.back()[1], 0x31);

    // The information block shows what the stand-in holds in its first registers.
    const QStringList log = Text("reFileTransfer").split('\n');
    ASSERT_EQ(log.size(), 11);
    EXPECT_EQ(log[0], QString(49, '='));
    EXPECT_EQ(log[1], QString("IDreg0").leftJustified(40) +
                          QString("0x%1").arg(bus_->Register(sim::DeviceId::kInverter, 0), 4, 16,
                                              QLatin1Char('0')));
    EXPECT_EQ(StepsEnabled(), (std::vector<bool>{true, false, false, false, false, true}));
    EXPECT_EQ(Find<QProgressBar>(window_, "ggBootLoader")->value(), 0);
    EXPECT_EQ(GaugeColour(), QColor(0, 160, 0));
    // A 13-register read from 0 after the close shows polling has resumed.
    ASSERT_TRUE(WaitFor([&] {
        for (std::size_t i = close_at + 1; i < client_.sent.size(); ++i)
            if (IsRead(client_.sent[i], 0x0000, 13)) return true;
        return false;
    }));
}

TEST_F(BootLoaderWindowTest, FailedOpenLeavesCloseAsTheWayBack) {
    ASSERT_EQ(bus_->Command("mute inverter"), "ok");
    // A short wait, since the muted inverter never answers.
    ASSERT_NO_FATAL_FAILURE(OpenPort(20000));
    Select(1);
    const std::size_t before = client_.sent.size();
    ASSERT_TRUE(Clicked("btnDeviceOpen"));
    EXPECT_EQ(StepsEnabled(), (std::vector<bool>{false, true, false, false, false, false}));
    ASSERT_TRUE(WaitFor([&] { return !Running(); }));
    const auto opens =
        std::count_if(client_.sent.begin() + static_cast<std::ptrdiff_t>(before),
                      client_.sent.end(), [](const Bytes& frame) { return frame[1] == 0x30; });
    // The open request is sent 17 times in all before the run gives up; the gauge then shows red
    // at 100.
    EXPECT_EQ(opens, 17);
    EXPECT_EQ(GaugeColour(), QColor(255, 0, 0));
    EXPECT_EQ(Find<QProgressBar>(window_, "ggBootLoader")->value(), 100);

    // Polling stays off, and Close stays the way back under any selection.
    for (int entry : {1, 0}) {
        Select(entry);
        EXPECT_TRUE(Enabled("btnDeviceClose")) << entry;
    }
    ASSERT_EQ(bus_->Command("unmute inverter"), "ok");
    const std::size_t closing = client_.sent.size();
    Click("btnDeviceClose");
    ASSERT_TRUE(WaitFor([&] {
        for (std::size_t i = closing; i < client_.sent.size(); ++i)
            if (IsRead(client_.sent[i], 0x0000, 13)) return true;
        return false;
    }));
    // Once the close is done and polling has resumed, Close is disabled again.
    EXPECT_FALSE(Enabled("btnDeviceClose"));
}

TEST_F(BootLoaderWindowTest, RefusalsLeaveEverythingAsItWas) {
    MessageRecorder messages(MessageAnswer::kOk);
    {
        // With no device selected, the file dialog must never be asked for a folder.
        FileDialogAnswer answer(Write("x.bin", Pattern(4)));
        Click("btnFileFlashOpen");
        EXPECT_TRUE(answer.folders.empty());
    }
    Click("btnFileFlashReOpen");
    Select(0);
    Choose(Write("charger.bin", Pattern(10)));
    for (const char* step : {"btnDeviceOpen", "btnAutoProgramFlash"})
        Click(step);
    // Entry 0 takes no file and queues no operation, so no run starts.
    EXPECT_EQ(Model().boot->pending_operations, 0);
    EXPECT_FALSE(Running());
    EXPECT_TRUE(Find<QLineEdit>(window_, "eFileFlashName")->text().isEmpty());

    Select(1);
    Click("btnAutoProgramFlash");
    // The refused run must leave the first block's poll mode as it was.
    EXPECT_EQ(Model().boot->pending_operations, 0);
    EXPECT_EQ(Model().blocks[0].poll_mode, kPollReadEvery);

    // Four warnings in all, in this order, each with the same caption.
    const std::vector<QString> expected = {
        "устройство не выбрано", "Файл не был открыт",
        "Устройство не поддерживает\r\nработу с внешним загрузчиком", "Файл не был открыт"};
    ASSERT_EQ(messages.messages.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(messages.messages[i].text, expected[i]);
        EXPECT_EQ(messages.messages[i].caption, "Предупреждение");
    }
}

TEST_F(BootLoaderWindowTest, FailedLoadKeepsTheFileAndReopenReadsItAgain) {
    MessageRecorder messages(MessageAnswer::kOk);
    Select(1);
    const std::filesystem::path good = Write("good.bin", Pattern(33));
    Choose(good);
    const QString listing = Text("reFileFlash");
    // An unsupported extension and a missing file each show one warning. The name, listing and
    // 17-word image of good.bin stay as they were.
    for (const std::filesystem::path& bad : {Write("bad.hex", Pattern(8)), Folder() / "gone.bin"}) {
        Choose(bad);
        EXPECT_EQ(Find<QLineEdit>(window_, "eFileFlashName")->text(), "good.bin");
        EXPECT_EQ(Text("reFileFlash"), listing);
        EXPECT_EQ(Model().boot->image.size(), 17u);
    }
    EXPECT_EQ(messages.Count("Формат не поддерживается"), 1);
    EXPECT_EQ(messages.Count("Ошибка открытия файла"), 1);

    // Re-open reads the same path again. Bytes AA, BB pack low byte first into the word 0xBBAA.
    Write("good.bin", {0xAA, 0xBB});
    Click("btnFileFlashReOpen");
    EXPECT_EQ(Model().boot->image, (std::vector<std::uint16_t>{0xBBAA}));
    EXPECT_EQ(Text("reFileFlash"), "00000000  AA BB ");
}

// A run cut short ends red with its message, Close the way back. A cut at the first program
// reply meets the next request in the queue: a Close there is sent instead of it.
TEST_F(BootLoaderWindowTest, RunCutShortEndsRedAndCloseGoesBack) {
    // Each case is a fault command, where the run is cut, and the warning expected. An empty
    // warning means none is checked.
    const std::tuple<const char*, int, std::string_view> cases[] = {
        {"corrupt-program 2 1", 0, kUncleanRun},  // cut 0: none
        {"loader-faults off", 1, kAbandonedRun},  // 1: the port stopped
        {"loader-faults off", 2, {}}};            // 2: Close clicked
    Select(1);
    Choose(Write("firmware.bin", Pattern(1000)));
    for (const auto& [fault, cut, message] : cases) {
        MessageRecorder messages(MessageAnswer::kOk);
        std::size_t closing = 0;
        // On the first program reply only, notes how many frames were sent, then queues the cut.
        // QueuedConnection runs it after the current report has been handled. cut is copied so the
        // hook keeps its own value.
        client_.replied = [&, cut = cut](const BootReport& report) {
            if (cut == 0 || closing != 0 || report.operation != kBootFlashProgram) return;
            closing = client_.sent.size();
            const auto act = [&, cut] { cut == 1 ? worker_->StopPort() : Click("btnDeviceClose"); };
            QMetaObject::invokeMethod(&window_, act, Qt::QueuedConnection);
        };
        // The port stopped in the previous case is reopened here.
        if (!worker_->IsPortOpen()) OpenPort(5000000);
        ASSERT_EQ(bus_->Command(fault), "ok");
        for (const char* step : {"btnDeviceOpen", "btnEraseFlash", "btnProgramFlash"})
            ASSERT_TRUE(RunStep(step)) << step;
        // For cuts 0 and 1 a warning must appear and the gauge turn red; Close is then clicked by
        // hand.
        if (cut != 2) {
            ASSERT_TRUE(WaitFor([&] { return !messages.messages.empty(); })) << cut;
            EXPECT_EQ(messages.messages[0].text + messages.messages[0].caption,
                      QString::fromUtf8(message.data()) + "Предупреждение");
            EXPECT_EQ(GaugeColour(), QColor(255, 0, 0));
            if (!worker_->IsPortOpen()) OpenPort(5000000);
            closing = client_.sent.size();
            Click("btnDeviceClose");
        }
        // Polling resumes once no report says it is suspended.
        ASSERT_TRUE(WaitFor([&] { return !client_.suspended; })) << cut;
        std::vector<int> codes;
        for (std::size_t i = closing; i < client_.sent.size(); ++i)
            if (IsLoaderFrame(client_.sent[i])) codes.push_back(client_.sent[i][1]);
        // The worker does not wait for the window: a program request may be on the line by
        // the time it takes the Close, and nothing follows it.
        if (cut == 2 && codes.size() == 2) {
            EXPECT_EQ(codes[0], 0x21) << cut;
        }
        ASSERT_FALSE(codes.empty()) << cut;
        // Every case ends with the close frame, and at most one frame goes before it.
        EXPECT_LE(codes.size(), cut == 2 ? 2u : 1u) << cut;
        EXPECT_EQ(codes.back(), 0x31) << cut;
    }
}

}  // namespace
}  // namespace veltrona
