/*
 * A combo box for the main window's ports. It emits opening just before its popup shows, so its
 * owner can refill the list. Each inserted entry gets its own text as a tool tip, the box's tip
 * follows the current entry, and the closed box paints the current text elided in the middle.
 */
#include "shell/port_list.h"

#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace veltrona {

PortList::PortList(QWidget* parent) : QComboBox(parent) {
    connect(model(), &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) {
                // Rows first through last, both included, each take their own text as a tool tip.
                for (int row = first; row <= last; ++row)
                    setItemData(row, itemText(row), Qt::ToolTipRole);
            });
    connect(this, &QComboBox::currentIndexChanged, this, [this] { setToolTip(currentText()); });
}

QString PortList::shownText() const {
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // A network endpoint's port number sits at its end: the cut goes in the middle.
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    return fontMetrics().elidedText(currentText(), Qt::ElideMiddle, field.width());
}

void PortList::showPopup() {
    emit opening();
    QComboBox::showPopup();
}

void PortList::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // The frame and the arrow are drawn first; the label is then drawn with the elided text in
    // place of the full one.
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    option.currentText = shownText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

}  // namespace veltrona
