#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

namespace veltrona {

// Panels of equal width drawn by the chart: panel 0 in the button colours, the others in
// their series' colours.
class ChartStatusBar : public QWidget {
  public:
    struct Panel {
        QString text;
        QColor background;  // invalid: the button colours
        QColor foreground;
    };

    explicit ChartStatusBar(QWidget* parent);

    std::vector<Panel> panels;
    std::function<void(int panel, const QPoint& globalPos)> onContextMenu;

  protected:
    void paintEvent(QPaintEvent*) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};

}  // namespace veltrona
