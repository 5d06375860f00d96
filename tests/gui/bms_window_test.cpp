/*
 * Tests the BMS window, both on its own and inside the running program. The fixture feeds the
 * window directly, writing words into the BMS model's blocks and building a read report. It then
 * moves the values into a shared view and refreshes the table rows, as the main window does. These
 * checks cover the table rows and captions, the row marks, and the cell gauge pages. The live
 * tests start the program against a simulated BMS. They follow the general page through polls,
 * protections, a muted device and a lost port.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "devices/bms/bms_map.h"
#include "devices/bms/bms_view.h"
#include "devices/bms/bms_window.h"
#include "devices/bus_devices.h"
#include "shell/form_general.h"
#include "tests/gui/gui_test_support.h"
#include "ui/indicators.h"
#include "ui/register_table.h"

namespace veltrona {
namespace {

// The window on its own, fed as the main window feeds it.
class BmsWindowTest : public ::testing::Test {
  protected:
    BmsWindowTest() {
        // The German locale makes expected decimals use a comma; the destructor restores the C
        // locale so later tests are unaffected.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        devices_ = BuildBusDevices(BusDeviceSettings{});
        // The window takes the view it will draw from; every read the fixture makes goes through
        // the same view.
        window_.Attach(BmsLink{&view_, {}});
        window_.show();
    }
    // Frees the device list built in the constructor.
    ~BmsWindowTest() override {
        QLocale::setDefault(QLocale::c());
        DestroyDeviceList(devices_);
    }

    DeviceModel& Model() { return *devices_.At(kBmsIndex); }
    // An answered read of `words` from `start`, as the block engine leaves it.
    void Read(std::uint16_t start, const std::vector<std::uint16_t>& words) {
        // Maps a register address to its block and index in that block. An address outside the map
        // fails the test here.
        const std::optional<BmsRegisterRef> at = BmsLocate(start);
        ASSERT_TRUE(at.has_value());
        DeviceModel& model = Model();
        RegisterBlock& block = model.blocks[at->block];
        // Words go straight into the block's read buffer, starting at the located index.
        for (std::size_t k = 0; k < words.size(); ++k)
            block.values_read[at->index + k] = words[k];
        // Sets the model up as a finished read of exactly these words, which ReportOf turns into a
        // report.
        model.phase = kPhaseRead;
        model.current_block = at->block;
        model.transaction.operation = kOpRead;
        model.transaction.start = start;
        model.transaction.count = static_cast<std::uint16_t>(words.size());
        const TransactionReport report =
            ReportOf(kBmsIndex, model, TransactionOutcome::kReply, true);
        // The view takes the values before the rows are refreshed from the same report.
        TakeReceivedValues(report, view_);
        window_.RefreshBlockRows(report);
    }
    RegisterTableModel& Table() { return window_.tablePage().model(); }
    // Grid rows are one-based and model rows zero-based. Grid row 1 is model row 0.
    QString Cell(int gridRow, int column) { return Table().Text(gridRow - 1, column); }

    BmsView view_;
    DeviceList devices_;
    TFormSku window_;
    MessageRecorder recorder_{MessageAnswer::kYes};
};

TEST_F(BmsWindowTest, TableRowsAndTheirRefresh) {
    EXPECT_EQ(window_.windowTitle(), "СКУ");
    EXPECT_EQ(window_.size(), QSize(670, 746));
    auto* tabs = Find<QTabWidget>(window_, "pcGeneral");
    // Switching tabs and processing events lets each page lay out before its scroll bar is
    // checked.
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        QApplication::processEvents();
        const auto* area = static_cast<QScrollArea*>(tabs->widget(i));
        EXPECT_FALSE(area->verticalScrollBar()->isVisible()) << "General page tab " << i;
    }
    EXPECT_TRUE(Find<QWidget>(window_, "pnlGeneral")->isVisible());
    // 3831 data rows plus one grid row.
    EXPECT_EQ(Table().rowCount() + 1, 3832);
    // Rows 51, 658 and 759 carry an empty caption. From row 760 the journal runs in four-row
    // records: 760 to 3831 is 3072 rows, which is 768 records.
    const struct {
        int row;
        const char* caption;
    } captions[] = {{1, "DesignCapacityLsb"},
                    {51, ""},
                    {52, "CellVoltage_0"},
                    {655, "BatteryMode"},
                    {658, ""},
                    {756, "AddrDevice"},
                    {759, ""},
                    {760, "TimeLsb_0"},
                    {3831, "CellNumber_767"}};
    for (const auto& c : captions)
        EXPECT_EQ(Cell(c.row, 0), QString::fromUtf8(c.caption)) << c.row;

    QSignalSpy changed(&Table(), &QAbstractItemModel::dataChanged);
    // Turns one dataChanged signal into its first and last grid rows.
    auto rows = [&](int i) {
        return std::pair(changed[i][0].toModelIndex().row() + 1,
                         changed[i][1].toModelIndex().row() + 1);
    };
    // A single signal covers exactly the 75 rows read, 177 to 251, and the row before stays empty.
    // 3210 shows with three decimals as 3,210.
    Read(0x00AF, std::vector<std::uint16_t>(75, 3210));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(rows(0), std::pair(177, 251));
    EXPECT_EQ(Cell(251, 2), "3,210");
    EXPECT_EQ(Cell(176, 2), "");

    constexpr int kRecord = 5;
    // Record 5 starts at 0x7400 + 20 and at grid row 780. The time pair, low word first, is 0x259E
    // × 65536 + 0x9D80 = 631111680 + 40320 = 631152000. It shows on the upper half's row, with the
    // lower half's row left empty.
    Read(static_cast<std::uint16_t>(0x7400 + 4 * kRecord), {0x9D80, 0x259E, 15, 7});
    EXPECT_EQ(rows(1), std::pair(760 + 4 * kRecord, 763 + 4 * kRecord));
    EXPECT_EQ(Cell(760 + 4 * kRecord, 2), "");
    EXPECT_EQ(Cell(761 + 4 * kRecord, 2), "631152000");
    EXPECT_EQ(Cell(763 + 4 * kRecord, 2), "7");

    // 0x0001FFFF = 131071 shows as 131,071. 0xFFFFFFFF as a signed pair is -1, which shows as
    // -0,001. The lower halves' rows stay empty.
    Read(0x0008, {0xFFFF, 0x0001, 0xFFFF, 0xFFFF});
    EXPECT_EQ(Cell(10, 2), "131,071");
    EXPECT_EQ(Cell(12, 2), "-0,001");
    EXPECT_EQ(Cell(9, 2), "");

    // An unanswered read shows what the rows had.
    Model().transaction.start = 0x0008;
    Model().transaction.count = 4;
    // A report with no reply must leave the rows at their last shown values.
    const TransactionReport missed =
        ReportOf(kBmsIndex, Model(), TransactionOutcome::kNoReply, false);
    TakeReceivedValues(missed, view_);
    window_.RefreshBlockRows(missed);
    EXPECT_EQ(Cell(10, 2), "131,071");
}

TEST_F(BmsWindowTest, MarksStayOnDataRows) {
    // Shows the table page before the grid is sized.
    Find<QAction>(window_, "tbtnTable")->trigger();
    RegisterTablePage& page = window_.tablePage();
    RegisterTableView& grid = page.grid();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    // A grid taller than its rows: room below the last one.
    page.resize(700, 16 * (Table().rowCount() + 2) + 64);
    const int last = Table().rowCount() - 1;
    const QRect lastRect = grid.visualRect(Table().index(last, 0));
    const QPoint below(10, lastRect.bottom() + 4);
    // The point lies inside the viewport but on no row.
    ASSERT_LT(below.y(), grid.viewport()->height());
    ASSERT_LT(grid.indexAt(below).row(), 0);
    // Clicks with both buttons below the rows must mark nothing.
    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton})
        QTest::mouseClick(grid.viewport(), button, {}, below);
    // A mouse move there must leave no row hovered.
    QMouseEvent move(QEvent::MouseMove, below, grid.viewport()->mapToGlobal(below), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(grid.viewport(), &move);
    EXPECT_EQ(Table().hoveredRow(), -1);
    EXPECT_EQ(Table().marks(last), 0);

    // The last row takes both marks (green shows); a double click clears every row's marks,
    // also those scrolled out of view.
    page.resize(700, 500);
    grid.scrollToBottom();
    QApplication::processEvents();
    const QRect lastShown = grid.visualRect(Table().index(last, 0));
    Table().ToggleMark(0, kRowMarkYellow);
    const QPoint onLast = lastShown.center();
    // Left click then right click give the row both marks, shown green. A second right click takes
    // back its own mark, leaving the left click's, shown yellow.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, onLast);
    QTest::mouseClick(grid.viewport(), Qt::RightButton, {}, onLast);
    EXPECT_EQ(Table().index(last, 1).data(Qt::BackgroundRole).value<QColor>(), QColor(0, 255, 0));
    QTest::mouseClick(grid.viewport(), Qt::RightButton, {}, onLast);
    EXPECT_EQ(Table().index(last, 1).data(Qt::BackgroundRole).value<QColor>(), QColor(255, 255, 0));
    // A double click clears the marks on every row, including row 0, which is scrolled out of
    // view.
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, onLast);
    for (const int row : {0, last})
        EXPECT_EQ(Table().marks(row), 0) << row;

    // The alarm status button has no page: the table stays.
    Find<QAction>(window_, "tbtnDeviceErrorStatus")->trigger();
    EXPECT_TRUE(page.isVisible());
}

TEST_F(BmsWindowTest, CellGaugesPageOverTheReportedCellsAndRedOutsideTheLevels) {
    // Gauges are numbered within the shown page, not by cell.
    auto gauge = [&](int i) {
        return Find<QProgressBar>(window_, qPrintable(QStringLiteral("pbCell_%1").arg(i)));
    };
    auto red = [&](int i) {
        return gauge(i)->palette().color(QPalette::Highlight) == QColor::fromRgb(kLampRed);
    };
    auto page = [&] { return Find<QLabel>(window_, "lblCellsPage")->text(); };
    // Eleven cell voltages, cell 1 at 2999 and cell 2 at 3301.
    Read(0x0032, {3200, 2999, 3301, 3300, 3000, 3100, 3100, 3100, 3100, 3250, 3400});
    // The count of 11 cells gives two pages, 1 to 8 and 9 to 11.
    Read(0x0002, {11});
    EXPECT_FALSE(red(1)) << "no levels read yet";
    // With 3300 at 0x7000 and 3000 at 0x7003, only cells below 3000 or above 3300 turn red. That
    // makes cells 1 and 2 red, while cells 3 (3300) and 4 (3000), which sit on the levels, stay
    // unred.
    Read(0x7000, {3300, 3200, 2, 3000});
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(red(i), i == 1 || i == 2) << i;
    EXPECT_EQ(Find<QLabel>(window_, "lblCellValue_1")->text(), "2,999");
    // On the second page, gauge 2 is cell 11 at 3400: full, since it is above 3300, and red.
    Find<QToolButton>(window_, "btnCellsNext")->click();
    EXPECT_EQ(page(), "Элементы 9–11 из 11");
    EXPECT_EQ(gauge(2)->value(), gauge(2)->maximum()) << "above CovTrh";
    EXPECT_TRUE(red(2));
    // Gauge 3 lies past the eleventh cell, so it is disabled and its label is empty.
    EXPECT_FALSE(gauge(3)->isEnabled());
    EXPECT_EQ(Find<QLabel>(window_, "lblCellValue_3")->text(), "");
    // A count of 8 fits on one page, so Next is disabled.
    Read(0x0002, {8});
    EXPECT_EQ(page(), "Элементы 1–8 из 8");
    EXPECT_FALSE(Find<QToolButton>(window_, "btnCellsNext")->isEnabled());
}

// The window fed by the main window from the stand-in BMS, alone on the bus.
class BmsWindowLiveTest : public StandInTest {
  protected:
    MessageRecorder recorder_{MessageAnswer::kYes};
};

TEST_F(BmsWindowLiveTest, FillsFromTheStandInJournalIncludedAndHoldsItsRowsWhileSilent) {
    QSettings(folder_.filePath("veltrona.ini"), QSettings::IniFormat)
        .setValue("Link/FrameEndByLength", true);
    ASSERT_NO_FATAL_FAILURE(StartProgram(BmsAloneSettings()));
    RegisterTableModel& table = windows_->sku->tablePage().model();
    auto cell = [&](int gridRow) { return table.Text(gridRow - 1, 2); };
    ASSERT_NO_FATAL_FAILURE(OpenStandInPort(General()));
    // The last grid row filled means the whole journal has been read.
    ASSERT_TRUE(WaitFor([&] { return !cell(3831).isEmpty(); }));
    EXPECT_NE(cell(761), "0");   // the first record's time
    // Rows past the simulator's records read back as zero.
    EXPECT_EQ(cell(3829), "0");  // past the records: zeros
    // Grid row 756 is AddrDevice, which must match the simulator's address.
    EXPECT_EQ(cell(756), QString::number(kStandInBmsAddress));
    const QString soc = cell(24);
    ASSERT_FALSE(soc.isEmpty());

    // The new state of charge is set while muted, so it can only show after unmute.
    ASSERT_EQ(bus_->Command("mute bms"), "ok");
    ASSERT_EQ(bus_->Command("set bms 0x0017 77"), "ok");
    // Through the turn to unreachable, which its report shows on the general page, and an
    // unanswered request after it.
    QLineEdit& pack = *Find<QLineEdit>(*windows_->sku, "ePackVoltage");
    // The red pack field marks the turn to unreachable; a request after that must still leave the
    // row unchanged.
    ASSERT_TRUE(
        WaitFor([&] { return pack.palette().color(QPalette::Base) == QColor::fromRgb(kLampRed); }));
    const std::size_t requests = bus_->RequestCount();
    ASSERT_TRUE(WaitFor([&] { return bus_->RequestCount() > requests; }));
    EXPECT_EQ(cell(24), soc);
    ASSERT_EQ(bus_->Command("unmute bms"), "ok");
    // After unmute, the next poll brings in 77.
    ASSERT_TRUE(WaitFor([&] { return cell(24) == "77"; }));
}

TEST_F(BmsWindowLiveTest, GeneralPageFollowsTheRegistersProtectionsAndReachability) {
    // Neither the end of a frame nor the wait for a reply is at stake: frames end by length,
    // which reads the journal in seconds, and a shorter wait soon has the muted BMS unreachable.
    QSettings(folder_.filePath("veltrona.ini"), QSettings::IniFormat)
        .setValue("Link/FrameEndByLength", true);
    // ShortWait lets the muted BMS count as unreachable within the test's waits.
    ASSERT_NO_FATAL_FAILURE(StartProgram(ShortWait(BmsAloneSettings())));
    TFormSku& sku = *windows_->sku;
    RegisterTableModel& table = sku.tablePage().model();
    auto cell = [&](std::size_t block, std::size_t index) {
        return table.Text(static_cast<int>(BmsTableRow(block, index)) - 1, 2);
    };
    // Reads the "text" property, which serves both line edits and labels.
    auto text = [&](const QString& name) {
        return Find<QWidget>(sku, qPrintable(name))->property("text").toString();
    };
    auto lamp = [&](const char* name) {
        // Masks off the alpha byte before comparing with the lamp constants.
        return Find<TLampShape>(sku, name)->fill().rgb() & 0xFFFFFF;
    };
    auto gaugeRed = [&](int i) {
        const auto* gauge = Find<QProgressBar>(sku, qPrintable(QStringLiteral("pbCell_%1").arg(i)));
        return gauge->palette().color(QPalette::Highlight) == QColor::fromRgb(kLampRed);
    };
    auto fieldRed = [&] {
        return Find<QLineEdit>(sku, "ePackVoltage")->palette().color(QPalette::Base) ==
               QColor::fromRgb(kLampRed);
    };
    ASSERT_NO_FATAL_FAILURE(OpenStandInPort(General()));
    ASSERT_TRUE(WaitFor([&] { return !cell(kBmsBlockProtection, 0).isEmpty(); }));

    // Every status field as its table row, but the version and an unset time; the spreads.
    int fields = 0;
    // mid(1) strips the leading "e", so "ePackVoltage" compares against the status register name
    // "PackVoltage".
    for (const QLineEdit* field : Find<QWidget>(sku, "pnlGeneral")->findChildren<QLineEdit*>()) {
        const std::string name = field->objectName().mid(1).toStdString();
        for (std::size_t i = 0; i < kBmsBlocks[kBmsBlockStatus].count; ++i)
            if (BmsRegisterName(kBmsBlockStatus, i) == name) {
                QString raw = cell(kBmsBlockStatus, i);
                // A time of 65535 shows as a dash, not as the number.
                if (name.find("Time") != std::string::npos && raw == "65535") raw = "—";
                EXPECT_EQ(field->text(), name == "FrwVersion" ? "1.2.3" : raw) << name;
                ++fields;
            }
    }
    // Exactly 24 general-page fields must match a status register.
    EXPECT_EQ(fields, 24);
    const struct {
        const char* field;
        std::size_t block;
        int decimals;
    } spreads[] = {{"eCellVoltageSpread", kBmsBlockCellVoltage, 3},
                   {"eCellTempSpread", kBmsBlockCellTemperature, 0}};
    for (const auto& s : spreads) {
        QList<double> values;
        for (std::size_t i = 0; i < 16; ++i)
            values << cell(s.block, i).replace(',', '.').toDouble();
        const double spread = *std::max_element(values.begin(), values.end()) -
                              *std::min_element(values.begin(), values.end());
        EXPECT_EQ(text(s.field).replace(',', '.'), QString::number(spread, 'f', s.decimals));
    }

    // Sixteen cells make two pages of eight; the last label on page two is cell 15.
    EXPECT_EQ(text("lblCellsPage"), "Элементы 1–8 из 16");
    EXPECT_EQ(text("lblCellValue_0"), cell(kBmsBlockCellVoltage, 0));
    Find<QToolButton>(sku, "btnCellsNext")->click();
    EXPECT_EQ(text("lblCellsPage"), "Элементы 9–16 из 16");
    EXPECT_EQ(text("lblCellValue_7"), cell(kBmsBlockCellVoltage, 15));
    EXPECT_FALSE(Find<QToolButton>(sku, "btnCellsNext")->isEnabled());

    // Both switches closed: outputs 1 and 2 set, a state; cells inside their levels.
    EXPECT_EQ(lamp("shSafetyStatus0"), kLampUnlit);
    EXPECT_EQ(lamp("shDout_1"), kLampLime);
    EXPECT_EQ(lamp("shDin_0"), kLampUnlit);
    EXPECT_FALSE(gaugeRed(0));
    // Lowering the levels puts a cell outside them, so the safety lamp and gauge 7 turn red.
    // Output 0 then goes unlit.
    ASSERT_EQ(bus_->Command("set bms 0x7001 2900"), "ok");
    ASSERT_EQ(bus_->Command("set bms 0x7000 3000"), "ok");
    ASSERT_TRUE(WaitFor([&] { return lamp("shSafetyStatus0") == kLampRed && gaugeRed(7); }));
    EXPECT_EQ(lamp("shBatteryStatus7"), kLampRed);                         // TERMINATE CHARGE ALARM
    ASSERT_TRUE(WaitFor([&] { return lamp("shDout_0") == kLampUnlit; }));  // charging stopped

    // Silent, and then the line itself lost: red as soon as the loss is logged, before the
    // request under way times out.
    auto lost = [&] {
        return Find<QPlainTextEdit>(General(), "reStatusPort")
            ->toPlainText()
            .contains(QStringLiteral("Связь с портом потеряна"));
    };
    // Mute is paired with waiting for the red field, and unplug with the port-loss line in the
    // log. After either, the field must already be red and these lamps dark.
    const std::function<bool()> losses[] = {fieldRed, lost};
    const std::pair<const char*, const char*> commands[] = {{"mute bms", "unmute bms"},
                                                            {"unplug", "plug"}};
    for (std::size_t k = 0; k < 2; ++k) {
        const auto& [lose, restore] = commands[k];
        ASSERT_EQ(bus_->Command(lose), "ok");
        ASSERT_TRUE(WaitFor(losses[k])) << lose;
        EXPECT_TRUE(fieldRed()) << lose;
        for (const char* name : {"shSafetyStatus0", "shChargeStatus0", "shDout_1"})
            EXPECT_EQ(lamp(name), kLampDark) << lose << name;
        ASSERT_EQ(bus_->Command(restore), "ok");
        // After restoring, the lowered levels still hold, so the safety lamp comes back red.
        ASSERT_TRUE(WaitFor([&] { return !fieldRed() && lamp("shSafetyStatus0") == kLampRed; }));
    }
}

}  // namespace
}  // namespace veltrona
