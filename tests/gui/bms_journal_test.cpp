// The alarm journal page fed from the stand-in BMS, its progress line and its CSV file.

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTableView>

#include "devices/bms/bms_journal.h"
#include "devices/bms/bms_map.h"
#include "devices/bms/bms_window.h"
#include "tests/gui/gui_test_support.h"

namespace veltrona {
namespace {

using BmsJournalLiveTest = StandInTest;

// The program is started with FrameEndByLength set in its ini. Before the port opens, the progress
// line reads 0 of 768. The test then waits for the progress line to hide and rebuilds the expected
// rows itself from the bus registers through the same BmsJournalRecords/BmsJournalRows chain.
// Every cell of the table model must equal those rows.
TEST_F(BmsJournalLiveTest, ListsTheStandInHistoryNewestFirstAndSavesItAsCsv) {
    // Answers any prompt with kYes. Saving must still produce no message at all.
    MessageRecorder recorder{MessageAnswer::kYes};
    QSettings(folder_.filePath("veltrona.ini"), QSettings::IniFormat)
        .setValue("Link/FrameEndByLength", true);
    ASSERT_NO_FATAL_FAILURE(StartProgram(BmsAloneSettings()));
    TFormSku& window = *windows_->sku;
    window.show();
    Find<QAction>(window, "tbtnDeviceErrorList")->trigger();
    auto* progress = Find<QLabel>(window, "lblJournalProgress");
    QAbstractItemModel* list = Find<QTableView>(window, "sgJournal")->model();
    EXPECT_TRUE(Find<QWidget>(window, "pnlErrorList")->isVisible() && progress->isVisible());
    EXPECT_EQ(progress->text(), "Прочитано записей: 0 из 768");

    ASSERT_NO_FATAL_FAILURE(OpenStandInPort(General()));
    ASSERT_TRUE(WaitFor([&] { return progress->isHidden(); }));
    std::vector<std::uint16_t> journal(kBmsJournalRecords * kBmsRecordRegisters);
    for (std::size_t i = 0; i < journal.size(); ++i)
        journal[i] = bus_->Register(sim::DeviceId::kBms, static_cast<std::uint16_t>(0x7400 + i));
    const std::vector<BmsJournalRow> rows =
        BmsJournalRows(BmsJournalRecords(journal, kBmsJournalRecords));
    ASSERT_EQ(rows.size(), sim::BmsSim::kHistoryRecords);
    EXPECT_EQ(rows.front()[0], std::to_string(sim::BmsSim::kHistoryRecords - 1)) << "newest";
    ASSERT_EQ(list->rowCount(), static_cast<int>(rows.size()));
    for (int i = 0; i < list->rowCount() * list->columnCount(); ++i) {
        // One flat index walks every cell. With 5 columns, for example, i = 7 gives row 1, column
        // 2.
        const int r = i / list->columnCount(), c = i % list->columnCount();
        EXPECT_EQ(list->index(r, c).data().toString().toStdString(), rows[r][c]) << r;
    }

    const std::filesystem::path folder = folder_.path().toStdString();
    // The dialog is answered with "journal" and no extension, and the file appears as journal.csv.
    FileDialogAnswer files(folder / "journal");
    Find<QPushButton>(window, "btnJournalSave")->click();
    EXPECT_EQ(ReadFile(folder / "journal.csv"), BmsJournalCsv(rows));
    EXPECT_TRUE(recorder.messages.empty());
    // A new alarm: the unit logs it, and the list shows it newest without a restart.
    ASSERT_EQ(bus_->Command("set bms 0x7001 2900"), "ok");
    ASSERT_EQ(bus_->Command("set bms 0x7000 3000"), "ok");
    // The list must grow beyond the row count read before, and the new top row's third column must
    // show "1 (COV)".
    ASSERT_TRUE(WaitFor([&] { return list->rowCount() > static_cast<int>(rows.size()); }));
    EXPECT_EQ(list->index(0, 2).data().toString(), "1 (COV)");
}

}  // namespace
}  // namespace veltrona
