#include "shell/port_list.h"

#include <QAbstractItemView>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <algorithm>

namespace veltrona {
namespace {

// Room beside an entry in the open list for its frame and a scroll bar.
constexpr int kPopupMargin = 32;

}  // namespace

PortList::PortList(QWidget* parent) : QComboBox(parent) {
    // A network endpoint's port number sits at its end: the cut goes in the middle.
    view()->setTextElideMode(Qt::ElideMiddle);
    connect(model(), &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) {
                for (int row = first; row <= last; ++row)
                    setItemData(row, itemText(row), Qt::ToolTipRole);
            });
    connect(this, &QComboBox::currentIndexChanged, this, [this] { setToolTip(currentText()); });
}

QString PortList::shownText() const {
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    return fontMetrics().elidedText(currentText(), Qt::ElideMiddle, field.width());
}

void PortList::showPopup() {
    emit opening();
    // The open list may be wider than the box, so that its entries show whole.
    view()->setMinimumWidth(std::max(width(), view()->sizeHintForColumn(0) + kPopupMargin));
    QComboBox::showPopup();
}

void PortList::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    option.currentText = shownText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

}  // namespace veltrona
