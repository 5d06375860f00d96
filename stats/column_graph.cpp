/*
 * Replaces QCPGraph's drawing when the data has at least two points per pixel column of the axis
 * rect on a horizontal key axis. The points are walked in key order and grouped by the pixel
 * column of their key. Each group's vertical extent is filled as a bar of the pen's width, and
 * groups more than one column apart are joined by a line. Sparser data falls back to
 * QCPGraph::draw.
 */
#include "stats/column_graph.h"

#include <algorithm>
#include <cmath>

namespace veltrona {

void ColumnGraph::draw(QCPPainter* painter) {
    QCPAxis* keys = keyAxis();
    QCPAxis* values = valueAxis();
    const auto columns = keys ? keys->axisRect()->width() : 0;
    // Example: an axis rect 800 pixels wide takes this path from 1600 points.
    if (!values || mDataContainer->size() < 2 * columns || keys->orientation() != Qt::Horizontal) {
        QCPGraph::draw(painter);
        return;
    }
    const QColor colour = mPen.color();
    // The pen width is rounded to whole pixels, and is at least 1.
    const int width = std::max(1, static_cast<int>(std::lround(mPen.widthF())));
    painter->setPen(mPen);
    // The bars lie on whole pixels; smoothing would only slow the fill.
    painter->setAntialiasing(false);
    int column = 0;
    double low = 0;
    double high = 0;
    QPointF previous;
    bool started = false;
    const auto flush = [&] {
        // Example: with width 2, low 10.3 and high 20.7, the bar runs from top 9 to bottom 22. It
        // is 13 pixels tall and starts at x = column - 1.
        const int top = static_cast<int>(std::floor(low)) - width / 2;
        const int bottom = static_cast<int>(std::ceil(high)) + (width - width / 2);
        painter->fillRect(QRect(column - width / 2, top, width, bottom - top), colour);
    };
    for (auto it = mDataContainer->constBegin(); it != mDataContainer->constEnd(); ++it) {
        const QPointF point(keys->coordToPixel(it->key), values->coordToPixel(it->value));
        // Clamping keeps keys far off screen within int range before the floor conversion.
        const double clamped = std::clamp(point.x(), -1e6, 1e6);
        const int x = static_cast<int>(std::floor(clamped));
        if (started && x == column) {
            low = std::min(low, point.y());
            high = std::max(high, point.y());
        } else {
            if (started) {
                flush();
                // Only a gap of two or more columns needs a line. The previous point keeps its
                // clamped x.
                if (x - column > 1) {
                    painter->drawLine(previous, point);
                }
            }
            // Adjacent columns are bridged by taking in the previous point's height.
            const bool bridged = started && x - column == 1;
            // An adjacent column's bar starts at the previous point's height, so no vertical gap
            // shows between neighbouring bars.
            low = bridged ? std::min(previous.y(), point.y()) : point.y();
            high = bridged ? std::max(previous.y(), point.y()) : point.y();
            column = x;
            started = true;
        }
        previous = QPointF(clamped, point.y());
    }
    if (started) {
        flush();
    }
}

}  // namespace veltrona
