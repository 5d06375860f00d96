/*
 * Tests the charger settings page with no bus behind it: each test fills a ChargerView record
 * directly, answers file dialogs with FileDialogAnswer and records message boxes through
 * MessageRecorder, then checks what the window did to the view, the device model's register blocks
 * and the files it wrote. The fixture attaches the window to the view, a counter of cycle starts,
 * a temporary folder and an inbox, and counts settingsPagesRefreshed signals. The cases cover Open
 * (the whole file taken, failed opens changing nothing, missing keys keeping earlier values),
 * Undo, Send's refusals and the blocks it queues, Save, and Compare.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <fstream>

#include "devices/bus_devices.h"
#include "devices/charger/charge_profile.h"
#include "devices/charger/charger_map.h"
#include "devices/charger/charger_settings_widget.h"
#include "devices/charger/charger_settings_workflow.h"
#include "devices/charger/charger_view.h"
#include "devices/charger/charger_window.h"
#include "files/device_settings_file.h"
#include "tests/gui/gui_test_support.h"

namespace veltrona {
namespace {

// The name field's text after Receive, checked after a Save to show the save left the source name
// alone.
const QString kFromDevice = QStringLiteral("Настройки из устройства");

// A failed ApplyPresets only records a test failure; the values are still returned with the mark
// stamped in.
ChargerSettingsValues Profile(std::uint16_t voltage, std::uint16_t type, std::uint16_t mark) {
    ChargerSettingsValues values{};
    EXPECT_TRUE(ApplyPresets(values, voltage, type));
    values[0x07] = mark;  // a reserve register tells the sets apart
    return values;
}

// The window on its own with the view record driven directly, as in the workflow's steps.
class ChargerSettingsTest : public ::testing::Test {
  protected:
    // The received settings use Profile(240, 1, 11) and the received link is {1, 4, 0}, so Receive
    // and Undo have a distinct set to copy, unlike the file profiles the cases open.
    ChargerSettingsTest() {
        devices_ = BuildBusDevices(BusDeviceSettings{});
        window_.Attach(ChargerLink{&view_, [this] { ++cycleStarts_; }, Folder(), &inbox_});
        QObject::connect(&window_.settingsPage(), &ChargerSettingsPage::settingsPagesRefreshed,
                         [this] { ++refreshes_; });
        view_.received.settings = Profile(240, 1, 11);
        view_.received.link = {1, 4, 0};
    }
    // The device list from BuildBusDevices is released here, because the fixture built it and owns
    // it.
    ~ChargerSettingsTest() override { DestroyDeviceList(devices_); }

    std::filesystem::path Folder() const { return folder_.path().toStdString(); }
    DeviceModel& Model() { return *devices_.At(kChargerIndex); }
    void Click(const char* name) { Find<QPushButton>(window_, name)->click(); }
    QString Name() { return Find<QLineEdit>(window_, "eFileSettingsName")->text(); }
    // Reads the label's "picture" dynamic property, which is empty until settings are loaded.
    QString Picture() {
        return Find<QLabel>(window_, "imgStatusSettings")->property("picture").toString();
    }

    std::filesystem::path WriteFile(const char* name, const std::string& bytes) {
        const std::filesystem::path path = Folder() / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::filesystem::path WriteSettingsFile(const char* name, const ChargerSettingsValues& v) {
        return WriteFile(name,
                         *ComposeDeviceSettings(kChargerSettingsTitle, ChargerSettingsKeys(), v));
    }
    // Open through the button, the dialog answered with `path`.
    void Open(const std::optional<std::filesystem::path>& path) {
        FileDialogAnswer answer(path);
        Click("btnSettingsOpen");
    }

    // A block counts as queued when any byte of its write request map is nonzero; refused sends
    // must leave both charger blocks at zero.
    bool BlockQueued(std::uint16_t block) const {
        const RegisterBlock& b = devices_.At(kChargerIndex)->blocks[block];
        return std::any_of(b.write_request_map.begin(), b.write_request_map.end(),
                           [](std::uint8_t byte) { return byte != 0; });
    }

    // Passed to Attach as the window's folder and used for every file the tests write.
    QTemporaryDir folder_;
    MessageRecorder recorder_{MessageAnswer::kYes};
    // Declared above inbox_, which is initialized from it, so it must stay above inbox_ for the
    // member order of construction.
    DeviceList devices_;
    LinkInbox inbox_{devices_};
    ChargerView view_;
    TFormChrgNet window_;
    int cycleStarts_ = 0;
    int refreshes_ = 0;
};

TEST_F(ChargerSettingsTest, OpenTakesTheWholeFileAndShowsWhereItCameFrom) {
    EXPECT_EQ(Picture(), "");
    EXPECT_EQ(Name(), "");
    const ChargerSettingsValues file = Profile(120, 0, 22);
    const std::filesystem::path path = WriteSettingsFile("a.ini", file);
    FileDialogAnswer answer(path);
    Click("btnSettingsOpen");

    // The first settings dialog starts in the home folder.
    EXPECT_EQ(answer.folders, std::vector<std::filesystem::path>{HomeFolder()});
    EXPECT_EQ(view_.edited, file);
    EXPECT_EQ(view_.link, view_.received.link);
    // Opening marks the settings as coming from a file and switches the status picture; the name
    // field shows the full path.
    EXPECT_EQ(view_.settings_source, 1);
    EXPECT_EQ(Picture(), QStringLiteral("24_24_NEW_3"));
    EXPECT_EQ(Name(), QString::fromStdString(path.string()));
    EXPECT_EQ(refreshes_, 1);

    // The next settings file is sought where this one was; a file of another kind at home.
    Click("btnSettingsOpen");
    // After the second open, the settings dialog starts in the opened file's folder, while a
    // dialog for another kind of file still starts at home.
    ASSERT_TRUE(ChooseFile(FileDialogKind::kSave, Folder(), QStringLiteral("*.csv"), nullptr));
    EXPECT_EQ(answer.folders,
              (std::vector<std::filesystem::path>{HomeFolder(), path.parent_path(), HomeFolder()}));
}

// A load that fails part-way must not leave a mix of two files behind, which Undo would
// otherwise bring back under the old file's name.
TEST_F(ChargerSettingsTest, FailedOpensChangeNothing) {
    const ChargerSettingsValues first = Profile(120, 0, 22);
    const std::filesystem::path firstPath = WriteSettingsFile("first.ini", first);
    Open(firstPath);
    const std::string good =
        *ComposeDeviceSettings(kChargerSettingsTitle, ChargerSettingsKeys(), Profile(480, 2, 33));
    std::string badValue = good;
    // Overwrites five characters after the '=' of ChargeStage_5_Current_1 with "  1x2", so the
    // parse fails after the keys before it have already been read.
    badValue.replace(badValue.find('=', badValue.find("ChargeStage_5_Current_1")) + 1, 5, "  1x2");
    // Keeps everything from the first '\r' on and swaps only the title line.
    const std::string wrongTitle = "НАСТРОЙКИ ПРИБОРА" + good.substr(good.find('\r'));
    const struct {
        const char* label;
        std::optional<std::filesystem::path> path;
        int messages;
    } cases[] = {
        {"cancelled", std::nullopt, 0},
        {"missing file", Folder() / "none.ini", 1},
        {"wrong title", WriteFile("title.ini", wrongTitle), 1},
        {"bad value mid-file", WriteFile("bad.ini", badValue), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Marks an edited register before each attempt, so a partial load into edited would show
        // up.
        view_.edited[0x40] = 777;
        recorder_.messages.clear();
        Open(c.path);
        // A cancelled dialog shows nothing; each real failure shows at least one message.
        EXPECT_EQ(recorder_.messages.empty(), c.messages == 0);
        EXPECT_EQ(view_.file_settings, first);
        EXPECT_EQ(view_.edited[0x40], 777);
        EXPECT_EQ(Name(), QString::fromStdString(firstPath.string()));
        // Undo must bring back the first file as a whole, which proves the stored file set was not
        // mixed with the failed one.
        Click("btnSettingsUndo");
        EXPECT_EQ(view_.edited, first);
    }
}

TEST_F(ChargerSettingsTest, KeyMissingFromTheFileKeepsThePreviousLoadsValue) {
    ChargerSettingsValues first = Profile(120, 0, 22);
    first[kSetCapacityBatt] = 123;
    Open(WriteSettingsFile("first.ini", first));
    const std::string second =
        *ComposeDeviceSettings(kChargerSettingsTitle, ChargerSettingsKeys(), Profile(240, 1, 33));
    const std::size_t line = second.find("CapacityBatt");
    // Cuts the CapacityBatt line through its '\n'. The second load then lacks the key, so capacity
    // keeps 123 from the first file while register 0x07 takes 33 from the second.
    const std::string without = second.substr(0, line) + second.substr(second.find('\n', line) + 1);
    Open(WriteFile("second.ini", without));
    EXPECT_EQ(view_.edited[kSetCapacityBatt], 123);
    EXPECT_EQ(view_.edited[0x07], 33);
}

TEST_F(ChargerSettingsTest, UndoGoesBackToWhereTheSettingsCameFrom) {
    const ChargerSettingsValues file = Profile(360, 2, 44);
    const struct {
        const char* label;
        std::function<void()> take;
        ChargerSettingsValues expected;
    } cases[] = {
        {"nothing taken yet", [] {}, view_.received.settings},
        {"received", [this] { Click("btnSettingsReceive"); }, view_.received.settings},
        {"opened", [&] { Open(WriteSettingsFile("u.ini", file)); }, file},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        c.take();
        // Flipping bits in register 0x50 and setting the address to 99 makes edited and link
        // differ from every source, so the Undo check cannot pass by accident.
        view_.edited[0x50] ^= 0x5A5A;
        view_.link[0] = 99;
        const int before = refreshes_;
        Click("btnSettingsUndo");
        EXPECT_EQ(view_.edited, c.expected);
        EXPECT_EQ(view_.link, view_.received.link);
        EXPECT_EQ(refreshes_, before + 1);
    }
    EXPECT_TRUE(recorder_.messages.empty());
}

TEST_F(ChargerSettingsTest, SendRefusesWhatTheDeviceMustNotGet) {
    const QString undefined = QStringLiteral("Настройки не определены");
    const QString invalid = QStringLiteral("Не корректные настройки");
    const struct {
        const char* label;
        std::function<void()> setup;
        QString message;
    } cases[] = {
        {"not available", [this] { view_.not_available = true; },
         QStringLiteral("Устройство не доступно")},
        {"neither received nor opened", [] {}, undefined},
        {"battery type 99",
         [this] {
             Click("btnSettingsReceive");
             view_.edited[kSetTypeBatt] = 99;
         },
         invalid},
        {"voltage code 110",
         [this] {
             Click("btnSettingsReceive");
             view_.edited[kSetTypeBattVoltage] = 110;
         },
         invalid},
        {"broadcast address",
         [this] {
             Click("btnSettingsReceive");
             view_.link[0] = 0;
         },
         invalid},
        {"address 248",
         [this] {
             Click("btnSettingsReceive");
             view_.link[0] = 248;
         },
         invalid},
        {"baud code 6",
         [this] {
             Click("btnSettingsReceive");
             view_.link[1] = 6;
         },
         invalid},
        {"parity code 3",
         [this] {
             Click("btnSettingsReceive");
             view_.link[2] = 0x0300;
         },
         invalid},
        {"stop-bit code 3",
         [this] {
             Click("btnSettingsReceive");
             view_.link[2] = 0x0003;
         },
         invalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case starts from a fresh view and the received sets, so edits from the previous
        // case cannot leak into it.
        view_ = ChargerView{};
        view_.received.settings = Profile(240, 1, 11);
        view_.received.link = {1, 4, 0};
        c.setup();
        // Validation sets this register to 1, which tells whether a refusal came from validation
        // or from an earlier check.
        view_.edited[kSetWaySaveSettings] = 0;
        recorder_.messages.clear();
        const int before = refreshes_;
        Click("btnSettingsSend");
        // Each refusal shows exactly one message and queues nothing.
        ASSERT_EQ(recorder_.messages.size(), 1u);
        EXPECT_EQ(recorder_.messages[0].text, c.message);
        EXPECT_FALSE(BlockQueued(kChargerBlockSettings));
        EXPECT_FALSE(BlockQueued(kChargerBlockLink));
        // Validation ran and corrected the set: the pages show what it left.
        const bool validated = c.message == invalid;
        // Only the invalid cases reach validation. The unavailable device and the undefined
        // settings are turned away before it, so they neither change the register nor refresh the
        // pages.
        EXPECT_EQ(view_.edited[kSetWaySaveSettings], validated ? 1 : 0);
        EXPECT_EQ(refreshes_, before + (validated ? 1 : 0));
    }
    // No refusal starts a polling cycle.
    EXPECT_EQ(cycleStarts_, 0);
}

TEST_F(ChargerSettingsTest, SendQueuesTheWholeSettingsBlockAndTheLinkSet) {
    Click("btnSettingsReceive");
    // A link set unlike the received one, so the queued link values can only have come from the
    // edit.
    view_.link = {9, 5, 0x0101};
    Click("btnSettingsSend");
    EXPECT_TRUE(recorder_.messages.empty());
    const RegisterBlock& settings = Model().blocks[kChargerBlockSettings];
    const RegisterBlock& link = Model().blocks[kChargerBlockLink];
    // All 32 bytes are 0xFF: the whole settings block is marked both for writing and as edited.
    EXPECT_EQ(settings.write_request_map, std::vector<std::uint8_t>(32, 0xFF));
    EXPECT_EQ(settings.edit_map, std::vector<std::uint8_t>(32, 0xFF));
    EXPECT_TRUE(
        std::equal(view_.edited.begin(), view_.edited.end(), settings.values_to_write.begin()));
    // Receive copied the received settings and nothing was edited, so what is queued is the
    // device's own set.
    EXPECT_EQ(view_.edited, view_.received.settings);
    // The low three bits are set, one for each of the three link values queued below.
    EXPECT_EQ(link.write_request_map, std::vector<std::uint8_t>{0x07});
    EXPECT_EQ(link.values_to_write, (std::vector<std::uint16_t>{9, 5, 0x0101}));
    EXPECT_NE(settings.poll_mode & kPollWriteOnce, 0);
    EXPECT_NE(link.poll_mode & kPollWriteOnce, 0);
    // One accepted send starts exactly one cycle.
    EXPECT_EQ(cycleStarts_, 1);
}

TEST_F(ChargerSettingsTest, SaveWritesTheEditedSettingsAsTheyStand) {
    Click("btnSettingsReceive");
    view_.edited[kSetTypeBatt] = 99;
    // As a uint16_t, -24 becomes 65536 - 24 = 65512, the number the file check below looks for.
    view_.edited[StageIndex(3, kStageFTemp)] = static_cast<std::uint16_t>(-24);
    const std::filesystem::path path = Folder() / "saved.ini";
    FileDialogAnswer answer(path);
    Click("btnSettingsSave");
    EXPECT_EQ(ReadFile(path),
              *ComposeDeviceSettings(kChargerSettingsTitle, ChargerSettingsKeys(), view_.edited));
    EXPECT_NE(ReadFile(path).find("=65512      //"), std::string::npos);
    // Save writes the set as it stands, without validating it, so the invalid battery type stays.
    EXPECT_EQ(view_.edited[kSetTypeBatt], 99);
    EXPECT_EQ(Name(), kFromDevice);
}

TEST_F(ChargerSettingsTest, CompareOnlyTellsItIsNotThere) {
    // Compare is a service item and is shown before it is clicked.
    window_.ShowServiceItems();
    Click("btnSettingsCompare");
    EXPECT_EQ(recorder_.Count(QStringLiteral("Обработчик не реализован")), 1);
}

}  // namespace
}  // namespace veltrona
