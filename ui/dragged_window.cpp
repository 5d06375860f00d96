/*
 * Lets a top-level window be dragged by pressing the left button on its background, while presses
 * on controls still reach them. MoveByFreeBackground looks at the child under the pointer and
 * hands the move to the window system. Any widget can opt out through a dynamic property that
 * KeepPresses sets.
 */
#include "ui/dragged_window.h"

#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QWindow>

namespace veltrona {
namespace {

constexpr char kKeepsPresses[] = "veltronaKeepsPresses";

bool IsFreeBackground(const QWidget* widget) {
    // No child under the pointer means the press hit the window itself.
    if (widget == nullptr) return true;
    if (!widget->isEnabled() || widget->property(kKeepsPresses).toBool()) return false;
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        // Only selectable text or a link takes a click.
        const Qt::TextInteractionFlags flags = label->textInteractionFlags();
        // A label is background unless its text is selectable, or links are clickable and the text
        // holds a link.
        return !flags.testFlag(Qt::TextSelectableByMouse) &&
               !(flags.testFlag(Qt::LinksAccessibleByMouse) &&
                 label->text().contains(QLatin1String("href")));
    }
    if (const auto* box = qobject_cast<const QGroupBox*>(widget)) return !box->isCheckable();
    // Classes derived from these may take clicks of their own.
    const QMetaObject* type = widget->metaObject();
    // The exact class is compared, so subclasses are never treated as background.
    return type == &QWidget::staticMetaObject || type == &QFrame::staticMetaObject;
}

}  // namespace

bool MoveByFreeBackground(QWidget& window, const QMouseEvent& event) {
    // The checks short-circuit, so startSystemMove runs only for a qualifying press. Its own false
    // result, when the platform refuses the move, passes through.
    return event.button() == Qt::LeftButton && window.windowHandle() != nullptr &&
           IsFreeBackground(window.childAt(event.position().toPoint())) &&
           window.windowHandle()->startSystemMove();
}

void KeepPresses(QWidget& widget) {
    widget.setProperty(kKeepsPresses, true);
}

TDraggedWindow::TDraggedWindow(const char* name, const QString& caption, QSize size,
                               QSize minimum) {
    setObjectName(QString::fromLatin1(name));
    setWindowTitle(caption);
    setMinimumSize(minimum);
    resize(size);
}

void TDraggedWindow::mousePressEvent(QMouseEvent* event) {
    // A started move consumes the press, so the base handler never sees it.
    if (MoveByFreeBackground(*this, *event)) return;
    QWidget::mousePressEvent(event);
}

}  // namespace veltrona
