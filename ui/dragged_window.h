#pragma once

#include <QWidget>

class QMouseEvent;

namespace veltrona {

// Starts the window manager's move of `window` for a left press on its free background: no child
// under the pointer, or a plain panel, frame, group box or label that takes no clicks. A press
// on anything else belongs to that control, or a double click could never arrive. True when
// the move started.
[[nodiscard]] bool MoveByFreeBackground(QWidget& window, const QMouseEvent& event);
// Marks a label or frame that answers clicks itself (through an event filter) as no background.
void KeepPresses(QWidget& widget);

// A top-level window that the left button drags by its free background. It has its
// caption, size and name from the start, and closing it only hides it.
class TDraggedWindow : public QWidget {
    Q_OBJECT
  public:
    TDraggedWindow(const char* name, const QString& caption, QSize size, QSize minimum);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// Device windows that also have an extended mode.
class TExtendedWindow : public TDraggedWindow {
    Q_OBJECT
  public:
    using TDraggedWindow::TDraggedWindow;
    void EnterExtendedMode() { extended_ = true; }
    bool extendedMode() const { return extended_; }

  private:
    bool extended_ = false;
};

}  // namespace veltrona
