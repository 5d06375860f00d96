/*
 * Builds the inverter window, in which a toolbar switches a stack of pages (register table,
 * general, inner, settings, chart), with an on/off and new-cycle panel and a status bar below. The
 * owner calls Attach to supply the InverterLink, then RefreshAfterRead or RefreshAfterWrite after
 * each transaction. Both read the link's view, update the link picture and fill one table column,
 * the received column for reads and the written column for writes. For certain read blocks they
 * also update the on/off caption, the live values, the chart, the relays or the inner values.
 * Until Attach gives a view, every refresh returns early. The service buttons stay hidden until
 * ShowServiceItems.
 */
#include "devices/inverter/inverter_window.h"

#include <QAction>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include "devices/inverter/inverter_general_widget.h"
#include "devices/inverter/inverter_inner_widget.h"
#include "devices/inverter/inverter_map.h"
#include "devices/inverter/inverter_settings_widget.h"
#include "devices/inverter/inverter_view.h"
#include "link/block_helpers.h"
#include "link/value_format.h"
#include "stats/device_chart.h"
#include "stats/device_chart_page.h"
#include "ui/indicators.h"
#include "ui/numeric_field.h"
#include "ui/page_tool_bar.h"
#include "ui/register_table.h"
#include "ui/wall_time.h"

namespace veltrona {
namespace {

// In toolbar order; the pages of the two alarm buttons are not built.
constexpr PageButton kPageButtons[] = {
    {"tbtnTable", "Таблица"},
    {"tbtnDeviceGeneral", "Главная"},
    {"tbtnInner", "Внутренние"},
    {"tbtnDeviceSettings", "Настройки"},
    {"tbtnDeviceErrorList", "Журнал аварий"},
    {"tbtnDeviceErrorStatus", "Аварии"},
    {"tbtnDeviceStat", "Статистика"},
};
// Index of "Главная" in kPageButtons, so it must move with that table's order.
constexpr std::size_t kGeneralButton = 1;
// Shown in extended mode only.
constexpr std::size_t kServiceButtons[] = {0, 2, 4, 5};

constexpr const char* kHeaders[] = {"Наименование", "Мастер", "Устройство"};
// Grid row of each block's first register; one empty row separates the blocks.
constexpr int kFirstGridRow[kInverterBlockCount] = {1, 15, 42, 98, 154, 210, 214, 233};
// Must reach past the last block, which starts at row 233, so that block gets rows 233 to 264.
constexpr int kGridRows = 265;
const RegisterTableLayout kTableLayout{kGridRows,       kHeaders,         kFirstGridRow,
                                       kInverterBlocks, InverterRowLabel, InverterDescriptor};
// Column indices follow kHeaders: 0 is the name, 1 "Мастер" shows written values and 2
// "Устройство" shows received ones.
constexpr int kReceivedColumn = 2;
constexpr int kWrittenColumn = 1;

// One chart series: its title, the received register it plots, and whether the raw word is read as
// two's complement.
struct SeriesDef {
    const char* title;
    std::uint16_t address;
    bool is_signed;
};
// The order here fixes both the chart's series titles in the constructor and the values in
// AddChartPoints, so the two stay matched.
constexpr SeriesDef kSeries[] = {
    {"Входное напряжение", 0x0700, false}, {"Входной ток", 0x0701, true},
    {"Входная мощность", 0x0703, false},   {"Выходное напряжение", 0x0708, false},
    {"Выходной ток", 0x0709, true},        {"Выходная мощность", 0x070B, false},
    {"Напряжение АБ", 0x070E, false},      {"Ток АБ", 0x070F, true},
};

}  // namespace

TFormDcacBox::TFormDcacBox()
    : TDraggedWindow("FormDcacBox", QStringLiteral("ТЛ-7150"), {670, 746}, {600, 500}) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    stack_ = new QStackedWidget(this);
    table_ = new RegisterTablePage(kTableLayout, stack_);
    general_ = new InverterGeneralPage(stack_);
    inner_ = new InverterInnerPage(stack_);
    settings_ = new InverterSettingsPage(link_, stack_);
    QStringList titles;
    for (const SeriesDef& series : kSeries)
        titles << QString::fromUtf8(series.title);
    QWidget* stat = NewChartPage(titles, "DcacBox", stack_, chart_);
    // The pages must line up with kPageButtons; the nulls stand at the two alarm buttons, which
    // get no page.
    const std::array<QWidget*, std::size(kPageButtons)> pages = {
        table_, general_, inner_, settings_, nullptr, nullptr, stat};
    QToolBar* toolBar = NewPageToolBar("tbDcacBoxDevice", kPageButtons, pages, *stack_, this);
    const QList<QAction*> buttons = PageButtons(*toolBar);
    // The service buttons are hidden and remembered so that ShowServiceItems can reveal them
    // later.
    for (const std::size_t i : kServiceButtons) {
        serviceButtons_ << buttons[static_cast<qsizetype>(i)];
        buttons[static_cast<qsizetype>(i)]->setVisible(false);
    }
    // Both the checked button and the shown page are set here, so the window opens on the general
    // page with its button checked.
    buttons[kGeneralButton]->setChecked(true);
    stack_->setCurrentWidget(general_);

    column->addWidget(toolBar);
    column->addWidget(stack_, 1);
    column->addWidget(BuildControlPanel());
    auto* bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("sbDcacBox"));
    bar->setSizeGripEnabled(false);
    column->addWidget(bar);
}

TFormDcacBox::~TFormDcacBox() = default;

// The link is copied into link_, and the chart's export folder comes from the link's folder.
void TFormDcacBox::Attach(const InverterLink& link) {
    link_ = link;
    chart_->setExportFolder(link.folder);
}

QWidget* TFormDcacBox::BuildControlPanel() {
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("pnlControlDevice"));
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(8);
    row->addStretch(1);
    onOff_ = new QPushButton(QStringLiteral("Включить"), panel);
    onOff_->setObjectName(QStringLiteral("btnDeviceOnOff"));
    auto* newCycle = new QPushButton(QStringLiteral("Новый цикл"), panel);
    newCycle->setObjectName(QStringLiteral("btnDeviceNewCycle"));
    row->addWidget(onOff_);
    row->addWidget(newCycle);
    // The lambdas read link_ when clicked, so they use whatever the latest Attach supplied.
    connect(onOff_, &QPushButton::clicked, this, [this] { AskInverterOnOff(link_, this); });
    connect(newCycle, &QPushButton::clicked, this, [this] { GiveInverterNewCycle(link_, this); });
    return panel;
}

void TFormDcacBox::ShowServiceItems() {
    extended_ = true;
    for (QAction* button : serviceButtons_)
        button->setVisible(true);
    settings_->ShowServiceItems();
}

void TFormDcacBox::MarkPortOpened() {
    if (link_.view != nullptr) MarkInverterPortOpened(*link_.view);
    ShowNamedPicture(*general_->linkPicture(), "24_24_MODBUS_RED");
}

// The link picture is updated before the block check, so a block beyond the map still refreshes
// it. The pages' availability is shown before the not-available return, so they can show the
// unreachable state.
void TFormDcacBox::RefreshAfterRead(const TransactionReport& report) {
    const std::uint16_t block = report.block;
    InverterView* view = link_.view;
    if (view == nullptr) return;
    ShowLinkState();
    if (block >= kInverterBlockCount) return;
    general_->ShowAvailability(view->not_available);
    inner_->ShowAvailability(view->not_available);
    // An unreachable inverter delivered nothing: stale words must not recolour the lamps nor
    // add chart points.
    if (view->not_available) return;

    const char separator = UserDecimalSeparator();
    table_->model().Refresh(ReceivedSet(*view, block), block, TransactionFirst(report),
                            report.count, kReceivedColumn, separator);
    // The caption follows the status word of the ident block, so it says "Выключить" while the
    // inverter runs.
    if (block == kInverterBlockIdent) {
        onOff_->setText(InverterRunning(*view) ? QStringLiteral("Выключить")
                                               : QStringLiteral("Включить"));
    } else if (block == kInverterBlockLive) {
        general_->ShowLiveValues(*view, separator);
        // Points are stamped with the reply time, not the refresh time.
        AddChartPoints(DateTimeOf(report.replied));
        // Relays are redrawn only when TakeRelayChange reports a change.
        if (TakeRelayChange(*view)) general_->ShowRelays(*view);
    } else if (block == kInverterBlockInner) {
        inner_->ShowValues(*view, separator);
    }
}

void TFormDcacBox::ShowLinkState() {
    if (link_.view != nullptr) ShowLinkPicture(*general_->linkPicture(), link_.view->not_available);
}

// Unlike the read path, this has no availability check. The table offset is first minus base, and
// it goes to the written column.
void TFormDcacBox::RefreshAfterWrite(const TransactionReport& report) {
    const InverterView* view = link_.view;
    if (view == nullptr) return;
    ShowLinkState();
    table_->model().Refresh(WrittenSet(*view, report.block), report.block,
                            report.first - report.base, report.count, kWrittenColumn,
                            UserDecimalSeparator());
}

// Needs a non-null view; it is only called from RefreshAfterRead after that check. Decimals come
// from the register's descriptor, or 0 without one. For a signed series, a raw 0xFFF6 is cast to
// -10 before scaling.
void TFormDcacBox::AddChartPoints(const QDateTime& when) {
    const InverterView& view = *link_.view;
    QList<double> values;
    for (const SeriesDef& series : kSeries) {
        const RegisterDescriptor* descriptor = InverterDescriptorAt(series.address);
        const unsigned decimals = descriptor != nullptr ? descriptor->decimals : 0;
        const std::uint16_t raw = ReceivedWord(view, series.address);
        values << (series.is_signed ? ScaleSigned(static_cast<std::int16_t>(raw), decimals)
                                    : ScaleUnsigned(raw, decimals));
    }
    chart_->addPoints(when, values);
}

}  // namespace veltrona
