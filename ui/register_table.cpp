/*
 * Shows a register layout as a read-only table whose first column holds captions and whose other
 * columns hold formatted register values, with colour marks per row and a hover highlight.
 * RegisterTableModel keeps all texts in one row-major array and the marks as one byte per row;
 * Refresh writes values into it and emits dataChanged so the view repaints. RegisterTableView
 * turns mouse clicks, moves and wheel turns into calls on that same model, which it holds by
 * reference, so the model must outlive it. RegisterTablePage owns both and sizes the view and its
 * three columns on every resize.
 */
#include "ui/register_table.h"

#include <QApplication>
#include <QColor>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPalette>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>
#include <algorithm>

#include "link/value_format.h"

namespace veltrona {
namespace {

constexpr QRgb kGreenMark = 0x00FF00;
constexpr QRgb kYellowMark = 0xFFFF00;
// Row height in pixels; the view locks every row to it, so per-item scrolling always moves by this
// much.
constexpr int kRowHeight = 16;
// Upper bound for each value column's width, applied in ValueColumnWidth.
constexpr int kMaxValueColumn = 200;
constexpr int kHeaderTextFlags = Qt::AlignCenter | Qt::TextWordWrap;

// Column headers wrap at word breaks rather than lose their end, and the header grows as
// high as the tallest wrapped caption needs.
class WrappingHeader : public QHeaderView {
  public:
    explicit WrappingHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
        setDefaultAlignment(Qt::Alignment::fromInt(kHeaderTextFlags));
        setTextElideMode(Qt::ElideNone);
    }

  protected:
    // Qt asks each section for its size, and the height returned here is the taller of the style's
    // single-line size and the wrapped caption's box, measured at the section's current width less
    // the margin on both sides. With no model, or a section no wider than its margins, the style's
    // size is kept as it is.
    QSize sectionSizeFromContents(int section) const override {
        QSize size = QHeaderView::sectionSizeFromContents(section);
        const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this);
        const int width = sectionSize(section) - 2 * margin;
        if (model() == nullptr || width <= 0) return size;
        const QString text = model()->headerData(section, orientation()).toString();
        const QRect wrapped =
            fontMetrics().boundingRect(QRect(0, 0, width, QWIDGETSIZE_MAX), kHeaderTextFlags, text);
        size.setHeight(std::max(size.height(), wrapped.height() + 2 * margin));
        return size;
    }
};

}  // namespace

// texts_ holds grid_rows - 1 rows of columns_ strings each, row-major, and marks_ one byte per
// row, so rowCount is marks_.size(); a grid_rows of 1 or less gives an empty table. Column 0 is
// filled once here with each register's caption, and registers whose row falls outside the table
// are skipped through RowOf.
RegisterTableModel::RegisterTableModel(const RegisterTableLayout& layout, QObject* parent)
    : QAbstractTableModel(parent),
      layout_(layout),
      columns_(static_cast<int>(layout.headers.size())),
      texts_(static_cast<std::size_t>(std::max(0, layout.grid_rows - 1) * columns_)),
      marks_(static_cast<std::size_t>(std::max(0, layout.grid_rows - 1))) {
    for (std::size_t block = 0; block < layout_.blocks.size(); ++block) {
        for (std::size_t i = 0; i < layout_.blocks[block].count; ++i) {
            const int row = RowOf(block, i);
            if (row >= 0) Cell(row, 0) = QString::fromStdString(layout_.caption(block, i));
        }
    }
}

int RegisterTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(marks_.size());
}

int RegisterTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columns_;
}

// Maps a register of a block to its model row; first_rows is numbered one above the model, so a
// first row of 5 and index 2 land on row 6. Returns -1 for an unknown block, an index past the
// block's count or a row outside the table, and callers test for it.
int RegisterTableModel::RowOf(std::size_t block, std::size_t index) const {
    if (block >= layout_.blocks.size() || block >= layout_.first_rows.size() ||
        index >= layout_.blocks[block].count) {
        return -1;
    }
    const int row = layout_.first_rows[block] + static_cast<int>(index) - 1;
    return row >= 0 && row < rowCount() ? row : -1;
}

// Unchecked access; callers pass a row from RowOf and a column below columns_.
QString& RegisterTableModel::Cell(int row, int column) {
    return texts_[static_cast<std::size_t>(row * columns_ + column)];
}

// Cells out of range read as an empty string.
QString RegisterTableModel::Text(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columns_) return {};
    return texts_[static_cast<std::size_t>(row * columns_ + column)];
}

QVariant RegisterTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    switch (role) {
        case Qt::DisplayRole:
            return Text(index.row(), index.column());
        case Qt::TextAlignmentRole:
            // Captions align left, values align right so their digits line up.
            return QVariant::fromValue(index.column() == 0 ? Qt::AlignLeft | Qt::AlignVCenter
                                                           : Qt::AlignRight | Qt::AlignVCenter);
        // Green wins when both marks are set, and either mark hides the hover colour; a row with
        // neither and no hover keeps the view's own background.
        case Qt::BackgroundRole: {
            const std::uint8_t mark = marks(index.row());
            if ((mark & kRowMarkGreen) != 0) return QColor::fromRgb(kGreenMark);
            if ((mark & kRowMarkYellow) != 0) return QColor::fromRgb(kYellowMark);
            if (index.row() == hovered_) return QApplication::palette().color(QPalette::Midlight);
            return {};
        }
        default:
            return {};
    }
}

QVariant RegisterTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= columns_) {
        return {};
    }
    return QString::fromUtf8(layout_.headers[static_cast<std::size_t>(section)]);
}

// Column 0 is refused because it holds the captions. The range written is cut by the requested
// count, the block's size and the span length, and values is indexed by the register index itself,
// not by its offset from first: first 3, count 10, a block of 8 and 6 values write indices 3 to 5.
// A register without a descriptor gets an empty cell.
void RegisterTableModel::Refresh(std::span<const std::uint16_t> values, std::size_t block,
                                 std::size_t first, std::size_t count, int column, char separator) {
    if (block >= layout_.blocks.size() || values.empty() || column <= 0 || column >= columns_) {
        return;
    }
    const std::size_t end = std::min<std::size_t>(
        {first + count, std::size_t{layout_.blocks[block].count}, values.size()});
    if (first >= end) return;
    for (std::size_t i = first; i < end; ++i) {
        const RegisterDescriptor* descriptor = layout_.descriptor(block, i);
        const int row = RowOf(block, i);
        if (row < 0) continue;
        Cell(row, column) =
            descriptor != nullptr
                ? QString::fromStdString(FormatRegister(*descriptor, values, i, separator))
                : QString();
    }
    // One signal covers the whole written range of the column.
    emit dataChanged(index(RowOf(block, first), column), index(RowOf(block, end - 1), column),
                     {Qt::DisplayRole});
}

std::uint8_t RegisterTableModel::marks(int row) const {
    return row >= 0 && row < rowCount() ? marks_[static_cast<std::size_t>(row)] : 0;
}

// XOR lets a second click with the same mark remove it while the other mark stays as it was.
void RegisterTableModel::ToggleMark(int row, std::uint8_t mark) {
    if (row < 0 || row >= rowCount()) return;
    marks_[static_cast<std::size_t>(row)] ^= mark;
    RepaintRow(row);
}

// Every cell's background is announced as changed, since marks may have been on any row.
void RegisterTableModel::ClearMarks() {
    std::fill(marks_.begin(), marks_.end(), std::uint8_t{0});
    if (rowCount() > 0) {
        emit dataChanged(index(0, 0), index(rowCount() - 1, columns_ - 1), {Qt::BackgroundRole});
    }
}

// Any row outside the table becomes -1, so moving over empty space again and again emits nothing;
// on a change both the old and the new row are repainted, and RepaintRow ignores -1.
void RegisterTableModel::SetHoveredRow(int row) {
    if (row < 0 || row >= rowCount()) row = -1;
    if (row == hovered_) return;
    const int previous = hovered_;
    hovered_ = row;
    RepaintRow(previous);
    RepaintRow(row);
}

void RegisterTableModel::RepaintRow(int row) {
    if (row < 0 || row >= rowCount()) return;
    emit dataChanged(index(row, 0), index(row, columns_ - 1), {Qt::BackgroundRole});
}

// Selection and editing are off because clicks set marks; mouse tracking delivers move events with
// no button pressed, which drive the hover row. Rows are fixed at kRowHeight and columns fixed as
// well, since the page sets their widths itself.
RegisterTableView::RegisterTableView(RegisterTableModel& model, QWidget* parent)
    : QTableView(parent), model_(model) {
    setObjectName(QStringLiteral("sgTable"));
    setModel(&model);
    setMouseTracking(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setWordWrap(false);
    setHorizontalHeader(new WrappingHeader(this));
    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(kRowHeight);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
}

// The base handler is not called, so clicks never select; a click below the last row gives row -1
// and does nothing.
void RegisterTableView::mousePressEvent(QMouseEvent* event) {
    const int row = indexAt(event->position().toPoint()).row();
    if (row < 0) return;
    if (event->button() == Qt::LeftButton) model_.ToggleMark(row, kRowMarkYellow);
    if (event->button() == Qt::RightButton) model_.ToggleMark(row, kRowMarkGreen);
}

// Qt delivers the first click of a double click as an ordinary press, so the mark it toggled is
// cleared along with all the others.
void RegisterTableView::mouseDoubleClickEvent(QMouseEvent*) {
    model_.ClearMarks();
}

void RegisterTableView::mouseMoveEvent(QMouseEvent* event) {
    model_.SetHoveredRow(indexAt(event->position().toPoint()).row());
}

// Taking focus on entry lets the wheel reach the table without a click first.
void RegisterTableView::enterEvent(QEnterEvent* event) {
    setFocus(Qt::MouseFocusReason);
    QTableView::enterEvent(event);
}

// Focus goes back to the parent and the hover row is dropped, so no highlight stays behind once
// the cursor is gone.
void RegisterTableView::leaveEvent(QEvent* event) {
    model_.SetHoveredRow(-1);
    if (parentWidget() != nullptr) parentWidget()->setFocus(Qt::MouseFocusReason);
    QTableView::leaveEvent(event);
}

// Scrolls whole rows against the wheel direction: with 120 units per notch a delta of 240 moves
// two rows up, and a fine delta of 30 still moves one row instead of none.
void RegisterTableView::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    int notches = delta / QWheelEvent::DefaultDeltasPerStep;
    if (notches == 0 && delta != 0) notches = delta > 0 ? 1 : -1;
    verticalScrollBar()->setValue(verticalScrollBar()->value() - notches);
    event->accept();
}

// Each value column gets half the page width above 440, between 0 and kMaxValueColumn: a width of
// 800 gives 180, and 1000 or more gives 200.
int ValueColumnWidth(int page_width) {
    return std::clamp((page_width - 440) / 2, 0, kMaxValueColumn);
}

RegisterTablePage::RegisterTablePage(const RegisterTableLayout& layout, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("pnlTable"));
    setFocusPolicy(Qt::ClickFocus);
    model_ = new RegisterTableModel(layout, this);
    grid_ = new RegisterTableView(*model_, this);
}

// The grid keeps 8 pixels on the left, top and right and 24 at the bottom; column 0 takes what the
// two value columns and 40 pixels leave, so at width 800 it is 400 wide.
void RegisterTablePage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int width = this->width();
    grid_->setGeometry(8, 8, std::max(0, width - 16), std::max(0, height() - 32));
    const int column = ValueColumnWidth(width);
    grid_->setColumnWidth(0, std::max(0, width - 2 * column - 40));
    grid_->setColumnWidth(1, column);
    grid_->setColumnWidth(2, column);
}

}  // namespace veltrona
