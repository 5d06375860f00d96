#pragma once

#include <QRect>
#include <QTabBar>
#include <vector>

namespace veltrona {

// A tab bar that starts a new row of tabs where the next one would not fit, so every tab
// shows its whole caption however narrow the bar is; the tabs of a row share its width.
class TWrappedTabBar : public QTabBar {
    Q_OBJECT
  public:
    explicit TWrappedTabBar(QWidget* parent);

    // Where each tab lies at that bar width.
    std::vector<QRect> TabRects(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    QSize tabSizeHint(int index) const override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void tabLayoutChange() override;
};

}  // namespace veltrona
