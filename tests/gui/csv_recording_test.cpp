/*
 * Starts the whole program against simulated devices on a test bus and checks the CSV recording
 * that the actRecordCsv action switches on and off. Each test starts with settings for three
 * devices and opens the bus port. It then answers the file dialog and message boxes and reads back
 * the file, the status bar and the log. A recording holds one header and then one row per value
 * read, until the action is unticked.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStringList>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "tests/gui/gui_test_support.h"

namespace veltrona {
namespace {

const QString kWarning = QStringLiteral("Предупреждение");
constexpr std::string_view kHeader = "time,device,address,raw,value,name\n";

// All three stand-ins on the bus, the BMS at its own address, a short TimeRest.
std::string ThreeDeviceSettings() {
    // The pattern includes the section name and padded key, so only the BMS address line is
    // rewritten.
    const std::string bms = "BMS_Settings\r\nAddress                                 =";
    const std::string text =
        Replace(DefaultSettings(), bms + "3", bms + std::to_string(kStandInBmsAddress));
    return Replace(text, "=20000\r\n", "=2000\r\n");
}

// Row counts in the status bar, 0 while it shows none.
unsigned long long ShownRows(TFormGeneral& general) {
    const QString text = Find<QLabel>(general, "sbGeneralPanel1")->text();
    // The count is the last space-separated word; a word that is not a number also gives 0.
    return text.isEmpty() ? 0 : text.section(QLatin1Char(' '), -1).toULongLong();
}

class CsvRecordingTest : public StandInTest {
  protected:
    QAction& Record() { return *Find<QAction>(General(), "actRecordCsv"); }
    std::filesystem::path File() const { return folder_.filePath("rows.csv").toStdString(); }

    // Every message box is answered and recorded; a test sets another answer where a question
    // matters.
    MessageRecorder messages_{MessageAnswer::kOk};
};

TEST_F(CsvRecordingTest, RecordsEveryDeviceAsReadAndUntickingClosesTheFile) {
    ASSERT_NO_FATAL_FAILURE(StartProgram(ThreeDeviceSettings()));
    // A value of each stand-in the recording must carry as read.
    struct Expected {
        const char* command;
        const char* row;
    };
    constexpr Expected kExpected[] = {
        {"set charger 0x0613 12345", ",TARVOLEN,0x0613,12345,"},
        {"set inverter 0x0007 3", ",TL_7150,0x0007,3,"},
        {"set bms 0x0017 77", ",BMS,0x0017,77,"},
    };
    // Each device gets a known register value before polling, so its row can be found by address
    // and raw value.
    for (const Expected& e : kExpected)
        ASSERT_EQ(bus_->Command(e.command), "ok") << e.command;
    ASSERT_NO_FATAL_FAILURE(OpenStandInPort(General()));

    FileDialogAnswer dialog(File());
    Record().trigger();
    EXPECT_TRUE(Record().isChecked());
    ASSERT_EQ(dialog.folders.size(), 1u);
    // The recording dialog opens at the home folder itself, not at a proposed file name in it.
    EXPECT_EQ(dialog.folders[0], HomeFolder());
    EXPECT_EQ(Find<QLabel>(General(), "sbGeneralPanel0")->text(), "Запись: rows.csv");
    auto* log = Find<QPlainTextEdit>(General(), "reStatusPort");
    const QString path = QString::fromStdString(File().string());
    EXPECT_TRUE(log->toPlainText().contains("  Запись в CSV: " + path));

    for (const Expected& e : kExpected) {
        EXPECT_TRUE(WaitFor([&] { return ReadFile(File()).find(e.row) != std::string::npos; }))
            << e.row;
    }
    ASSERT_TRUE(WaitFor([&] { return ShownRows(General()) > 0; }));
    const unsigned long long shown = ShownRows(General());
    // A second rise shows that the count keeps updating while recording.
    EXPECT_TRUE(WaitFor([&] { return ShownRows(General()) > shown; }));

    Record().trigger();
    EXPECT_FALSE(Record().isChecked());
    EXPECT_EQ(Find<QLabel>(General(), "sbGeneralPanel0")->text(), QString());
    EXPECT_TRUE(log->toPlainText().contains("  Запись в CSV остановлена: " + path));
    const std::string closed = ReadFile(File());
    // Polling goes on; the file does not.
    const std::size_t requests = bus_->RequestCount();
    // Twenty more requests give polling time to add rows if the file were still open.
    ASSERT_TRUE(WaitFor([&] { return bus_->RequestCount() > requests + 20; }));
    EXPECT_EQ(ReadFile(File()), closed);

    ASSERT_EQ(closed.substr(0, kHeader.size()), kHeader);
    const QStringList rows =
        QString::fromStdString(closed.substr(kHeader.size())).split(QLatin1Char('\n'));
    ASSERT_GT(rows.size(), 1);
    EXPECT_EQ(rows.back(), QString());  // the last row is complete
    const QRegularExpression row(QStringLiteral(
        R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d,(TARVOLEN|TL_7150|BMS),0x[0-9A-F]{4},\d+,)"));
    // Stops before the empty element that follows the final newline.
    for (qsizetype i = 0; i + 1 < rows.size(); ++i) {
        ASSERT_TRUE(row.match(rows[i]).hasMatch()) << rows[i].toStdString();
    }
    EXPECT_TRUE(messages_.messages.empty());
}

// Choices that never start a recording, or end it at once: the tick goes off, the status bar
// shows no file, and only a failure is told.
TEST_F(CsvRecordingTest, ACancelledOrFailingChoiceLeavesTheItemUnticked) {
    ASSERT_NO_FATAL_FAILURE(StartProgram(ThreeDeviceSettings()));
    ASSERT_NO_FATAL_FAILURE(OpenStandInPort(General()));
    struct Case {
        const char* name;
        std::optional<std::filesystem::path> choice;
        bool told;
    };
    const Case kCases[] = {
        {"cancelled", std::nullopt, false},
        {"full device", std::filesystem::path("/dev/full"), true},
        {"missing folder", File().parent_path() / "missing" / "rows.csv", true},
    };
    // The device is there: it is replaced, and only then does the failure show.
    messages_.answer = MessageAnswer::kNo;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        messages_.messages.clear();
        FileDialogAnswer dialog(c.choice);
        Record().trigger();
        // Polled rather than checked at once, so a tick that goes off after the trigger returns is
        // still seen.
        ASSERT_TRUE(WaitFor([&] { return !Record().isChecked(); }));
        EXPECT_EQ(Find<QLabel>(General(), "sbGeneralPanel0")->text(), QString());
        EXPECT_EQ(Find<QLabel>(General(), "sbGeneralPanel1")->text(), QString());
        ASSERT_EQ(messages_.messages.empty(), !c.told);
        if (c.told) {
            // Only the last message is checked, so a question asked before the warning does not
            // matter.
            EXPECT_EQ(messages_.messages.back().caption, kWarning);
        }
    }
}

// A file already there gets rows after its own, is replaced, or is left alone, as answered.
TEST_F(CsvRecordingTest, AnExistingFileIsAppendedToReplacedOrLeftAlone) {
    ASSERT_NO_FATAL_FAILURE(StartProgram(ThreeDeviceSettings()));
    ASSERT_NO_FATAL_FAILURE(OpenStandInPort(General()));
    std::string old(kHeader);
    old += "old row\n";
    for (const MessageAnswer answer :
         {MessageAnswer::kYes, MessageAnswer::kNo, MessageAnswer::kCancel}) {
        // Binary mode writes each '\n' as one byte, so old.size() is the exact size compared
        // below.
        std::ofstream(File(), std::ios::binary) << old;
        messages_.answer = answer;
        FileDialogAnswer dialog(File());
        Record().trigger();
        if (answer != MessageAnswer::kCancel) {
            // For Yes and No, rows must arrive before the item is unticked; Cancel starts no
            // recording, so there is nothing to untick.
            ASSERT_TRUE(WaitFor([&] { return ReadFile(File()).size() > old.size(); }));
            Record().trigger();
        }
        const std::string rows = ReadFile(File());
        // A header found anywhere past the first byte would mean that appending added a second
        // one.
        EXPECT_EQ(rows.find(kHeader, 1), std::string::npos);
        // Yes keeps the old row and appends, No replaces it, and Cancel leaves the file untouched.
        EXPECT_EQ(rows.find("old row") != std::string::npos, answer != MessageAnswer::kNo);
        EXPECT_EQ(rows.size() > old.size(), answer != MessageAnswer::kCancel);
    }
    // Checked on the last pass; the question names the effect of all three answers.
    EXPECT_TRUE(messages_.messages.back().text.endsWith(
        "«Да» — дописать в конец, «Нет» — заменить его, «Отмена» — не записывать."));
}

}  // namespace
}  // namespace veltrona
