/*
 * Shows a group box summarising the inverter in the main window: its operating state, four
 * measured values, a picture of the link state, and on/off and new-cycle buttons. Data comes from
 * the link's shared view, which RefreshAfterRead reads after a register block arrives; the
 * identification block drives the on/off caption and the live block drives the state and values.
 * Button clicks go to shared inverter command helpers, passing this widget as parent.
 */
#include "shell/inverter_summary.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "devices/bus_devices.h"
#include "devices/inverter/inverter_blocks.h"
#include "devices/inverter/inverter_map.h"
#include "devices/inverter/inverter_texts.h"
#include "devices/inverter/inverter_window_commands.h"
#include "link/value_format.h"
#include "ui/indicators.h"
#include "ui/numeric_field.h"

namespace veltrona {
namespace {

struct SummaryValue {
    const char* name;
    const char* label;
    std::uint16_t address;
    const char* unit;
};
constexpr SummaryValue kValues[] = {
    {"eDcacBoxInputAcVoltage", "Вх. напряжение", kInvInputVoltage, "В"},
    {"eDcacBoxOutputAcVoltage", "Вых. напряжение", kInvOutputVoltage, "В"},
    {"eDcacBoxOutputAcPowerApparent", "Вых. мощность", kInvOutputPower, "Вт"},
    {"eDcacBoxBatteryVoltage", "Напряжение АБ", kInvBatteryVoltage, "В"},
};

QString Utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Uses the register descriptor's decimal count, or none when the address has no descriptor.
unsigned Decimals(const SummaryValue& value) {
    const RegisterDescriptor* descriptor = InverterDescriptorAt(value.address);
    return descriptor != nullptr ? descriptor->decimals : 0;
}

QString ValueText(const SummaryValue& value, std::uint16_t raw, char separator) {
    return QString::fromStdString(FormatUnsigned(raw, Decimals(value), separator)) +
           QStringLiteral(" ") + QString::fromUtf8(value.unit);
}

}  // namespace

InverterSummary::InverterSummary(const InverterLink& link, QWidget* parent)
    : QGroupBox(Utf8(DeviceKindName(kInverterIndex)), parent), link_(link) {
    setObjectName(QStringLiteral("gbDcacBox"));
    auto* grid = new QGridLayout(this);
    // Two label and value pairs share a row of the main window's narrow panel, so the link
    // picture sits in the buttons' row rather than in a column of its own.
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setHorizontalSpacing(4);
    picture_ = new QLabel(this);
    picture_->setObjectName(QStringLiteral("imgDcacBoxPgModbus"));
    picture_->setFixedSize(24, 24);
    ShowNamedPicture(*picture_, "24_24_MODBUS_GREY");
    grid->addWidget(picture_, 3, 0, Qt::AlignLeft);
    grid->addWidget(new QLabel(QStringLiteral("Состояние ИБП"), this), 0, 0);
    state_ = ValueField("eDcacBoxOperatingState", this);
    grid->addWidget(state_, 0, 1, 1, 3);
    for (std::size_t i = 0; i < values_.size(); ++i) {
        // Lays the four values out two per row: i = 0..3 give (row 1, col 0), (1, 2), (2, 0), (2,
        // 3 - 1 = 2).
        const int row = 1 + static_cast<int>(i) / 2;
        const int column = 2 * (static_cast<int>(i) % 2);
        grid->addWidget(new QLabel(QString::fromUtf8(kValues[i].label), this), row, column);
        values_[i] = ValueField(kValues[i].name, this);
        // Sizes each field for 0xFFFF, the largest raw word, with its decimals and unit, so later
        // values fit without resizing.
        FitFieldTo(*values_[i], ValueText(kValues[i], 0xFFFF, UserDecimalSeparator()));
        grid->addWidget(values_[i], row, column + 1);
    }
    onOff_ = new QPushButton(QStringLiteral("Включить"), this);
    onOff_->setObjectName(QStringLiteral("btnDcacBoxOnOff"));
    auto* newCycle = new QPushButton(QStringLiteral("Новый цикл"), this);
    newCycle->setObjectName(QStringLiteral("btnDcacBoxNewCycle"));
    grid->addWidget(onOff_, 3, 2);
    grid->addWidget(newCycle, 3, 3);
    connect(onOff_, &QPushButton::clicked, this, &InverterSummary::AskOnOff);
    connect(newCycle, &QPushButton::clicked, this, &InverterSummary::GiveNewCycle);
}

// Shows the red picture once the port opens; ShowLinkState replaces it after reads.
void InverterSummary::MarkPortOpened() {
    MarkInverterPortOpened(*link_.view);
    ShowNamedPicture(*picture_, "24_24_MODBUS_RED");
}

void InverterSummary::ShowLinkState() {
    ShowLinkPicture(*picture_, link_.view->not_available);
}

void InverterSummary::RefreshAfterRead(std::uint16_t block) {
    ShowLinkState();
    // Availability is shown for every block, but texts change only when the inverter answered, so
    // an unreachable one keeps its last values.
    ShowAvailability(*state_, link_.view->not_available);
    for (QLineEdit* field : values_)
        ShowAvailability(*field, link_.view->not_available);
    // An unreachable inverter delivered nothing new.
    if (link_.view->not_available) return;
    if (block == kInverterBlockIdent) {
        // The caption names the action the button will take, the opposite of the current running
        // state.
        onOff_->setText(InverterRunning(*link_.view) ? QStringLiteral("Выключить")
                                                     : QStringLiteral("Включить"));
    } else if (block == kInverterBlockLive) {
        state_->setText(Utf8(InverterStateText(*link_.view, kInvOperatingState)));
        const char separator = UserDecimalSeparator();
        for (std::size_t i = 0; i < values_.size(); ++i) {
            values_[i]->setText(
                ValueText(kValues[i], ReceivedWord(*link_.view, kValues[i].address), separator));
        }
    }
}

void InverterSummary::AskOnOff() {
    AskInverterOnOff(link_, this);
}

void InverterSummary::GiveNewCycle() {
    GiveInverterNewCycle(link_, this);
}

}  // namespace veltrona
