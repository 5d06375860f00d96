/*
 * Builds the inverter command page as four group boxes: charging set points, saving the settings,
 * the device clock and erasing the alarm journal. Edits in the numeric fields go straight into the
 * link's view. Each button first checks InverterAvailable. It then either reads values from the
 * device into the view and the fields, or gives a command whose parameter comes from the view. The
 * set-point fields take their decimals from the settings register they follow. Until a read has
 * given them real limits, both the set-point fields and the clock fields start with
 * kInitialLimits.
 */
#include "devices/inverter/inverter_command_widget.h"

#include <QCheckBox>
#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include "devices/inverter/inverter_commands.h"
#include "devices/inverter/inverter_map.h"
#include "devices/inverter/inverter_settings_workflow.h"
#include "devices/inverter/inverter_texts.h"
#include "devices/inverter/inverter_view.h"
#include "ui/message_box.h"
#include "ui/numeric_field.h"

namespace veltrona {
namespace {

// Until the group's read button has given the real ones.
constexpr FieldLimits kInitialLimits{0, 100, 1};

// Describes one charging set point: its caption, the object names of the edit and its arrows, the
// register it follows, the increment passed to InverterSettingLimits, and the view member that its
// edits write.
struct SetPointField {
    const char* caption;
    const char* edit;
    const char* arrows;
    std::uint16_t address;  // the settings register whose decimals and bounds it takes
    std::int32_t increment;
    std::uint16_t InverterView::*slot;
};

constexpr SetPointField kCurrentField{
    "Ток заряда", "eSetCmdChargingCurrent",       "udSetCmdChargingCurrent", kInvChargingCurrent,
    100,          &InverterView::charging_current};
constexpr SetPointField kVoltageField{"Напряжение заряда",
                                      "eSetCmdChargingVoltage",
                                      "udSetCmdChargingVoltage",
                                      kInvAbsorptionVoltage,
                                      10,
                                      &InverterView::charging_voltage};

struct ClockField {
    const char* caption;
    const char* edit;
    const char* arrows;
    FieldLimits limits;  // given by the group's read button
    int DeviceDateTime::*slot;
};

// The order is both the grid's column order and the pairing of clock_[i] with entry i.
constexpr std::array<ClockField, 6> kClockFields{{
    {"День", "eSetCmdDateTimeDay", "udSetCmdDateTimeDay", {1, 31, 1}, &DeviceDateTime::day},
    {"Месяц", "eSetCmdDateTimeMonth", "udSetCmdDateTimeMonth", {1, 12, 1}, &DeviceDateTime::month},
    {"Год", "eSetCmdDateTimeYear", "udSetCmdDateTimeYear", {2000, 2100, 1}, &DeviceDateTime::year},
    {"Часы", "eSetCmdDateTimeHour", "udSetCmdDateTimeHour", {0, 23, 1}, &DeviceDateTime::hour},
    {"Минуты",
     "eSetCmdDateTimeMinute",
     "udSetCmdDateTimeMinute",
     {0, 59, 1},
     &DeviceDateTime::minute},
    {"Секунды",
     "eSetCmdDateTimeSecond",
     "udSetCmdDateTimeSecond",
     {0, 59, 1},
     &DeviceDateTime::second},
}};

constexpr const char* kSavingNote[] = {
    "Внимание!!! По умолчанию настройки не сохраняются в ",
    "энергонезависимой памяти устройства. Для сохранения ",
    "настроек необходимо выполнить соответствующую ",
    "команду.",
};
constexpr const char* kJournalNote[] = {
    "Внимание!!! Журнал аварий ведётся в приборе. Для ",
    "стирания журнала аварий необходимо выполнить ",
    "соответствующую команду.",
};

const QString kCaption = QStringLiteral("Сообщение");

template <std::size_t N>
QPlainTextEdit* Note(const char* name, const char* const (&lines)[N], QWidget* parent) {
    auto* note = new QPlainTextEdit(parent);
    note->setObjectName(QString::fromLatin1(name));
    note->setReadOnly(true);
    QStringList text;
    for (const char* line : lines)
        text << QString::fromUtf8(line);
    // Set at once, not appended line by line: appending follows the newest line down.
    note->setPlainText(text.join(QLatin1Char('\n')));
    return note;
}

QPushButton* Button(const char* name, const char* caption, QWidget* parent) {
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

// The register address is turned into an index in the settings block by subtracting the block base
// 0x3600, so an address of 0x3617 gives index 23.
FieldLimits SetPointLimits(const InverterView& view, const SetPointField& field) {
    return InverterSettingLimits(view, field.address - kInverterBlocks[kInverterBlockSettings].base,
                                 field.increment);
}

}  // namespace

InverterCommandPage::InverterCommandPage(const InverterLink& link, QWidget* parent)
    : QWidget(parent), link_(link) {
    setObjectName(QStringLiteral("tsDeviceSettings4"));
    auto* column = new QVBoxLayout(this);
    column->addWidget(BuildCharging());
    column->addWidget(BuildSaving());
    column->addWidget(BuildClock());
    column->addWidget(BuildJournal());
    column->addStretch(1);
}

QGroupBox* InverterCommandPage::BuildCharging() {
    auto* group = new QGroupBox(QStringLiteral("Заряд АБ"), this);
    auto* grid = new QGridLayout(group);
    int row = 0;
    for (const SetPointField* field : {&kCurrentField, &kVoltageField}) {
        auto* edit = new TNumericField(field->edit, field->arrows, group);
        const RegisterDescriptor* descriptor = InverterDescriptorAt(field->address);
        // An address outside the map has no descriptor, and the field then shows no decimals.
        edit->SetDecimals(descriptor != nullptr ? descriptor->decimals : 0);
        edit->SetLimits(kInitialLimits);
        std::uint16_t InverterView::*slot = field->slot;
        // Each edit is written into the view at once and truncated to 16 bits. Without a view the
        // edit is dropped.
        connect(edit, &TNumericField::valueEdited, this, [this, slot](std::int32_t value) {
            if (link_.view != nullptr) link_.view->*slot = static_cast<std::uint16_t>(value);
        });
        grid->addWidget(new QLabel(QString::fromUtf8(field->caption), group), row, 0);
        grid->addWidget(edit, row, 1);
        (field == &kCurrentField ? current_ : voltage_) = edit;
        ++row;
    }
    auto* setCurrent = Button("btnSetCommandChargingCurrent", "Установить ток заряда", group);
    auto* setVoltage =
        Button("btnSetCommandChargingVoltage", "Установить напряжение заряда", group);
    auto* read = Button("btnSetCommandGetChargingValue", "Прочитать из устройства", group);
    grid->addWidget(setCurrent, 0, 2);
    grid->addWidget(setVoltage, 1, 2);
    grid->addWidget(read, 2, 2);
    connect(setCurrent, &QPushButton::clicked, this, &InverterCommandPage::SetChargingCurrent);
    connect(setVoltage, &QPushButton::clicked, this, &InverterCommandPage::SetChargingVoltage);
    connect(read, &QPushButton::clicked, this, &InverterCommandPage::ReadChargingSetPoints);
    return group;
}

QGroupBox* InverterCommandPage::BuildSaving() {
    auto* group = new QGroupBox(QStringLiteral("Настройки"), this);
    auto* grid = new QGridLayout(group);
    // The note spans rows 0 and 1, beside its two command buttons.
    grid->addWidget(Note("memoSetCommandSaveToRom", kSavingNote, group), 0, 0, 2, 1);
    grid->addWidget(CommandButton("btnSetCommandSaveToRomSet", kInvCmdSaveSettings, group), 0, 1);
    grid->addWidget(CommandButton("btnSetCommandSaveToRomSetRs485", kInvCmdSaveLink, group), 1, 1);
    return group;
}

QGroupBox* InverterCommandPage::BuildClock() {
    auto* group = new QGroupBox(QStringLiteral("Дата/время"), this);
    auto* grid = new QGridLayout(group);
    for (std::size_t i = 0; i < kClockFields.size(); ++i) {
        const ClockField& field = kClockFields[i];
        clock_[i] = new TNumericField(field.edit, field.arrows, group);
        clock_[i]->SetLimits(kInitialLimits);
        int DeviceDateTime::*slot = field.slot;
        // A clock edit goes straight into the matching member of the view's clock, which
        // WriteClock later packs.
        connect(clock_[i], &TNumericField::valueEdited, this, [this, slot](std::int32_t value) {
            if (link_.view != nullptr) link_.view->clock.*slot = value;
        });
        const int column = static_cast<int>(i);
        grid->addWidget(new QLabel(QString::fromUtf8(field.caption), group), 0, column);
        grid->addWidget(clock_[i], 1, column);
    }
    // When the page is built, the fields show whatever clock the view holds then; without a view
    // they stay as they are.
    ShowClock();
    systemTime_ = new QCheckBox(QStringLiteral("Системное время"), group);
    systemTime_->setObjectName(QStringLiteral("chbSetCmdDateTimeSystemTime"));
    auto* read = Button("btnSetCommandGetDateTime", "Прочитать из устройства", group);
    auto* write = Button("btnSetCommandSetDateTime", "Записать в устройство", group);
    grid->addWidget(systemTime_, 2, 0, 1, 2);
    grid->addWidget(read, 2, 2, 1, 2);
    grid->addWidget(write, 2, 4, 1, 2);
    connect(read, &QPushButton::clicked, this, &InverterCommandPage::ReadClock);
    connect(write, &QPushButton::clicked, this, &InverterCommandPage::WriteClock);
    return group;
}

QGroupBox* InverterCommandPage::BuildJournal() {
    auto* group = new QGroupBox(QStringLiteral("Журнал аварий"), this);
    auto* grid = new QGridLayout(group);
    grid->addWidget(Note("memoSetCommandAlarmDataErase", kJournalNote, group), 0, 0);
    grid->addWidget(CommandButton("btnSetCommandAlarmDataErase", kInvCmdEraseAlarms, group), 0, 1);
    return group;
}

// Its caption is the command's name, as the log calls it.
QPushButton* InverterCommandPage::CommandButton(const char* name, std::uint16_t code,
                                                QWidget* parent) {
    auto* button = Button(name, InverterCommandName(code).data(), parent);
    // Availability is checked on each click, not when the button is made, and a refused check
    // sends nothing.
    connect(button, &QPushButton::clicked, this, [this, code] {
        if (InverterAvailable(link_, this)) GiveInverterCommandFrom(link_, this, code);
    });
    return button;
}

void InverterCommandPage::ReadChargingSetPoints() {
    if (!InverterAvailable(link_, this)) return;
    // Like the other handlers that use link_.view, this relies on InverterAvailable having passed
    // and does no null check of its own.
    InverterView& view = *link_.view;
    // The set points are read into the view first. The limits are then set before the values, so
    // each value is shown against the device's bounds rather than kInitialLimits.
    TakeInverterChargingSetPoints(view);
    current_->SetLimits(SetPointLimits(view, kCurrentField));
    voltage_->SetLimits(SetPointLimits(view, kVoltageField));
    current_->SetValue(view.charging_current);
    voltage_->SetValue(view.charging_voltage);
}

void InverterCommandPage::SetChargingCurrent() {
    if (InverterAvailable(link_, this)) {
        // This sends the view's current value, which is the last edit or the last read, not
        // necessarily what the device holds.
        GiveInverterCommandFrom(link_, this, kInvCmdChargingCurrent, link_.view->charging_current);
    }
}

void InverterCommandPage::SetChargingVoltage() {
    if (InverterAvailable(link_, this)) {
        GiveInverterCommandFrom(link_, this, kInvCmdChargingVoltage, link_.view->charging_voltage);
    }
}

void InverterCommandPage::ReadClock() {
    if (!InverterAvailable(link_, this)) return;
    TakeInverterClock(*link_.view);
    // The clock fields get their real ranges only here; before the first read they keep
    // kInitialLimits.
    for (std::size_t i = 0; i < kClockFields.size(); ++i)
        clock_[i]->SetLimits(kClockFields[i].limits);
    ShowClock();
}

void InverterCommandPage::WriteClock() {
    if (!InverterAvailable(link_, this)) return;
    DeviceDateTime& clock = link_.view->clock;
    // With the box checked, the computer's local time replaces the view's clock. dayOfWeek runs
    // from 1 for Monday to 7 for Sunday, so the stored weekday runs from 0 to 6.
    if (systemTime_->isChecked()) {
        // Taken into the state only; the fields keep what they show.
        const QDateTime now = QDateTime::currentDateTime();
        clock = DeviceDateTime{now.date().year(),          now.date().month(), now.date().day(),
                               now.date().dayOfWeek() - 1, now.time().hour(),  now.time().minute(),
                               now.time().second()};
    }
    // Fields never read from the device may still hold day, month or year 0.
    const std::optional<std::uint32_t> parameter = InverterClockParameter(clock);
    // If the clock cannot be packed, a message is shown and no command is sent.
    if (!parameter) {
        ShowMessage(QString::fromUtf8(kSettingsInvalid.data(),
                                      static_cast<qsizetype>(kSettingsInvalid.size())),
                    kCaption, MessageButtons::kOk, this);
        return;
    }
    GiveInverterCommandFrom(link_, this, kInvCmdSetClock, *parameter);
}

void InverterCommandPage::ShowClock() {
    // Without a view, the fields keep their current values.
    if (link_.view == nullptr) return;
    for (std::size_t i = 0; i < kClockFields.size(); ++i)
        clock_[i]->SetValue(link_.view->clock.*kClockFields[i].slot);
}

}  // namespace veltrona
