/*
 * Draws the chart's read-out panels side by side, each DeviceChart::kPanelWidth pixels wide, and
 * passes right clicks on to the owner together with the index of the panel under the mouse.
 */
#include "stats/chart_status_bar.h"

#include <QContextMenuEvent>
#include <QPainter>

#include "stats/device_chart.h"

namespace veltrona {

ChartStatusBar::ChartStatusBar(QWidget* parent) : QWidget(parent) {
    // The height is one text line plus six pixels.
    setFixedHeight(fontMetrics().height() + 6);
}

void ChartStatusBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    for (std::size_t i = 0; i < panels.size(); ++i) {
        // The box is one pixel smaller than the panel, so drawRect's outline stays inside the
        // panel's own width.
        const QRect box(static_cast<int>(i) * DeviceChart::kPanelWidth, 0,
                        DeviceChart::kPanelWidth - 1, height() - 1);
        const Panel& panel = panels[i];
        const bool own = panel.background.isValid();
        painter.fillRect(box, own ? panel.background : palette().button().color());
        painter.setPen(palette().mid().color());
        painter.drawRect(box);
        painter.setPen(own ? panel.foreground : palette().buttonText().color());
        painter.drawText(box.adjusted(2, 2, -2, 0), Qt::AlignLeft | Qt::AlignTop, panel.text);
    }
}

void ChartStatusBar::contextMenuEvent(QContextMenuEvent* event) {
    if (onContextMenu) {
        // The index is x divided by the panel width: x = 160 gives panel 2. A click right of the
        // last panel gives an index past it.
        onContextMenu(event->pos().x() / DeviceChart::kPanelWidth, event->globalPos());
    }
}

}  // namespace veltrona
