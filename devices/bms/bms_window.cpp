/*
 * Builds the BMS window as a toolbar over a stack of pages (register table, general page,
 * settings, journal, statistics) and refreshes them from the BmsView that Attach supplies. After
 * each read, RefreshBlockRows redraws only that read's table rows, the journal when its block was
 * read, and the general values. TakeAvailability remembers the last not-available flag shown, so
 * the general page is recoloured only when the flag changes. Until Attach gives a view, both
 * refresh paths return without touching any page.
 */
#include "devices/bms/bms_window.h"

#include <QAction>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <array>

#include "devices/bms/bms_general_widget.h"
#include "devices/bms/bms_journal_widget.h"
#include "devices/bms/bms_map.h"
#include "devices/bms/bms_settings_widget.h"
#include "devices/bms/bms_view.h"
#include "devices/bus_devices.h"
#include "link/block_helpers.h"
#include "ui/numeric_field.h"
#include "ui/page_tool_bar.h"
#include "ui/register_table.h"

namespace veltrona {
namespace {

// Index of the general page's button; it is checked at start so the window opens on that page.
constexpr std::size_t kGeneralButton = 1;
constexpr int kDeviceColumn = 2;

// Each block's rows begin at the table row of its register 0; the layout gets these starts as one
// array.
std::array<int, kBmsBlockCount> FirstRows() {
    std::array<int, kBmsBlockCount> rows{};
    for (std::size_t block = 0; block < kBmsBlockCount; ++block)
        rows[block] = static_cast<int>(BmsTableRow(block, 0));
    return rows;
}

// Defined before kTableLayout in this file, so it is already filled when the layout is initialised
// from it.
const std::array<int, kBmsBlockCount> kFirstRows = FirstRows();
const RegisterTableLayout kTableLayout{static_cast<int>(kBmsTableRows),
                                       kBmsTableHeaders,
                                       kFirstRows,
                                       kBmsBlocks,
                                       BmsRegisterName,
                                       BmsDescriptor};

}  // namespace

TFormSku::TFormSku() : TDraggedWindow("FormSku", QStringLiteral("СКУ"), {670, 746}, {0, 0}) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* stack = new QStackedWidget(this);
    table_ = new RegisterTablePage(kTableLayout, stack);
    auto* stat = new QWidget(stack);
    stat->setObjectName(QStringLiteral("pnlStat"));
    general_ = new BmsGeneralPage(stack);
    journal_ = new BmsJournalPage(stack);
    // Pages follow the order of the toolbar buttons; a list longer than kDevicePageButtons fails
    // to compile, and the entry after the journal is null.
    const std::array<QWidget*, std::size(kDevicePageButtons)> pages = {
        table_, general_, new BmsSettingsPage(link_, stack), journal_, nullptr, stat};
    QToolBar* toolBar = NewPageToolBar("tbSkuDevice", kDevicePageButtons, pages, *stack, this);
    PageButtons(*toolBar)[kGeneralButton]->setChecked(true);
    // The checked button and the visible page are set from the same index so they agree before any
    // click.
    stack->setCurrentWidget(pages[kGeneralButton]);

    column->addWidget(toolBar);
    column->addWidget(stack, 1);
    auto* bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("sbBms"));
    bar->setSizeGripEnabled(false);
    column->addWidget(bar);
}

TFormSku::~TFormSku() = default;

void TFormSku::RefreshBlockRows(const TransactionReport& report) {
    const std::uint16_t block = report.block;
    if (link_.view == nullptr) return;
    const char separator = UserDecimalSeparator();
    // Only the rows of the registers this transaction read are redrawn, from its first register
    // and count, with the user's decimal separator.
    table_->model().Refresh(ReceivedSet(*link_.view, block), block, TransactionFirst(report),
                            report.count, kDeviceColumn, separator);
    if (block == kBmsBlockJournal) journal_->Refresh(*link_.view);
    // Called on every read, journal or not, so a change of the flag is never missed even when the
    // values are not reshown.
    const bool came_back = TakeAvailability();
    // The journal's many reads change nothing the general page shows.
    if (!link_.view->not_available && (came_back || block != kBmsBlockJournal))
        ShowGeneralValues(separator);
}

void TFormSku::ShowLinkState() {
    // Going unavailable only recolours the page; values are reshown only when the unit comes back.
    if (TakeAvailability()) ShowGeneralValues(UserDecimalSeparator());
}

void TFormSku::ShowGeneralValues(char separator) {
    general_->ShowValues(*link_.view, separator);
}

bool TFormSku::TakeAvailability() {
    // No view, or no change since the last call, returns false, so the colours are set once per
    // change of the flag.
    if (link_.view == nullptr || link_.view->not_available == shownNotAvailable_) return false;
    shownNotAvailable_ = link_.view->not_available;
    general_->ShowAvailability(shownNotAvailable_);
    // True only on a change to available, the one case where callers reshow the values.
    return !shownNotAvailable_;
}

}  // namespace veltrona
