#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTabBar>
#include <QTableView>
#include <QToolBar>
#include <functional>
#include <memory>

#include "devices/bms/bms_window.h"
#include "devices/charger/charge_profile.h"
#include "devices/charger/charger_blocks.h"
#include "devices/charger/charger_general_widget.h"
#include "devices/charger/charger_map.h"
#include "devices/charger/charger_view.h"
#include "devices/charger/charger_window.h"
#include "devices/inverter/inverter_window.h"
#include "tests/gui/gui_test_support.h"
#include "tests/gui/inverter_settings_fixture.h"
#include "ui/page_tool_bar.h"
#include "ui/wrapped_tab_bar.h"

namespace veltrona {
namespace {

// Whether the field, as laid out now, would show `text` whole: no part scrolled away, no
// line squeezed below the font's height.
::testing::AssertionResult ShowsWhole(const QLineEdit& field, const QString& text) {
    // The frame option is filled as it would be for painting, so subElementRect returns the same
    // contents rectangle the edit draws its text in.
    QStyleOptionFrame option;
    option.initFrom(&field);
    option.lineWidth = field.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &field);
    const QRect contents =
        field.style()->subElementRect(QStyle::SE_LineEditContents, &option, &field);
    const QMargins margins = field.textMargins();
    // The line edit keeps 2 pixels beside the text on either side.
    const int room = contents.width() - margins.left() - margins.right() - 4;
    const int need = field.fontMetrics().horizontalAdvance(text);
    if (need >= room)
        return ::testing::AssertionFailure() << "needs " << need << " px, has " << room;
    // A field laid out lower than its minimum size hint clips the glyphs vertically, even when the
    // width is enough.
    if (field.height() < field.minimumSizeHint().height())
        return ::testing::AssertionFailure()
               << "height " << field.height() << " of " << field.minimumSizeHint().height();
    return ::testing::AssertionSuccess();
}

// Pairs a field's object name with the widest UTF-8 text it must fit.
struct FieldCase {
    const char* field;
    const char* largest;
};

// The widest text each field of the charger's general view can get.
constexpr FieldCase kChargerFields[] = {
    {"eDeviceAddr", "247"},
    {"eDeviceStatus", "0xFFFF"},
    {"eDeviceFrwVersion", "65535.65535.65535.65535"},
    {"eValueCharge", "Восстановление"},
    {"eValueCurrentBatt", "-21474836.48"},
    {"eChargeLevelSum", "4294967.295"},
    {"eStageTimeStageAll", "Не ограничено"},
};

// Showing the window runs the layouts, so the fields have their real widths before they are
// measured. The last check only asserts that the stage tabs use the wrapping bar, found by its
// name.
TEST(Layout, ChargerFieldsShowTheirLargestValuesAndTheStageTabsWrap) {
    TFormChrgNet window;
    window.show();
    for (const FieldCase& c : kChargerFields) {
        auto* field = Find<QLineEdit>(window, c.field);
        ASSERT_NE(field, nullptr);
        EXPECT_TRUE(ShowsWhole(*field, QString::fromUtf8(c.largest))) << c.field;
    }
    EXPECT_NE(window.findChild<TWrappedTabBar*>(QStringLiteral("tcSettingsStage")), nullptr);
}

TEST(Layout, ChargerAddressShowsTheReportedLinkAddress) {
    // The page has no parent and the view is empty, so ShowCommonValues sees no received link
    // settings. The ',' is the decimal separator passed for formatting.
    ChargerGeneralPage page(nullptr);
    ChargerView view;
    page.ShowCommonValues(view, ',');
    // Link settings not read yet: no address to show.
    EXPECT_EQ(Find<QLineEdit>(page, "eDeviceAddr")->text(), "");
    // ChargerLocate maps the register to a block and an index, and 17 is written there for the
    // second call to show. The assertion keeps the dereference below from running on an empty
    // optional.
    const std::optional<ChargerRegisterRef> at = ChargerLocate(kChrgLinkAddress);
    ASSERT_TRUE(at.has_value());
    ReceivedSet(view, at->block)[at->index] = 17;
    page.ShowCommonValues(view, ',');
    EXPECT_EQ(Find<QLineEdit>(page, "eDeviceAddr")->text(), "17");
}

struct TableCase {
    const char* name;
    std::function<std::unique_ptr<QWidget>()> make;
};

// Factories rather than instances, so each window is built, shown and destroyed inside its own
// trace scope.
const TableCase kTables[] = {
    {"charger", [] { return std::make_unique<TFormChrgNet>(); }},
    {"inverter", [] { return std::make_unique<TFormDcacBox>(); }},
    {"bms", [] { return std::make_unique<TFormSku>(); }},
};

TEST(Layout, RegisterTableHeadersShowTheirWholeText) {
    for (const TableCase& c : kTables) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<QWidget> window = c.make();
        window->show();
        // Triggering the table action switches the window to its register grid, which is otherwise
        // not laid out.
        Find<QAction>(*window, "tbtnTable")->trigger();
        auto* grid = Find<QTableView>(*window, "sgTable");
        ASSERT_NE(grid, nullptr);
        QHeaderView* header = grid->horizontalHeader();
        // The header paints its text inside this margin on both sides of each section, so the
        // margin is taken off twice below.
        const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        for (int section = 0; section < header->count(); ++section) {
            const QString text = grid->model()->headerData(section, Qt::Horizontal).toString();
            const int width = header->sectionSize(section) - 2 * margin;
            // Word wrap within the section width, under a tall limit, lets a long caption use
            // several lines. It must still fit both that width and the header's height. Example: a
            // 120 px section with a 4 px margin leaves 112 px for the wrapped text.
            const QRect needed = header->fontMetrics().boundingRect(
                QRect(0, 0, width, 1000), Qt::AlignCenter | Qt::TextWordWrap, text);
            EXPECT_LE(needed.width(), width) << text.toStdString();
            EXPECT_LE(needed.height(), header->height()) << text.toStdString();
        }
    }
}

TEST(Layout, StageTabsWrapIntoRowsAndKeepTheirWholeCaptions) {
    TWrappedTabBar bar(nullptr);
    for (const char* caption : {"Десульфатация", "Плавный старт", "Постоянный ток", "Абсорбция",
                                "Анализ", "Буфер", "Выравн. заряд"})
        bar.addTab(QString::fromUtf8(caption));
    // A narrow width that forces many rows, a middle one and a wide one.
    for (const int width : {150, 310, 700}) {
        SCOPED_TRACE(width);
        // TabRects lays the tabs out for the given width without resizing the bar, so these checks
        // do not depend on its current geometry.
        const std::vector<QRect> rects = bar.TabRects(width);
        ASSERT_EQ(rects.size(), 7u);
        int bottom = 0;
        for (std::size_t i = 0; i < rects.size(); ++i) {
            const QString text = bar.tabText(static_cast<int>(i));
            // The tab must be strictly wider than its caption, so the caption is not elided.
            EXPECT_GT(rects[i].width(), bar.fontMetrics().horizontalAdvance(text)) << i;
            EXPECT_GE(rects[i].left(), 0);
            EXPECT_LE(rects[i].right(), width - 1);
            for (std::size_t k = 0; k < i; ++k)
                EXPECT_FALSE(rects[i].intersects(rects[k])) << i << " " << k;
            // bottom() is the last pixel row, so adding 1 gives the height the tabs take.
            // heightForWidth must equal it exactly.
            bottom = std::max(bottom, rects[i].bottom() + 1);
        }
        EXPECT_EQ(bar.heightForWidth(width), bottom);
    }
    // One row when there is room for all, more rows when there is not.
    const int row = bar.TabRects(2000).front().height();
    EXPECT_EQ(bar.heightForWidth(2000), row);
    EXPECT_GT(bar.heightForWidth(310), row);
    // Clicking a tab of a lower row selects that tab.
    bar.resize(310, bar.heightForWidth(310));
    const QRect last = bar.TabRects(310).back();
    // The event carries the local position and its global mapping. It is delivered directly with
    // sendEvent, so no exposed window is needed.
    QMouseEvent press(QEvent::MouseButtonPress, last.center(), bar.mapToGlobal(last.center()),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&bar, &press);
    EXPECT_EQ(bar.currentIndex(), 6);
}

// Every field shown with every combination of tabs, as laid out: a numeric field at both ends
// of its range, any other with the value it shows.
void ExpectValuesWhole(QWidget& window, QList<QTabBar*> walked = {}) {
    // The first visible tab bar not yet walked is stepped through each of its tabs, recursing with
    // that bar added to walked. The return after the loop means fields are checked only at the
    // leaves, where every visible bar has a chosen tab. Bars that appear only under some tab are
    // found in the deeper calls. Example: bars of 3 and 4 tabs give 12 leaves.
    for (QTabBar* bar : window.findChildren<QTabBar*>()) {
        if (!bar->isVisible() || walked.contains(bar)) continue;
        for (int i = 0; i < bar->count(); ++i) {
            SCOPED_TRACE(bar->tabText(i).toStdString());
            bar->setCurrentIndex(i);
            ExpectValuesWhole(window, walked + QList<QTabBar*>{bar});
        }
        return;
    }
    // Pending show and layout events are processed, so visibility and widths reflect the tabs just
    // selected.
    QApplication::processEvents();
    for (QLineEdit* edit : window.findChildren<QLineEdit*>()) {
        // An edit inside a TNumericField has that field as its parent. Any other edit gets a null
        // cast and is checked twice with the text it already shows.
        auto* field = qobject_cast<TNumericField*>(edit->parentWidget());
        if (!edit->isVisible() || edit->text().isEmpty()) continue;
        for (const bool top : {false, true}) {
            if (field != nullptr)
                field->SetValue(top ? field->limits().maximum : field->limits().minimum);
            EXPECT_TRUE(ShowsWhole(*edit, edit->text())) << edit->objectName().toStdString();
        }
    }
}

void ExpectValuesWholeOnEveryPage(QWidget& window, const char* toolBar) {
    // Each page action of the named toolbar is triggered to switch the page before its tabs are
    // walked.
    for (QAction* page : PageButtons(*Find<QToolBar>(window, toolBar))) {
        SCOPED_TRACE(page->objectName().toStdString());
        page->trigger();
        ExpectValuesWhole(window);
    }
}

// Uses the inverter window window_ and its view view_ from InverterPagesTest.
class FieldWidthTest : public InverterPagesTest {};

TEST_F(FieldWidthTest, EveryValueOfTheDeviceWindowsShowsWholeAtTheirDefaultSizes) {
    // The charger is reached through a bus device list with default settings and an inbox on that
    // list. The list is released by DestroyDeviceList before the BMS part.
    DeviceList chargers = BuildBusDevices(BusDeviceSettings{});
    ChargerView charger;
    TFormChrgNet chargerWindow;
    LinkInbox inbox(chargers);
    chargerWindow.Attach(ChargerLink{&charger, {}, Folder(), &inbox});
    EXPECT_TRUE(ApplyPresets(charger.received.settings, 240, 1));
    chargerWindow.show();
    // The receive buttons fill the settings pages from the received data. ShowServiceItems makes
    // the service-only fields visible, so they are checked too.
    Click(chargerWindow, "btnSettingsReceive");
    Click(window_, "btnSettingsReceive");
    chargerWindow.ShowServiceItems();
    window_.ShowServiceItems();
    // Read values at the ends of their registers: the largest number, the most negative one.
    for (const std::uint16_t word : {0xFFFF, 0x8000}) {
        std::ranges::fill(ReceivedSet(charger, kChargerBlockLive), word);
        TransactionReport live;
        live.block = kChargerBlockLive;
        // A report naming the block, as after a finished read, makes the window reformat from the
        // received data.
        chargerWindow.RefreshAfterRead(live);
        for (const std::uint16_t block : {kInverterBlockLive, kInverterBlockInner}) {
            std::ranges::fill(ReceivedSet(view_, block), word);
            TransactionReport read;
            read.block = block;
            window_.RefreshAfterRead(read);
        }
        ExpectValuesWholeOnEveryPage(chargerWindow, "tbChrgNetDevice");
        ExpectValuesWholeOnEveryPage(window_, "tbDcacBoxDevice");
    }
    DestroyDeviceList(chargers);
    // The BMS window has no data attached, so only its shown texts and the ends of its numeric
    // limits are checked.
    TFormSku bms;
    bms.show();
    ExpectValuesWholeOnEveryPage(bms, "tbSkuDevice");
}

// Titles, buttons and actions everywhere, labels and group titles on the settings pages and in
// the statistics windows (lamps and service values use the device's names on purpose): no
// component's or register's name before its unit, no draft's "..", no unit left out.
TEST(Layout, NoWindowShowsAComponentNameOrADraftAsACaption) {
    // Matches a caption made only of identifier characters that holds a lower-case letter followed
    // by an upper-case letter or digit, or an underscore, and that ends at the end of the text or
    // at ", ". Example: "eValueCharge" matches through "eV", and "maxV, В" matches through "xV"
    // followed by ", ", while "Voltage" does not.
    static const QRegularExpression name(
        QStringLiteral("^[A-Za-z][A-Za-z0-9_]*([a-z][A-Z0-9]|_)[A-Za-z0-9_]*(, |$)"));
    QTemporaryDir folder;
    WriteSettings(folder, DefaultSettings());
    // The settings are written to a temporary folder before ApplicationWindows builds every window
    // from them. topLevelWidgets then lists those windows.
    ApplicationWindows windows(folder.path().toStdString());
    for (QWidget* window : QApplication::topLevelWidgets()) {
        const QWidget* page = window->findChild<QWidget*>(QStringLiteral("pnlSettings"));
        QObjectList items = window->findChildren<QObject*>();
        // Appending the window to its children has its own title checked as well.
        for (QObject* item : items << window) {
            // Labels and group boxes are checked only inside the settings panel or in windows
            // whose object name contains "Stat"; elsewhere they are skipped.
            const bool labelled =
                window->objectName().contains("Stat") ||
                (page != nullptr && page->isAncestorOf(qobject_cast<QWidget*>(item)));
            if ((qobject_cast<QLabel*>(item) || qobject_cast<QGroupBox*>(item)) && !labelled)
                continue;
            for (const char* property : {"windowTitle", "text", "title", "toolTip"}) {
                const QString text = item->property(property).toString().trimmed();
                // A trailing comma marks a caption whose unit after the comma is left out.
                EXPECT_FALSE(name.match(text).hasMatch() || text.contains("..") ||
                             text.endsWith(','))
                    << window->objectName().toStdString() << ": " << text.toStdString();
            }
        }
    }
}

class InverterSummaryLayoutTest : public StandInTest {};

TEST_F(InverterSummaryLayoutTest, ValuesShowWholeInTheMainWindow) {
    // The German locale gives a decimal comma. The C locale is set back at the end.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    ASSERT_NO_FATAL_FAILURE(StartProgram(InverterAloneSettings()));
    ASSERT_NO_FATAL_FAILURE(OpenStandInPort(General()));
    ASSERT_EQ(bus_->Command("set inverter 0x0700 23150"), "ok");
    auto* input = Find<QLineEdit>(General(), "eDcacBoxInputAcVoltage");
    ASSERT_TRUE(WaitFor([&] { return input->text() == QStringLiteral("231,50 В"); }))
        << input->text().toStdString();
    // 655,35 is 65535 at two decimals, the largest unsigned word.
    const FieldCase cases[] = {
        {"eDcacBoxInputAcVoltage", "655,35 В"},
        {"eDcacBoxOutputAcVoltage", "655,35 В"},
        {"eDcacBoxOutputAcPowerApparent", "65535 Вт"},
        {"eDcacBoxBatteryVoltage", "655,35 В"},
    };
    for (const FieldCase& c : cases) {
        auto* field = Find<QLineEdit>(General(), c.field);
        ASSERT_NE(field, nullptr);
        EXPECT_TRUE(ShowsWhole(*field, field->text())) << c.field;
        EXPECT_TRUE(ShowsWhole(*field, QString::fromUtf8(c.largest))) << c.field;
    }
    for (QLabel* label : Find<QWidget>(General(), "gbDcacBox")->findChildren<QLabel*>()) {
        if (label->text().isEmpty()) continue;
        // Each captioned label in the group must be at least as wide as its own text.
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()))
            << label->text().toStdString();
    }
    QLocale::setDefault(QLocale::c());
}

}  // namespace
}  // namespace veltrona
