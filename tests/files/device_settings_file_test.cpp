/*
 * Tests the device settings file: CP1251 text whose first line is a title and whose other lines
 * are key=value entries from a key table, each key naming an index in the value array.
 * ComposeDeviceSettings builds the bytes, and SaveDeviceSettings writes them with the ini
 * extension, asking through the MessageSink before overwriting. LoadDeviceSettings and
 * ReadDeviceSettings read files leniently, while ReadCompleteDeviceSettings and
 * LoadCompleteDeviceSettings take a file only when it is whole. Messages go to the sink, which
 * Recorder captures, and each test runs in a fresh mkdtemp folder.
 */
#include "files/device_settings_file.h"
#include "base/running_program.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "files/atomic_save.h"
#include "files/cp1251.h"
#include "files/cp1251_names.h"

namespace veltrona {
namespace {

constexpr std::string_view kTitle = "НАСТРОЙКИ ПРИБОРА ТАРВОЛЕН";

// Deliberately not in register order, to show that lines follow the table.
constexpr std::array<DeviceSettingsKey, 4> kKeys{{
    {"WaySaveSettings", 0, "Способ сохранения настроек"},
    {"DeviceIdentity", 2, "Идентификатор прибора"},
    {"ControlMode", 1, "Режим управления"},
    {"ЁмкостьАКБ", 3, "Ёмкость батареи, А·ч"},
}};

// The values are in register order: 65531 is -5 as a 16-bit two's complement, and 65535 is the top
// of the range.
constexpr std::array<std::uint16_t, 4> kValues{1, 0, 65531, 65535};

// Keeps the text of each message, answers yes/no questions with answer, and answers any other
// message with kOk.
struct Recorder {
    std::vector<std::string> shown;
    MessageAnswer answer = MessageAnswer::kYes;
    MessageSink Sink() {
        return [this](std::string_view text, std::string_view, MessageButtons buttons) {
            shown.emplace_back(text);
            return buttons == MessageButtons::kYesNo ? answer : MessageAnswer::kOk;
        };
    }
};

std::string Contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// value() throws when the text has no CP1251 form, so a bad fixture fails the test at once.
std::string Cp1251(std::string_view utf8) {
    return Utf8ToCp1251(utf8).value();
}

std::string Golden() {
    return Contents(std::filesystem::path(BesideRunningProgram(VELTRONA_TESTS_DIR)) / "files" /
                    "golden" / "device_settings_small.ini");
}

class DeviceSettingsFile : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "dsXXXXXX").string();
        // mkdtemp fills in the XXXXXX in place and creates the folder, so each test starts with an
        // empty folder.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // Loads a file made of the title and the given lines (UTF-8) into target.
    bool LoadLines(const std::string& lines, std::array<std::uint16_t, 4>& target) {
        // The title line ends with CR LF, as it does in saved files.
        const std::string bytes = Cp1251(std::string(kTitle) + "\r\n" + lines);
        MemorySource source(bytes);
        return ReadDeviceSettings(source, kTitle, kKeys, target, recorder_.Sink());
    }

    std::filesystem::path folder_;
    Recorder recorder_;
};

TEST_F(DeviceSettingsFile, SavesTheGoldenBytesAndLoadsThemBack) {
    const std::string golden = Golden();
    // 367 bytes is the golden size for these four keys and values.
    ASSERT_EQ(golden.size(), 367u);
    EXPECT_EQ(ComposeDeviceSettings(kTitle, kKeys, kValues), golden);

    // Saving under a .txt name writes the .ini file instead and leaves no .txt file behind.
    ASSERT_TRUE(SaveDeviceSettings(folder_ / "chrg.txt", kTitle, kKeys, kValues, recorder_.Sink()));
    EXPECT_EQ(Contents(folder_ / "chrg.ini"), golden);
    EXPECT_FALSE(std::filesystem::exists(folder_ / "chrg.txt"));

    std::array<std::uint16_t, 4> loaded{};
    ASSERT_TRUE(LoadDeviceSettings(folder_ / "chrg.ini", kTitle, kKeys, loaded, recorder_.Sink()));
    EXPECT_EQ(loaded, kValues);
    // A clean save and load show no messages.
    EXPECT_TRUE(recorder_.shown.empty());
}

TEST_F(DeviceSettingsFile, OverwriteAsksFirst) {
    const auto path = folder_ / "chrg.ini";
    ASSERT_TRUE(AtomicSave(path, std::string(2000, 'x')));
    recorder_.answer = MessageAnswer::kNo;
    // A No answer leaves the existing 2000-byte file untouched.
    EXPECT_FALSE(SaveDeviceSettings(path, kTitle, kKeys, kValues, recorder_.Sink()));
    EXPECT_EQ(Contents(path), std::string(2000, 'x'));
    recorder_.answer = MessageAnswer::kYes;
    EXPECT_TRUE(SaveDeviceSettings(path, kTitle, kKeys, kValues, recorder_.Sink()));
    EXPECT_EQ(Contents(path), Golden());
    // Both saves asked the overwrite question; the first one is checked here.
    ASSERT_EQ(recorder_.shown.size(), 2u);
    EXPECT_EQ(recorder_.shown[0], "Файл с указанным именем уже существует\r\nЖелаете переписать");

    recorder_.shown.clear();
    // Values given as {} are refused with a single message, and no overwrite question is asked
    // even though the file exists.
    EXPECT_FALSE(SaveDeviceSettings(path, kTitle, kKeys, {}, recorder_.Sink()));
    EXPECT_EQ(recorder_.shown, std::vector<std::string>{"Настройки не определены"});
}

TEST_F(DeviceSettingsFile, ExtensionInOtherLettersIsKept) {
    // A .txt choice becomes .ini, while .INI is already ini in other letters and is used as it is.
    // Both files exist beforehand, so each save asks once.
    for (const auto& [chosen, written] : {std::pair{"a.txt", "a.ini"}, {"b.INI", "b.INI"}}) {
        ASSERT_TRUE(AtomicSave(folder_ / written, "old"));
        EXPECT_TRUE(SaveDeviceSettings(folder_ / chosen, kTitle, kKeys, kValues, recorder_.Sink()));
        EXPECT_EQ(Contents(folder_ / written), Golden()) << chosen;
    }
    EXPECT_EQ(recorder_.shown.size(), 2u);  // the overwrite questions
    // Exactly two files remain: no .txt file and nothing left over from the atomic save.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 2);
}

TEST_F(DeviceSettingsFile, WithoutTheConverterNothingIsWrittenOrTakenOver) {
    const auto old = folder_ / "old.ini";
    ASSERT_TRUE(AtomicSave(old, Golden()));
    const char* const code_page = cp1251_names::code_page;
    // An unknown code page name makes every conversion fail.
    cp1251_names::code_page = "NO-SUCH-CODE-PAGE";

    EXPECT_FALSE(SaveDeviceSettings(folder_ / "new.txt", kTitle, kKeys, kValues, recorder_.Sink()));
    // Neither the new file nor the existing one is written, and each attempt shows one write
    // error.
    EXPECT_FALSE(SaveDeviceSettings(old, kTitle, kKeys, kValues, recorder_.Sink()));
    EXPECT_EQ(recorder_.shown,
              (std::vector<std::string>{"Ошибка записи файла", "Ошибка записи файла"}));
    EXPECT_EQ(Contents(old), Golden());

    recorder_.shown.clear();
    std::array<std::uint16_t, 4> target{9, 9, 9, 9};
    EXPECT_FALSE(LoadDeviceSettings(old, kTitle, kKeys, target, recorder_.Sink()));
    EXPECT_EQ(recorder_.shown, std::vector<std::string>{"Ошибка чтения файла"});
    // The failed load leaves the target as it was.
    EXPECT_EQ(target, (std::array<std::uint16_t, 4>{9, 9, 9, 9}));

    // The name is restored before the folder check so that later tests convert normally.
    cp1251_names::code_page = code_page;
    // Only old.ini is there, so the failed saves created no file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 1);
}

TEST_F(DeviceSettingsFile, LoadRules) {
    std::array<std::uint16_t, 4> target{9, 9, 9, 9};
    // Case ignored in title and keys; unknown keys passed over; an empty value is 0; a signed
    // register's negative value is kept as its two's complement; the last of two lines wins.
    const std::string bytes = Cp1251(
        "настройки прибора тарволен\r\n"
        "devicEidentity = -5 // x\r\n"
        "Unknown=abc\r\n"
        "WAYSAVESETTINGS=\r\n"
        "ёмкостьакб=1\r\n"
        "ЁмкостьАКБ=2");
    MemorySource source(bytes);
    EXPECT_TRUE(ReadDeviceSettings(source, kTitle, kKeys, target, recorder_.Sink()));
    // WaySaveSettings (register 0) is empty and gives 0. ControlMode (register 1) is absent and
    // keeps 9. DeviceIdentity (register 2) is -5 and gives 65531, with the text after the value
    // ignored. The second capacity line sets register 3 to 2.
    EXPECT_EQ(target, (std::array<std::uint16_t, 4>{0, 9, 65531, 2}));
    EXPECT_TRUE(recorder_.shown.empty());

    const std::string other_bytes = Cp1251("НАСТРОЙКИ ПРИБОРА ТЛ-7150\r\nControlMode=1\r\n");
    MemorySource other(other_bytes);
    // A different title rejects the file with one message.
    EXPECT_FALSE(ReadDeviceSettings(other, kTitle, kKeys, target, recorder_.Sink()));
    EXPECT_EQ(recorder_.shown, std::vector<std::string>{"Файл не содержит настроек прибора"});

    recorder_.shown.clear();
    EXPECT_FALSE(LoadDeviceSettings(folder_ / "none.ini", kTitle, kKeys, target, recorder_.Sink()));
    // A missing file shows two messages, the first of them naming the settings file.
    EXPECT_EQ(recorder_.shown, (std::vector<std::string>{"Ошибка открытия файла настроек",
                                                         "Ошибка открытия файла"}));
}

TEST_F(DeviceSettingsFile, ValueOutsideSixteenBitsFailsTheLoad) {
    // Each bad value is either outside -32768..65535 or not a whole number: too high, too low, a
    // fraction, text, or too many digits for any integer.
    for (const char* bad : {"65536", "-32769", "1.5", "abc", "99999999999999999999"}) {
        std::array<std::uint16_t, 4> target{};
        recorder_.shown.clear();
        EXPECT_FALSE(LoadLines(
            "ControlMode=7\r\nDeviceIdentity=" + std::string(bad) + "\r\nWaySaveSettings=3\r\n",
            target))
            << bad;
        // Loading stops at the bad line. ControlMode=7 before it stays in register 1, but
        // WaySaveSettings=3 after it never reaches register 0.
        EXPECT_EQ(target, (std::array<std::uint16_t, 4>{0, 7, 0, 0})) << bad;
        ASSERT_EQ(recorder_.shown.size(), 1u);
        // The message quotes the bad text.
        EXPECT_NE(recorder_.shown[0].find(bad), std::string::npos);
    }
    std::array<std::uint16_t, 4> target{};
    EXPECT_TRUE(LoadLines("ControlMode=-32768\r\nDeviceIdentity=65535\r\n", target));
    // Both ends of the range load: -32768 gives 32768 in register 1, and 65535 stays 65535 in
    // register 2.
    EXPECT_EQ(target, (std::array<std::uint16_t, 4>{0, 32768, 65535, 0}));
}

// A restore takes a file only when every key is there once and every line reads; what is
// wrong is listed, and the target keeps its values.
TEST_F(DeviceSettingsFile, StrictReaderTakesOnlyACompleteFile) {
    using F = SettingsLineFault;
    const std::string whole =
        "WaySaveSettings=1\r\nDeviceIdentity=-5\r\n\r\n// note\r\nControlMode=7\r\n"
        "ЁмкостьАКБ=2\r\n";
    struct Case {
        const char* name;
        std::string lines;
        // missing and duplicated hold positions in kKeys, not registers: DeviceIdentity is entry 1
        // though it sets register 2, and ControlMode is entry 2 though it sets register 1.
        std::vector<std::size_t> missing;
        std::vector<std::size_t> duplicated;
        std::vector<SettingsLineProblem> unreadable;
    };
    const Case kCases[] = {
        {"complete, with a blank and a comment line", whole, {}, {}, {}},
        {"a key left out", "WaySaveSettings=1\r\nControlMode=7\r\nЁмкостьАКБ=2\r\n", {1}, {}, {}},
        {"a key twice", whole + "controlmode=8\r\n", {}, {2}, {}},
        {"cut inside the last value",
         whole.substr(0, whole.size() - 2),
         {3},
         {},
         {{7, F::kNoLineEnd}}},
        {"no value", whole + "ControlMode=\r\n", {}, {}, {{8, F::kNoValue}}},
        {"a bad value", whole + "ControlMode=65536\r\n", {}, {}, {{8, F::kBadValue}}},
        {"NUL in a key",
         whole + std::string("Control\0Mode=7\r\n", 16),
         {},
         {},
         {{8, F::kControlByte}}},
        {"past the line buffer",
         whole + "ControlMode=7 //" + std::string(300, 'x') + "\r\n",
         {},
         {},
         {{8, F::kTooLong}}},
        {"no separator", whole + "ControlMode 7\r\n", {}, {}, {{8, F::kNoKey}}},
        {"an unknown key", whole + "Colour=7\r\n", {}, {}, {{8, F::kUnknownKey}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = Cp1251(std::string(kTitle) + "\r\n" + c.lines);
        MemorySource source(bytes);
        std::array<std::uint16_t, 4> target{9, 9, 9, 9};
        const SettingsFileCheck check = ReadCompleteDeviceSettings(source, kTitle, kKeys, target);
        const bool complete = c.missing.empty() && c.duplicated.empty() && c.unreadable.empty();
        EXPECT_EQ(check.status,
                  complete ? SettingsFileStatus::kComplete : SettingsFileStatus::kIncomplete);
        EXPECT_EQ(check.missing, c.missing);
        EXPECT_EQ(check.duplicated, c.duplicated);
        ASSERT_EQ(check.unreadable.size(), c.unreadable.size());
        for (std::size_t i = 0; i < c.unreadable.size(); ++i) {
            EXPECT_EQ(check.unreadable[i].line, c.unreadable[i].line);
            EXPECT_EQ(check.unreadable[i].fault, c.unreadable[i].fault);
        }
        using Values = std::array<std::uint16_t, 4>;
        // An incomplete file leaves every register at 9. A complete one fills all four in register
        // order: 1, 7, 65531, 2.
        const Values expected = complete ? Values{1, 7, 65531, 2} : Values{9, 9, 9, 9};
        EXPECT_EQ(target, expected);
    }

    const std::string other = Cp1251("НАСТРОЙКИ ПРИБОРА ТЛ-7150\r\n" + whole);
    MemorySource source(other);
    std::array<std::uint16_t, 4> target{};
    // A different title gives kNotSettings, and a missing file gives kCannotOpen.
    EXPECT_EQ(ReadCompleteDeviceSettings(source, kTitle, kKeys, target).status,
              SettingsFileStatus::kNotSettings);
    EXPECT_EQ(LoadCompleteDeviceSettings(folder_ / "none.ini", kTitle, kKeys, target).status,
              SettingsFileStatus::kCannotOpen);
}

}  // namespace
}  // namespace veltrona
