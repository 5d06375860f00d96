/*
 * Sets up the charger's register table and the summary area beneath it. ChargerTableModel gives a
 * RegisterTableModel the layout built from the charger's block and header tables, and refreshes a
 * range of one block from either the received or the written values. ChargerTablePage owns the
 * model, the view, four error labels, the captions and a grid of per-device value fields. Its
 * resizeEvent places all of them by hand whenever the page size changes.
 */
#include "devices/charger/charger_table_widget.h"

#include <QLabel>
#include <QLineEdit>
#include <algorithm>

#include "devices/charger/charger_map.h"
#include "devices/charger/charger_view.h"
#include "link/value_format.h"
#include "ui/indicators.h"

namespace veltrona {
namespace {

// Grid row of each block's first register; one empty row separates the blocks.
constexpr int kFirstGridRow[kChargerBlockCount] = {1, 18, 83, 340, 373, 377};

// Column 0 holds the register name, column 1 the master, then come four device columns.
// resizeEvent gives column 0 the spare width and the others equal widths.
constexpr const char* kHeaders[kChargerTableColumns] = {
    "Наименование",        "Мастер",
    "Устройство 0 (0x40)", "Устройство 1 (0x41)",
    "Устройство 2 (0x42)", "Устройство 3 (0x43)",
};

// Object names only; each label starts with the no-error text.
constexpr const char* kErrorLabels[] = {"labErr_00", "labErr_01", "labErr_10", "labErr_11"};

struct CaptionDef {
    const char* name;
    const char* text;
};
constexpr CaptionDef kCaptions[] = {
    {"labAction", "Неизвестно"},        {"labChrgNet", "Тарволен"},
    {"labStatus", "Статус устройства"}, {"labVersion", "Версия ПО"},
    {"labSerialNum", "Серийный номер"},
};
// The constructor appends the device number to each name, so row 0 yields eStatusDev0, eStatusDev1
// and so on.
constexpr const char* kDeviceEditRows[] = {"eStatusDev", "eVersionDev", "eSNDev"};

const RegisterTableLayout kLayout{kChargerTableRows, kHeaders,        kFirstGridRow,
                                  kChargerBlocks,    ChargerRowLabel, ChargerDescriptor};

}  // namespace

ChargerTableModel::ChargerTableModel(QObject* parent) : RegisterTableModel(kLayout, parent) {}

void ChargerTableModel::RefreshReceived(const ChargerView& view, std::size_t block,
                                        std::size_t first, std::size_t count, char separator) {
    // The 2 here and the 1 in RefreshWritten tell Refresh whether it gets received or written
    // values.
    Refresh(ReceivedSet(view, block), block, first, count, 2, separator);
}

void ChargerTableModel::RefreshWritten(const ChargerView& view, std::size_t block,
                                       std::size_t first, std::size_t count, char separator) {
    Refresh(WrittenSet(view, block), block, first, count, 1, separator);
}

ChargerTablePage::ChargerTablePage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pnlTable"));
    setFocusPolicy(Qt::ClickFocus);
    model_ = new ChargerTableModel(this);
    grid_ = new RegisterTableView(*model_, this);

    for (std::size_t i = 0; i < std::size(kErrorLabels); ++i) {
        errorLabels_[i] = new QLabel(QStringLiteral("Нет ошибки"), this);
        errorLabels_[i]->setObjectName(QString::fromLatin1(kErrorLabels[i]));
    }
    for (std::size_t i = 0; i < std::size(kCaptions); ++i) {
        captions_[i] = new QLabel(QString::fromUtf8(kCaptions[i].text), this);
        captions_[i]->setObjectName(QString::fromLatin1(kCaptions[i].name));
    }
    for (std::size_t row = 0; row < deviceEdits_.size(); ++row) {
        for (std::size_t device = 0; device < deviceEdits_[row].size(); ++device) {
            const QByteArray name =
                QByteArray(kDeviceEditRows[row]) + QByteArray::number(static_cast<int>(device));
            deviceEdits_[row][device] = ValueField(name.constData(), this);
        }
    }
}

void ChargerTablePage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int width = this->width();
    // The grid keeps 8 pixels on each side and leaves 188 pixels below for the summary; its height
    // never goes negative.
    grid_->setGeometry(8, 8, width - 16, std::max(0, height() - 188));
    // Device column width is clamped to 0..250. For example, width 1293 gives (1293 - 293) / 5 =
    // 200 and column 0 gets 1293 - 1000 - 43 = 250. Width 2000 clamps the columns to 250 and
    // column 0 gets 707.
    const int column = std::max(0, std::min(250, (width - 293) / 5));
    grid_->setColumnWidth(0, std::max(0, width - 5 * column - 43));
    for (int i = 1; i < kChargerTableColumns; ++i)
        grid_->setColumnWidth(i, column);

    constexpr int kLineStep = 22;
    // The summary starts 5 pixels below the grid, and each following line is 22 pixels lower.
    const int top = grid_->geometry().bottom() + 1 + 5;
    for (std::size_t i = 0; i < errorLabels_.size(); ++i) {
        errorLabels_[i]->setGeometry(8, top + kLineStep * static_cast<int>(i), 160, 20);
    }
    // The summary rows sit under the four device columns, their captions to the left.
    const int left = width - 4 * column - 33;
    // With width 1293 and columns of 200, left is 460 and the captions start at 324. They never
    // start left of 176, which keeps them clear of the 160-pixel error labels.
    const int captionLeft = std::max(176, left - 136);
    // Captions 0 and 1 share the top line with the first error label. Field row r uses caption r +
    // 2 on line r + 1, so captions_ needs two more entries than deviceEdits_ has rows.
    captions_[0]->setGeometry(captionLeft, top, 130, 20);
    captions_[1]->setGeometry(left, top, column, 20);
    for (std::size_t row = 0; row < deviceEdits_.size(); ++row) {
        const int y = top + kLineStep * static_cast<int>(row + 1);
        captions_[row + 2]->setGeometry(captionLeft, y, 130, 20);
        for (std::size_t device = 0; device < deviceEdits_[row].size(); ++device) {
            // Fields step by column + 1 so they line up with the grid's device columns.
            deviceEdits_[row][device]->setGeometry(left + static_cast<int>(device) * (column + 1),
                                                   y, column, 20);
        }
    }
}

}  // namespace veltrona
