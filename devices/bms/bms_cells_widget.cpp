/*
 * Draws the pack's cell voltages as paged vertical gauges. Show copies the cell count, the
 * voltages and their out-of-range marks from a view into the widget. Draw paints the current page
 * from that copy, so paging with the arrow buttons between reads needs no view. The free functions
 * read DesignCellNumber and the protection levels CovTrh and CuvTrh from the view, and the general
 * page uses them as well.
 */
#include "devices/bms/bms_cells_widget.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>
#include <algorithm>

#include "devices/bms/bms_view.h"
#include "link/value_format.h"
#include "ui/indicators.h"

namespace veltrona {
namespace {

// Register addresses that ReceivedWord looks up in the view.
constexpr std::uint16_t kDesignCellNumber = 0x0002;
constexpr std::uint16_t kCovTrh = 0x7000;
constexpr std::uint16_t kCuvTrh = 0x7003;
// Cell voltage in register units (millivolts). Spanning 0 to 5 V, a pack's cells a few
// millivolts apart drew alike.
constexpr BmsCellSpan kUsualCellSpan{2800, 3650};

enum class Tint : std::uint8_t { kNormal, kRed, kSilver };

// kNormal takes the role's colour from a default palette, which undoes an earlier red or silver.
void Colour(QWidget& widget, QPalette::ColorRole role, Tint tint) {
    QPalette palette = widget.palette();
    palette.setColor(role, tint == Tint::kRed      ? QColor::fromRgb(kLampRed)
                           : tint == Tint::kSilver ? QColor::fromRgb(kLampDark)
                                                   : QPalette().color(role));
    widget.setPalette(palette);
}

}  // namespace

std::size_t BmsCellCount(const BmsView& view) {
    // The reported count is capped at kBmsCells, so the arrays indexed by cell are never overrun,
    // whatever the pack claims.
    return std::min<std::size_t>(ReceivedWord(view, kDesignCellNumber), kBmsCells);
}

bool BmsCellOutside(const BmsView& view, std::uint16_t millivolts) {
    const std::uint16_t over = ReceivedWord(view, kCovTrh);
    // An unread CuvTrh of 0 can never be above an unsigned voltage, so levels that have not been
    // read mark no cell.
    return (over != 0 && millivolts > over) || millivolts < ReceivedWord(view, kCuvTrh);
}

BmsCellSpan BmsCellGaugeSpan(const BmsView& view) {
    const int over = ReceivedWord(view, kCovTrh);
    const int under = ReceivedWord(view, kCuvTrh);
    const bool read = (view.blocks_read & (1u << kBmsBlockProtection)) != 0;
    // The levels are used only when the protection block's bit in blocks_read is set and they make
    // a non-empty span. Otherwise a reversed or equal pair would give the bars no range.
    return read && over > under ? BmsCellSpan{under, over} : kUsualCellSpan;
}

BmsCellGauges::BmsCellGauges(QWidget* parent) : QGroupBox(QStringLiteral("Элементы"), parent) {
    setObjectName(QStringLiteral("gbCells"));
    // Column 0 holds the back arrow, columns 1 to 8 the gauges and column 9 the forward arrow.
    // Rows 0 to 2 hold the bar, the value and the cell number, and row 3 holds the page label
    // across all columns.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 2, 8, 4);
    grid->setVerticalSpacing(2);
    for (std::size_t i = 0; i < kGauges; ++i) {
        const int column = static_cast<int>(i) + 1;
        auto* gauge = new QProgressBar(this);
        gauge->setObjectName(QStringLiteral("pbCell_%1").arg(i));
        gauge->setOrientation(Qt::Vertical);
        gauge->setRange(kUsualCellSpan.low, kUsualCellSpan.high);
        gauge->setValue(kUsualCellSpan.low);
        gauge->setTextVisible(false);
        gauge->setMinimumHeight(100);
        gauges_[i] = gauge;
        values_[i] = new QLabel(this);
        values_[i]->setObjectName(QStringLiteral("lblCellValue_%1").arg(i));
        numbers_[i] = new QLabel(QString::number(i + 1), this);
        grid->addWidget(gauge, 0, column, Qt::AlignHCenter);
        grid->addWidget(values_[i], 1, column, Qt::AlignHCenter);
        grid->addWidget(numbers_[i], 2, column, Qt::AlignHCenter);
    }
    prev_ = new QToolButton(this);
    prev_->setObjectName(QStringLiteral("btnCellsPrev"));
    prev_->setArrowType(Qt::LeftArrow);
    next_ = new QToolButton(this);
    next_->setObjectName(QStringLiteral("btnCellsNext"));
    next_->setArrowType(Qt::RightArrow);
    // Both arrows stay disabled until Draw finds cells to page through.
    for (QToolButton* button : {prev_, next_})
        button->setEnabled(false);
    page_ = new QLabel(this);
    page_->setObjectName(QStringLiteral("lblCellsPage"));
    const int last = static_cast<int>(kGauges) + 1;
    grid->addWidget(prev_, 0, 0);
    grid->addWidget(next_, 0, last);
    grid->addWidget(page_, 3, 0, 1, last + 1, Qt::AlignHCenter);
    connect(prev_, &QToolButton::clicked, this, [this] { Turn(-1); });
    connect(next_, &QToolButton::clicked, this, [this] { Turn(1); });
}

void BmsCellGauges::Show(const BmsView& view, char separator) {
    cells_ = BmsCellCount(view);
    separator_ = separator;
    span_ = BmsCellGaugeSpan(view);
    // Only the first cells_ entries are refreshed. Older entries beyond them are left, but Draw
    // never shows a cell at or past cells_.
    for (std::size_t i = 0; i < cells_; ++i) {
        millivolts_[i] = view.cell_voltage[i];
        outside_[i] = BmsCellOutside(view, millivolts_[i]);
    }
    // A pack that reports fewer cells keeps the last page that has any.
    if (first_ >= cells_) first_ = cells_ == 0 ? 0 : (cells_ - 1) / kGauges * kGauges;
    Draw();
}

void BmsCellGauges::ShowAvailability(bool not_available) {
    // An unchanged state skips the redraw.
    if (not_available == not_available_) return;
    not_available_ = not_available;
    Draw();
}

void BmsCellGauges::Turn(int pages) {
    const auto step = static_cast<std::ptrdiff_t>(kGauges) * pages;
    const auto first = static_cast<std::ptrdiff_t>(first_) + step;
    // A page that starts past the last cell is refused. For example, with first_ 8 and 10 cells,
    // Turn(1) would give 16 and is ignored.
    if (first < 0 || first >= static_cast<std::ptrdiff_t>(cells_)) return;
    first_ = static_cast<std::size_t>(first);
    Draw();
}

void BmsCellGauges::Draw() {
    // The first voltage register's descriptor formats every cell.
    const RegisterDescriptor& descriptor = *BmsDescriptor(kBmsBlockCellVoltage, 0);
    for (std::size_t i = 0; i < kGauges; ++i) {
        const std::size_t cell = first_ + i;
        const bool shown = cell < cells_;
        // Silver for an unavailable BMS takes precedence over red for an out-of-range cell.
        const Tint tint = not_available_            ? Tint::kSilver
                          : shown && outside_[cell] ? Tint::kRed
                                                    : Tint::kNormal;
        gauges_[i]->setEnabled(shown);
        gauges_[i]->setRange(span_.low, span_.high);
        // Clamping keeps a voltage outside the span at the bar's end rather than outside its
        // range.
        gauges_[i]->setValue(shown ? std::clamp<int>(millivolts_[cell], span_.low, span_.high)
                                   : span_.low);
        Colour(*gauges_[i], QPalette::Highlight, tint);
        Colour(*values_[i], QPalette::WindowText, tint);
        values_[i]->setText(shown ? QString::fromStdString(
                                        FormatRegister(descriptor, millivolts_, cell, separator_))
                                  : QString());
        // With no cells, first_ is 0 and all eight gauges keep the numbers 1 to 8. Otherwise,
        // slots past the last cell are left blank.
        numbers_[i]->setText(shown || cells_ == 0 ? QString::number(cell + 1) : QString());
    }
    const std::size_t last = std::min(first_ + kGauges, cells_);
    page_->setText(
        cells_ == 0 ? QString()
                    : QStringLiteral("Элементы %1–%2 из %3").arg(first_ + 1).arg(last).arg(cells_));
    prev_->setEnabled(first_ > 0);
    next_->setEnabled(first_ + kGauges < cells_);
}

}  // namespace veltrona
