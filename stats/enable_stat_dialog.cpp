/*
 * Lays out a dialog of fixed size with one radio button per device item, twelve disabled value
 * check boxes titled from the statistics window's series titles, two switch buttons, and OK and
 * cancel. Only OK and cancel are connected, to accept and reject; the dialog's choices are read
 * nowhere in it.
 */
#include "stats/enable_stat_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "stats/stat_window.h"

namespace veltrona {

const QStringList& TFormEnableStat::deviceItems() {
    static const QStringList items = {
        "Солнечное ЗУ (Ливорант)", "Сетевое ЗУ (Тарволен)",
        "Плата измерений",         "Инвертор напряжения (ТЛ)",
        "Плата индикации",         "Система БМС",
        "Стенд ТОРВИ-2",
    };
    return items;
}

TFormEnableStat::TFormEnableStat(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormEnableStat"));
    setWindowTitle(QStringLiteral("Параметры статистики"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    // setFixedSize keeps the dialog at 232 by 584 pixels, so it cannot be resized.
    setFixedSize(232, 584);

    auto* devices = new QGroupBox(QStringLiteral("Устройство"), this);
    devices->setObjectName(QStringLiteral("rgSelDevice"));
    auto* deviceColumn = new QVBoxLayout(devices);
    // The longest device name needs the whole width of the narrow dialog.
    deviceColumn->setContentsMargins(4, 4, 2, 4);
    // The group makes the radio buttons exclusive, so exactly one device stays chosen.
    auto* deviceGroup = new QButtonGroup(devices);
    for (const QString& item : deviceItems()) {
        auto* radio = new QRadioButton(item, devices);
        deviceGroup->addButton(radio);
        deviceColumn->addWidget(radio);
        // Only the last device starts chosen.
        radio->setChecked(item == deviceItems().back());
    }

    auto* values = new QGroupBox(QStringLiteral("Величины"), this);
    values->setObjectName(QStringLiteral("gbSelValue"));
    auto* valueColumn = new QVBoxLayout(values);
    for (int i = 1; i <= kValueCount; ++i) {
        // value() gives an empty string past the list's end, and the last two titles are empty
        // anyway.
        auto* box = new QCheckBox(TFormStat::seriesTitles().value(i - 1), values);
        box->setObjectName(QStringLiteral("CheckBox%1").arg(i));
        box->setEnabled(false);
        valueColumn->addWidget(box);
    }

    const auto button = [this](const char* name, const QString& text) {
        auto* created = new QPushButton(text, this);
        created->setObjectName(QString::fromLatin1(name));
        // With auto-default off, a focused button does not become the one Enter presses.
        created->setAutoDefault(false);
        return created;
    };
    auto* switches = new QHBoxLayout;
    switches->addWidget(button("btnEnableAll", QStringLiteral("Разрешить всё")));
    switches->addWidget(button("btnDisableAll", QStringLiteral("Запретить всё")));
    QPushButton* ok = button("btnOk", QStringLiteral("OK"));
    QPushButton* cancel = button("btnCancel", QStringLiteral("Отмена"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* closing = new QHBoxLayout;
    closing->addWidget(ok);
    closing->addWidget(cancel);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6);
    column->addWidget(devices);
    // The value box takes all spare height, so the buttons stay at the bottom.
    column->addWidget(values, 1);
    column->addLayout(switches);
    column->addLayout(closing);
}

}  // namespace veltrona
