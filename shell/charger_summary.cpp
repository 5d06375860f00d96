/*
 * Shows the charger's link picture, its battery voltage and current, and charge on and off buttons
 * that pass the link and the top-level window to AskChargeOn and GiveChargeOff. The picture starts
 * grey and turns red when MarkPortOpened is called. Each RefreshAfterRead then sets the picture
 * and the fields' availability from the view's not-available flag. Values are written only for the
 * live block and only while the view is available, each as a signed 32-bit pair taken from the
 * view and formatted with its descriptor's decimals.
 */
#include "shell/charger_summary.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "devices/bus_devices.h"
#include "devices/charger/charger_map.h"
#include "devices/charger/charger_view.h"
#include "link/block_helpers.h"
#include "link/value_format.h"
#include "ui/indicators.h"
#include "ui/numeric_field.h"

namespace veltrona {
namespace {

// A 32-bit pair by its upper register, with its unit.
struct SummaryValue {
    std::uint16_t address;
    const char* unit;
};
// The two addresses must stay the ones FieldOf knows, since it tells the fields apart by
// kChrgBatteryVoltage alone.
constexpr SummaryValue kValues[] = {{kChrgBatteryVoltage, "В"}, {kChrgChargeCurrent, "А"}};

QString Utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// With no descriptor for the address the value is shown with no decimals; the unit follows after
// one space.
QString ValueText(const SummaryValue& value, std::int32_t raw) {
    const RegisterDescriptor* descriptor = ChargerDescriptorAt(value.address);
    return QString::fromStdString(FormatSigned(
               raw, descriptor != nullptr ? descriptor->decimals : 0, UserDecimalSeparator())) +
           QStringLiteral(" ") + QString::fromUtf8(value.unit);
}

}  // namespace

ChargerSummary::ChargerSummary(const ChargerLink& link, QWidget* parent)
    : QGroupBox(Utf8(DeviceKindName(kChargerIndex)), parent), link_(link) {
    setObjectName(QStringLiteral("gbChrgNet"));
    auto* grid = new QGridLayout(this);
    picture_ = new QLabel(this);
    picture_->setObjectName(QStringLiteral("imgChrgNetPgModbus"));
    picture_->setFixedSize(24, 24);
    ShowNamedPicture(*picture_, "24_24_MODBUS_GREY");
    grid->addWidget(picture_, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(new QLabel(QStringLiteral("Напряжение АБ"), this), 0, 1);
    voltage_ = ValueField("eChrgNetValueVoltageBatt", this);
    grid->addWidget(voltage_, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Ток АБ"), this), 1, 1);
    current_ = ValueField("eChrgNetValueCurrentBatt", this);
    grid->addWidget(current_, 1, 2);
    // INT32_MIN gives the longest signed 32-bit text, a sign and ten digits, so any reading fits
    // the width fitted here.
    for (const SummaryValue& value : kValues)
        FitFieldTo(*FieldOf(value.address), ValueText(value, INT32_MIN));
    grid->setColumnStretch(3, 1);
    auto* on = new QPushButton(QStringLiteral("Включить"), this);
    on->setObjectName(QStringLiteral("btnChrgNetOn"));
    auto* off = new QPushButton(QStringLiteral("Отключить"), this);
    off->setObjectName(QStringLiteral("btnChrgNetOff"));
    grid->addWidget(on, 0, 4);
    grid->addWidget(off, 1, 4);
    // The boxes open over the main window.
    connect(on, &QPushButton::clicked, this, [this] { AskChargeOn(link_, window()); });
    connect(off, &QPushButton::clicked, this, [this] { GiveChargeOff(link_, window()); });
}

void ChargerSummary::MarkPortOpened() {
    ShowNamedPicture(*picture_, "24_24_MODBUS_RED");
    MarkChargerPortOpened(*link_.view);
}

void ChargerSummary::ShowLinkState() {
    ShowLinkPicture(*picture_, link_.view->not_available);
}

void ChargerSummary::RefreshAfterRead(std::uint16_t block) {
    const ChargerView& view = *link_.view;
    ShowLinkState();
    ShowAvailability(*voltage_, view.not_available);
    ShowAvailability(*current_, view.not_available);
    // For any other block, or while the charger is not available, the fields keep their last text
    // and only their availability changes.
    if (block != kChargerBlockLive || view.not_available) return;
    for (const SummaryValue& value : kValues) {
        // The pair is cast to signed so that its top bit is formatted as a sign.
        FieldOf(value.address)
            ->setText(
                ValueText(value, static_cast<std::int32_t>(ReceivedPair(view, value.address))));
    }
}

QLineEdit* ChargerSummary::FieldOf(std::uint16_t address) const {
    // Every address other than kChrgBatteryVoltage yields the current field.
    return address == kChrgBatteryVoltage ? voltage_ : current_;
}

}  // namespace veltrona
