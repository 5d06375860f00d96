/*
 * Drives the inverter window's settings pages through their buttons: Receive, Open, Save, Undo,
 * Send and Compare. InverterSettingsWorkflowTest works on the fixture's window_ and view_. It
 * counts messages in recorder_, page refreshes in refreshes_ and cycle starts in cycleStarts_. It
 * answers file dialogs with FileDialogAnswer, so that Open and Save use files written into
 * Folder(). InverterSettingsSendTest runs the whole program against the inverter behind bus_
 * instead. It waits in SetUp until every settings-page block has been read, and proves each Send
 * by reading the device's registers back with Holds.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QTabWidget>
#include <fstream>

#include "base/running_program.h"
#include "devices/inverter/inverter_map.h"
#include "devices/inverter/inverter_settings_workflow.h"
#include "files/device_settings_file.h"
#include "shell/form_process.h"
#include "tests/gui/inverter_settings_fixture.h"

namespace veltrona {
namespace {

using sim::DeviceId;

// Source name shown after a Receive; a later Save leaves it in place, as the Save test checks.
const QString kFromDevice = QStringLiteral("Настройки из устройства");
// Index of Charge_Set within the settings array, whose slot 0 is the register kInvControlMode, as
// Holds(kInvControlMode, View().edited) below relies on.
constexpr std::size_t kChargeSet = kInvChargeSet - kInvControlMode;

// The pattern of the golden file's generator: -10 in Battery_UTC_Threshold, buzzer mode 1.
InverterSettingsValues GoldenValues() {
    // Each slot's value depends only on its index and is reduced modulo 65536 to fit a register;
    // the two fixed slots then override the pattern.
    InverterSettingsValues values{};
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<std::uint16_t>(i * 2654435761u % 65536u);
    // The negative threshold is stored as its 16-bit two's complement, 65526, the form a register
    // carries.
    values[0x2D] = static_cast<std::uint16_t>(-10);
    values[0x36] = 1;
    return values;
}

// Values told apart by `mark`; the buzzer mode stays one the pages keep.
InverterSettingsValues Marked(std::uint16_t mark) {
    // Slot i gets mark + i, so sets made with different marks differ in every slot, e.g.
    // Marked(200) and Marked(300) differ by 100 at kChargeSet.
    InverterSettingsValues values{};
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<std::uint16_t>(mark + i);
    // mark % 3 keeps the buzzer mode within 0..2: Marked(100) gives 1, Marked(200) gives 2 and
    // Marked(300) gives 0.
    values[0x36] = mark % 3;
    return values;
}

class InverterSettingsWorkflowTest : public InverterPagesTest {
  protected:
    // Text of the field that names where the shown settings came from: empty, kFromDevice or a
    // file path.
    QString Name() { return Text(window_, "eFileSettingsName"); }
    // The status image's picture property, empty before any load and 24_24_NEW_3 after an Open.
    QString Picture() {
        return Find<QLabel>(window_, "imgStatusSettings")->property("picture").toString();
    }
    // A settings file of `values`, under `title` (UTF-8), without the line of `missing`.
    std::filesystem::path WriteFile(const char* name, const InverterSettingsValues& values,
                                    std::string_view title = kInverterSettingsTitle,
                                    const std::string& missing = {}) {
        // Composes the whole file first, so that any one key can then be cut out to model a file
        // that lacks it.
        std::string bytes = *ComposeDeviceSettings(title, InverterSettingsKeys(), values);
        if (!missing.empty()) {
            // Finds the key at the start of a line, where the trailing space keeps it from
            // matching a longer key, and steps past the CRLF before it.
            const std::size_t line = bytes.find("\r\n" + missing + " ") + 2;
            // Erases from the key through its own CRLF, so the lines on either side stay intact.
            bytes.erase(line, bytes.find("\r\n", line) + 2 - line);
        }
        const std::filesystem::path path = Folder() / name;
        // Binary mode writes the CRLF endings unchanged.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    void Open(const std::filesystem::path& path) {
        // The answer lives until Open returns, so the dialog raised by the click gets path.
        FileDialogAnswer answer(path);
        Click(window_, "btnSettingsOpen");
    }
};

TEST_F(InverterSettingsWorkflowTest, ReceiveTakesThePolledSetsWhileTheDeviceAnswers) {
    // Tab 5 belongs to the service items and stays hidden until ShowServiceItems.
    EXPECT_FALSE(Page().tabs()->isTabVisible(5));
    window_.ShowServiceItems();
    EXPECT_TRUE(Page().tabs()->isTabVisible(5));

    // Nothing is shown before the first Receive or Open, nor a source named.
    EXPECT_EQ(Text(window_, "eSetInverterVoltage"), "0.00");
    EXPECT_EQ(Name(), "");
    EXPECT_EQ(Picture(), "");
    // An unavailable device gives exactly one message and leaves edited, refreshes_ and the name
    // untouched.
    view_.not_available = true;
    Click(window_, "btnSettingsReceive");
    EXPECT_EQ(recorder_.Count("Устройство не доступно"), 1);
    EXPECT_EQ(view_.edited, InverterSettingsValues{});
    EXPECT_EQ(refreshes_, 0);

    view_.not_available = false;
    // A nonzero source set beforehand shows that Receive resets it to 0.
    view_.settings_source = 1;
    Click(window_, "btnSettingsReceive");
    EXPECT_EQ(view_.edited, view_.received.settings);
    EXPECT_EQ(view_.link, view_.received.link);
    EXPECT_EQ(view_.hidden, view_.received.hidden);
    EXPECT_EQ(view_.settings_source, 0);
    EXPECT_EQ(Text(window_, "eSetInverterVoltage"), "230.00");
    EXPECT_EQ(Text(window_, "eSettingsRs485Baudrate"), "115200");
    EXPECT_EQ(refreshes_, 1);
    EXPECT_EQ(Name(), kFromDevice);
}

TEST_F(InverterSettingsWorkflowTest, OpenTakesTheFileAndKeepsWhatAFileLacks) {
    // Values set beforehand show which sets Open leaves alone: the link goes back to the received
    // one, while the hidden set is kept.
    view_.hidden[3] = 4321;
    view_.link = {9, 9, 9};
    // The title differs from kInverterSettingsTitle in case and in padding and is still accepted;
    // the file also lacks Charge_Set.
    const std::filesystem::path first =
        WriteFile("first.ini", Marked(100), "  настройки ПРИБОРА тл-7150 ", "Charge_Set");
    FileDialogAnswer answer(first);
    Click(window_, "btnSettingsOpen");
    // The dialog was offered the home folder and no other.
    EXPECT_EQ(answer.folders, std::vector<std::filesystem::path>{HomeFolder()});
    InverterSettingsValues expected = Marked(100);
    expected[kChargeSet] = 0;  // nothing loaded before
    EXPECT_EQ(view_.edited, expected);
    EXPECT_EQ(view_.link, view_.received.link);
    EXPECT_EQ(view_.hidden[3], 4321);
    EXPECT_EQ(view_.settings_source, 1);
    EXPECT_EQ(Picture(), "24_24_NEW_3");
    EXPECT_EQ(Name(), QString::fromStdString(first.string()));
    EXPECT_EQ(refreshes_, 1);

    // second.ini holds every key; third.ini lacks Charge_Set, so that slot keeps the value of the
    // file opened before it.
    Open(WriteFile("second.ini", Marked(200)));
    Open(WriteFile("third.ini", Marked(300), kInverterSettingsTitle, "Charge_Set"));
    expected = Marked(300);
    expected[kChargeSet] = Marked(200)[kChargeSet];
    EXPECT_EQ(view_.edited, expected);
}

TEST_F(InverterSettingsWorkflowTest, SaveWritesTheEditedSettingsAsTheGoldenFileHasThem) {
    // Settings are received first; the edited values are then replaced by the golden pattern
    // before Save.
    Click(window_, "btnSettingsReceive");
    view_.edited = GoldenValues();
    const std::filesystem::path path = Folder() / "saved.ini";
    FileDialogAnswer answer(path);
    Click(window_, "btnSettingsSave");
    const std::filesystem::path golden =
        std::filesystem::path(BesideRunningProgram(VELTRONA_TESTS_DIR)) / "data" /
        "inverter_settings_golden.ini";
    const std::string saved = ReadFile(path);
    // The saved file must have 56 line endings and then match the golden file byte for byte.
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 56);
    EXPECT_EQ(saved, ReadFile(golden));
    // Saving does not change the source name.
    EXPECT_EQ(Name(), kFromDevice);

    // -10 went out as 65526 and comes back as -10.
    view_.edited = {};
    Open(path);
    EXPECT_EQ(view_.edited, GoldenValues());
    EXPECT_EQ(Text(window_, "eSetAlarmBattUtcTrh"), "-10");
}

TEST_F(InverterSettingsWorkflowTest, UndoGoesBackToWhereTheSettingsCameFrom) {
    // Each case first takes settings in its own way, then edits a visible field, a hidden field
    // and the link, and Undo must restore the values of that source. The cases run in order on one
    // fixture, so each starts where the one before left off.
    const struct {
        const char* label;
        std::function<void()> take;
        InverterSettingsValues expected;
    } cases[] = {
        {"nothing taken yet", [] {}, view_.received.settings},
        {"received", [this] { Click(window_, "btnSettingsReceive"); }, view_.received.settings},
        {"opened", [this] { Open(WriteFile("u.ini", Marked(500))); }, Marked(500)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        c.take();
        Type(window_, "eSetInverterShortAttemptsNumber", "7");
        Type(window_, "eSetInnerInputAcAbsOvTime", "7");
        // Changing the link shows that Undo also restores view_.received.link.
        view_.link[0] = 99;
        const int before = refreshes_;
        Click(window_, "btnSettingsUndo");
        EXPECT_EQ(view_.edited, c.expected);
        EXPECT_EQ(view_.link, view_.received.link);
        EXPECT_EQ(view_.hidden, view_.received.hidden);
        // Typing into eSetInnerInputAcAbsOvTime set the hidden-edit flag; Undo must clear it
        // again.
        EXPECT_EQ(view_.edit_flags & kInvEditHidden, 0);
        // Exactly one refresh per Undo.
        EXPECT_EQ(refreshes_, before + 1);
    }
    // Undo neither asks nor reports anything.
    EXPECT_TRUE(recorder_.messages.empty());
}

TEST_F(InverterSettingsWorkflowTest, SendRefusesWhatTheDeviceMustNotGet) {
    const QString invalid = QStringLiteral("Не корректные настройки");
    // Each case must give exactly one message and queue no block. The link holds the address, the
    // baud code and a word whose high byte is the parity code and low byte the stop-bit code, so
    // 0x0300 is parity 3 and 0x0003 is stop bits 3.
    const struct {
        const char* label;
        bool available;
        bool received;
        InverterLinkValues link;
        QString message;
    } cases[] = {
        {"not available", false, true, {3, 4, 0}, "Устройство не доступно"},
        {"neither received nor opened", true, false, {3, 4, 0}, "Настройки не определены"},
        {"broadcast address", true, true, {0, 4, 0}, invalid},
        {"address 248", true, true, {248, 4, 0}, invalid},
        {"baud code 6", true, true, {3, 6, 0}, invalid},
        {"parity code 3", true, true, {3, 4, 0x0300}, invalid},
        {"stop-bit code 3", true, true, {3, 4, 0x0003}, invalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Cleared in every case, so only a Receive within the case defines the settings.
        view_.settings_defined = false;
        // Receive runs before not_available is set, so the "not available" case has settings and
        // fails on availability alone.
        if (c.received) Click(window_, "btnSettingsReceive");
        view_.not_available = !c.available;
        view_.link = c.link;
        // The hidden-edit flag is set so that a refusal is shown to keep even the hidden block out
        // of the queue.
        view_.edit_flags = kInvEditHidden;
        recorder_.messages.clear();
        Click(window_, "btnSettingsSend");
        ASSERT_EQ(recorder_.messages.size(), 1u);
        EXPECT_EQ(recorder_.messages[0].text, c.message);
        EXPECT_FALSE(AnyQueued(Model()));
    }
    // No refused Send started a cycle.
    EXPECT_EQ(cycleStarts_, 0);

    // Accepted: the settings and the link set queued, the hidden set only after an edit of it.
    view_.not_available = false;
    // Address 3, baud code 4 and parity and stop-bit codes of 2 are all accepted.
    view_.link = {3, 4, 0x0202};
    // No hidden edit, so the hidden block must stay unqueued.
    view_.edit_flags = 0;
    Click(window_, "btnSettingsSend");
    EXPECT_TRUE(Queued(Model(), kInverterBlockSettings));
    EXPECT_TRUE(Queued(Model(), kInverterBlockLink));
    EXPECT_FALSE(Queued(Model(), kInverterBlockHidden));
    EXPECT_EQ(cycleStarts_, 1);
    // Compare is always there and has nothing to do yet.
    Click(window_, "btnSettingsCompare");
    EXPECT_EQ(recorder_.Count("Обработчик не реализован"), 1);
}

// The program against the stand-in inverter: what Send writes is proven by what it holds.
class InverterSettingsSendTest : public StandInTest {
  protected:
    // Waits until the device answers and every block in kSettingsPagesBlocks has been read at
    // least once, so the pages hold the device's values before a test edits them.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartProgram(InverterAloneSettings()));
        Window().show();
        ASSERT_NO_FATAL_FAILURE(OpenStandInPort(General()));
        ASSERT_TRUE(WaitFor([&] {
            return !View().not_available &&
                   (View().read_blocks & kSettingsPagesBlocks) == kSettingsPagesBlocks;
        }));
    }
    TFormDcacBox& Window() { return *windows_->dcacBox; }
    InverterView& View() { return General().inverterView(); }
    TFormProcess& Process() { return *windows_->process; }
    QString ProcessError() { return Find<QLabel>(Process(), "labProcessError")->text(); }
    // True when the registers from base onward equal values in order; returns at the first
    // difference.
    bool Holds(std::uint16_t base, std::span<const std::uint16_t> values) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (bus_->Register(DeviceId::kInverter, static_cast<std::uint16_t>(base + i)) !=
                values[i]) {
                return false;
            }
        }
        return true;
    }
    // Sends, waits until the reports show every queued write gone and the dialog has closed,
    // and until the stand-in holds the edited settings.
    void SendAndWait() {
        Click(Window(), "btnSettingsSend");
        ASSERT_TRUE(recorder_.messages.empty());
        // Waits until the write track shows no settings, link or hidden write pending and the
        // progress dialog has closed.
        ASSERT_TRUE(WaitFor([&] {
            const WriteTrack& writes = View().writes;
            return !WriteWaiting(writes, kInverterBlockSettings) &&
                   !WriteWaiting(writes, kInverterBlockLink) &&
                   !WriteWaiting(writes, kInverterBlockHidden) && !Process().IsShown();
        }));
        // An empty error label means no write was refused.
        EXPECT_EQ(ProcessError(), "");
        ASSERT_TRUE(WaitFor([&] { return Holds(kInvControlMode, View().edited); }));
    }

    MessageRecorder recorder_{MessageAnswer::kYes};
};

TEST_F(InverterSettingsSendTest, SendWritesTheSettingsAndLinkSetAndHiddenOnlyAfterAnEdit) {
    Click(Window(), "btnSettingsReceive");
    // Every setting one step off what the stand-in holds, within its limits.
    for (std::size_t i = 0; i < kInverterSettingsCount; ++i) {
        const FieldLimits limits = InverterSettingLimits(View(), i, 1);
        const std::int32_t value = InverterSettingSigned(i)
                                       ? std::int32_t{static_cast<std::int16_t>(View().edited[i])}
                                       : std::int32_t{View().edited[i]};
        View().edited[i] =
            static_cast<std::uint16_t>(value < limits.maximum ? value + 1 : value - 1);
    }
    // The device's hidden registers before the send, which this send must leave unchanged.
    const InverterHiddenValues held = View().received.hidden;
    // Every hidden value changes without the hidden-edit flag, so this Send must not write them.
    for (std::uint16_t& value : View().hidden)
        value = static_cast<std::uint16_t>(value + 1);
    // New address 5, baud code 4, parity and stop-bit word 0.
    View().link = {5, 4, 0};
    ASSERT_NO_FATAL_FAILURE(SendAndWait());
    ASSERT_TRUE(WaitFor([&] { return Holds(kInvLinkAddress, View().link); }));
    // Once the link block is written, the bus reaches the inverter at address 5.
    EXPECT_EQ(bus_->Address(DeviceId::kInverter), 5);
    // The hidden registers start at 0x3637 and still hold the values read before the send.
    EXPECT_TRUE(Holds(0x3637, held));

    // A hidden field edited: the hidden block goes too, once.
    Type(Window(), "eSetInnerInputAcAbsOvTime", "7");
    ASSERT_NO_FATAL_FAILURE(SendAndWait());
    ASSERT_TRUE(WaitFor([&] { return Holds(0x3637, View().hidden); }));
    EXPECT_EQ(bus_->Register(DeviceId::kInverter, 0x3639), 7);

    // After that send the flag is clear again, so the direct change to hidden[0] goes unsent,
    // while a step of a visible field gives Send something to write.
    const InverterHiddenValues sent = View().hidden;
    View().hidden[0] = static_cast<std::uint16_t>(View().hidden[0] + 1);
    Arrow(Window(), "udSetInverterShortAttemptsNumber", View().edited[0x09] == 0);
    ASSERT_NO_FATAL_FAILURE(SendAndWait());
    EXPECT_TRUE(Holds(0x3637, sent));
}

TEST_F(InverterSettingsSendTest, ARefusedSettingLeavesTheDataErrorShown) {
    // Register 0x3601 answers every write with exception code 3; the dialog must end on the data
    // error and stay open.
    ASSERT_EQ(bus_->Command("exception 0x3601 0x3601 3"), "ok");
    Click(Window(), "btnSettingsReceive");
    Click(Window(), "btnSettingsSend");
    ASSERT_TRUE(WaitFor([&] { return ProcessError() == "Ошибка данных"; }));
    EXPECT_TRUE(Process().IsShown());
}

}  // namespace
}  // namespace veltrona
