/*
 * Lays out a tab bar's tabs in as many rows as the bar's width needs, and draws and hit-tests them
 * itself. TabRects is the one layout computation; painting, clicking and the height-for-width size
 * hints each call it again with a width, so nothing is cached between them. The base class's
 * single-row geometry is bypassed by drawing each tab as a tab of its own and by ignoring its move
 * and release handling.
 */
#include "ui/wrapped_tab_bar.h"

#include <QMouseEvent>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <algorithm>

namespace veltrona {
namespace {

// Room beside a caption: less than the style's own, so that more tabs share a row.
constexpr int kCaptionPadding = 8;

}  // namespace

TWrappedTabBar::TWrappedTabBar(QWidget* parent) : QTabBar(parent) {
    setExpanding(false);
    setElideMode(Qt::ElideNone);
    setUsesScrollButtons(false);
    setDrawBase(false);
    // The height depends on the width, so layouts ask heightForWidth instead of keeping one fixed
    // height.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

std::vector<QRect> TWrappedTabBar::TabRects(int width) const {
    std::vector<QRect> rects;
    std::size_t rowStart = 0;
    int x = 0;
    int y = 0;
    int rowHeight = 0;
    // Spreads a finished row's spare width over its tabs.
    const auto closeRow = [&](std::size_t end) {
        const int count = static_cast<int>(end - rowStart);
        if (count == 0) return;
        const int spare = std::max(0, width - x);
        int shift = 0;
        for (std::size_t k = rowStart; k < end; ++k) {
            const int index = static_cast<int>(k - rowStart);
            // Whole-pixel shares that add up exactly to spare: 10 spare pixels over 3 tabs give 3,
            // 3 and 4, and each tab also moves right by the extras of the tabs before it.
            const int extra = spare * (index + 1) / count - spare * index / count;
            rects[k].translate(shift, 0);
            rects[k].setWidth(rects[k].width() + extra);
            rects[k].setHeight(rowHeight);
            shift += extra;
        }
    };
    for (int i = 0; i < count(); ++i) {
        const QSize size = tabSizeHint(i);
        // A new row starts only after at least one tab, so a tab wider than the bar gets a row of
        // its own instead of an empty row before it.
        if (x > 0 && x + size.width() > width) {
            closeRow(rects.size());
            rowStart = rects.size();
            x = 0;
            y += rowHeight;
            rowHeight = 0;
        }
        rects.emplace_back(QPoint(x, y), size);
        x += size.width();
        rowHeight = std::max(rowHeight, size.height());
    }
    closeRow(rects.size());
    return rects;
}

QSize TWrappedTabBar::tabSizeHint(int index) const {
    const QSize natural = QTabBar::tabSizeHint(index);
    // Caption width plus kCaptionPadding on each side, but never wider than the style's own size.
    const int compact = fontMetrics().horizontalAdvance(tabText(index)) + 2 * kCaptionPadding;
    return {std::min(natural.width(), compact), natural.height()};
}

int TWrappedTabBar::heightForWidth(int width) const {
    int height = 0;
    for (const QRect& rect : TabRects(width))
        height = std::max(height, rect.bottom() + 1);
    return height;
}

// The width of the widest tab, and the height the current width needs.
QSize TWrappedTabBar::sizeHint() const {
    return {minimumSizeHint().width(), heightForWidth(width())};
}

// The largest width and the largest height over all tabs, so any single tab fits in one row.
QSize TWrappedTabBar::minimumSizeHint() const {
    QSize widest(0, 0);
    for (int i = 0; i < count(); ++i)
        widest = widest.expandedTo(tabSizeHint(i));
    return widest;
}

void TWrappedTabBar::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    const std::vector<QRect> rects = TabRects(width());
    for (int i = 0; i < count(); ++i) {
        QStyleOptionTab option;
        initStyleOption(&option, i);
        option.rect = rects[static_cast<std::size_t>(i)];
        // Marked as the only tab so the style draws each one whole, not joined to neighbours laid
        // out in a single row; hover is worked out from the cursor against the wrapped rectangles.
        option.position = QStyleOptionTab::OnlyOneTab;
        if (option.rect.contains(mapFromGlobal(QCursor::pos())))
            option.state |= QStyle::State_MouseOver;
        painter.drawControl(QStyle::CE_TabBarTab, option);
    }
}

// Only the left button selects, and the base handler is skipped because it hit-tests by single-row
// geometry.
void TWrappedTabBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const std::vector<QRect> rects = TabRects(width());
    for (std::size_t i = 0; i < rects.size(); ++i) {
        if (rects[i].contains(event->position().toPoint())) {
            setCurrentIndex(static_cast<int>(i));
            return;
        }
    }
}

// The base class would drag tabs by its own single-row geometry.
void TWrappedTabBar::mouseMoveEvent(QMouseEvent*) {
    // Repaints so the hover highlight follows the cursor.
    update();
}

// Empty, so the base class's release handling never runs.
void TWrappedTabBar::mouseReleaseEvent(QMouseEvent*) {}

// Tabs added, removed or renamed change the rows, so the size hints and the picture are both
// redone.
void TWrappedTabBar::tabLayoutChange() {
    updateGeometry();
    update();
}

}  // namespace veltrona
