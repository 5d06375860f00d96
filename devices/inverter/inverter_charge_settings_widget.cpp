/*
 * Builds the charge settings tab from three parts: battery-type radio buttons, a bit group for the
 * charge stages, and two field tables for the charge rows and the alarm rows. All of them edit the
 * link's edited settings. Clicking a type writes its code into those settings and calls Refresh.
 * Refresh selects the matching button, redraws the stages and the fields, and then applies the
 * type. ApplyBatteryType locks the preset fields unless the type is User. It shows built-in values
 * for the Flooded, GEL and AGM codes, and otherwise the field's own slot value.
 */
#include "devices/inverter/inverter_charge_settings_widget.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "devices/inverter/inverter_map.h"
#include "devices/inverter/inverter_texts.h"

namespace veltrona {
namespace {

// Code 0 is User; codes 1 to 3 have built-in presets, so kTypeFlooded and kTypeAgm bound the
// preset range.
constexpr std::uint16_t kTypeUser = 0;
constexpr std::uint16_t kTypeFlooded = 1;
constexpr std::uint16_t kTypeAgm = 3;

struct TypeButton {
    std::uint16_t code;
    const char* name;
};
// This is the on-screen order of the buttons. Each code both picks the caption from
// kInverterBatteryTypes and becomes the button's id in the group.
constexpr TypeButton kTypeButtons[] = {
    {2, "rbtnSetBattTypeGel"},
    {3, "rbtnSetBattTypeAgm"},
    {1, "rbtnSetBattTypeFlo"},
    {0, "rbtnSetBattTypeUAcid"},
};

constexpr const char* kStageNames[] = {"Absorption", "Float", "Equalization"};

constexpr InverterFieldRow kChargeRows[] = {
    {"Ток заряда, А", "eSetChargeBatChargingCurrent", 0x3617, 100},
    {"Ток заряда, пониженный, А", "eSetChargeBatChargingCurrentReduced", 0x3618, 100},
    {"Напряжение буфера, В", "eSetChargeBatFloatingVoltage", 0x361B, 10, true},
    {"Напряжение абсорбции, В", "eSetChargeBatAbsorptionVoltage", 0x361C, 10, true},
    {"Ток окончания абсорбции, А", "eSetChargeBatAbsorptionCurrentEnd", 0x361D, 10},
    {"Время абсорбции, ч", "eSetChargeBatAbsorptionDuration", 0x361E, 1, true},
    {"Напряжение выравнивания, В", "eSetChargeBatEqualizationVoltage", 0x361F, 10, true},
    {"Ток выравнивания, А", "eSetChargeBatEqualizationCurrent", 0x3620, 100},
    {"Ток окончания выравнивания, А", "eSetChargeBatEqualizationCurrentEnd", 0x3621, 100},
    {"Время выравнивания, ч", "eSetChargeBatEqualizationDuration", 0x3622, 1, true},
    {"Период выравнивания, д", "eSetChargeBatEqualizationPeriodDays", 0x3623, 1, true},
    {"Темп. компенсация, мВ/градус", "eSetChargeBatTempCompensation", 0x3624, 1, true},
    {"Напряжение старта заряда, В", "eSetChargeBatNewCycleTrh", 0x3634, 10, true},
    {"Время старта заряда, с", "eSetChargeBatNewCycleTime", 0x3635, 1, true},
};
constexpr InverterFieldRow kAlarmRows[] = {
    {"Напр. откл. без нагрузки, В", "eSetAlarmBattUvTrhWoLoad", 0x3625, 10, true},
    {"Напр. откл. полн. нагрузка, В", "eSetAlarmBattUvTrhFullLoad", 0x3626, 10, true},
    {"Напряжение перезапуска, В", "eSetAlarmBattUvRecovery", 0x3627, 10, true},
    {"Время отключения по АБ, с", "eSetAlarmBattUvTime", 0x3628, 1, true},
    {"Адаптивное откл., инкремент", "eSetAlarmBattUvAdaptiveIncrement", 0x3629, 1, true},
    {"Высокое напряжение АБ, В", "eSetAlarmBattOvTrh", 0x362A, 10},
    {"Сброс высокого напряжения АБ, В", "eSetAlarmBattOvRecovery", 0x362B, 10},
    {"Время высокого напряжения АБ, с", "eSetAlarmBattOvTime", 0x362C, 1},
    {"Мин. темп. заряда АБ, ºC", "eSetAlarmBattUtcTrh", 0x362D, 1, true},
    {"Сброс мин. темп. заряда АБ, ºC", "eSetAlarmBattUtcRecovery", 0x362E, 1, true},
    {"Мин. темп. разряда АБ, ºC", "eSetAlarmBattUtdTrh", 0x362F, 1, true},
    {"Сброс мин. темп. разряда АБ, ºC", "eSetAlarmBattUtdRecovery", 0x3630, 1, true},
    {"Макс. темп. заряда АБ, ºC", "eSetAlarmBattOtTrh", 0x3631, 1, true},
    {"Сброс макс. темп. заряда АБ, ºC", "eSetAlarmBattOtRecovery", 0x3632, 1, true},
    {"Время мин/макс темп. АБ, с", "eSetAlarmBattUtOtTime", 0x3633, 1, true},
    {"Частота, мин. значение, Гц", "eSetAlarmInputAcFreqLow", 0x3614, 100},
    {"Частота, макс. значение, Гц", "eSetAlarmInputAcFreqHight", 0x3615, 100},
    {"Время ошибки частоты, с", "eSetAlarmInputAcFreqTime", 0x3616, 1},
};

// The built-in values a battery type shows in the preset fields, by type code 1..3
// (FLOODED, GEL, AGM).
struct Preset {
    std::uint16_t address;
    std::int32_t values[3];
};
// For one preset field, each entry gives the values for code 1, 2 and 3 in that order, indexed by
// code minus kTypeFlooded. For example, 0x361C under code 2 shows 2880.
constexpr Preset kPresets[] = {
    {0x361B, {2670, 2725, 2700}}, {0x361C, {2840, 2880, 2800}}, {0x361E, {36, 40, 40}},
    {0x361F, {2840, 2800, 2800}}, {0x3622, {50, 50, 50}},       {0x3623, {10, 10, 10}},
    {0x3624, {36, 40, 40}},       {0x3625, {2280, 2160, 2160}}, {0x3626, {2100, 2100, 2100}},
    {0x3627, {2350, 2250, 2250}}, {0x3628, {5, 5, 5}},          {0x3629, {5, 5, 5}},
    {0x362D, {-10, -10, -10}},    {0x362E, {-5, -5, -5}},       {0x362F, {-20, -20, -20}},
    {0x3630, {-15, -15, -15}},    {0x3631, {55, 55, 55}},       {0x3632, {50, 50, 50}},
    {0x3633, {10, 10, 10}},       {0x3634, {2240, 2240, 2240}}, {0x3635, {30, 50, 30}},
};

// This is a linear search; an address with no entry gives null, and ApplyBatteryType then shows
// the slot value.
const Preset* PresetOf(std::uint16_t address) {
    const auto found = std::find_if(std::begin(kPresets), std::end(kPresets),
                                    [address](const Preset& p) { return p.address == address; });
    return found != std::end(kPresets) ? found : nullptr;
}

// This is the offset from kInvControlMode, so the address must not be below it; otherwise the
// result wraps to a huge index.
std::size_t SettingIndex(std::uint16_t address) {
    return static_cast<std::size_t>(address - kInvControlMode);
}

// Checks the button of `code` without firing a handler.
void Select(QButtonGroup& group, int code) {
    // Exclusivity is lifted so that each button can be set or cleared directly. setChecked does
    // not emit idClicked, so the type handler is not run again.
    group.setExclusive(false);
    for (QAbstractButton* button : group.buttons())
        button->setChecked(group.id(button) == code);
    group.setExclusive(true);
}

}  // namespace

InverterChargeSettingsTab::InverterChargeSettingsTab(const InverterLink& link, QWidget* parent)
    : QWidget(parent), link_(link), fields_(link, InverterBuffer::kSettings) {
    auto* row = new QHBoxLayout(this);

    auto* charge = new QGroupBox(QStringLiteral("Заряд АБ"), this);
    auto* chargeColumn = new QVBoxLayout(charge);
    auto* type = new QGroupBox(QStringLiteral("Тип АБ"), charge);
    auto* typeRow = new QHBoxLayout(type);
    types_ = new QButtonGroup(this);
    for (const TypeButton& b : kTypeButtons) {
        // The caption is looked up by code, so kInverterBatteryTypes needs an entry for each of
        // codes 0 to 3.
        const std::string_view caption = kInverterBatteryTypes[b.code];
        auto* button = new QRadioButton(
            QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())), type);
        button->setObjectName(QString::fromLatin1(b.name));
        // The code becomes the button id, which idClicked passes to the handler below.
        types_->addButton(button, b.code);
        typeRow->addWidget(button);
    }
    chargeColumn->addWidget(type);
    stages_ = new InverterBitGroup(
        QStringLiteral("Стадии"),
        SettingBits(kInvChargeSet, "chbSetBattStage", kStageNames, kInverterChargeSetBits), 1, link,
        charge);
    chargeColumn->addWidget(stages_);
    // Sub-layouts: the group boxes' margins are all the tables need.
    auto* chargeFields = new QGridLayout;
    chargeColumn->addLayout(chargeFields);
    fields_.AddRows(kChargeRows, *chargeFields);
    chargeColumn->addStretch(1);
    row->addWidget(charge, 1);

    auto* alarms = new QGroupBox(QStringLiteral("Аварии"), this);
    auto* alarmColumn = new QVBoxLayout(alarms);
    auto* alarmFields = new QGridLayout;
    alarmColumn->addLayout(alarmFields);
    fields_.AddRows(kAlarmRows, *alarmFields);
    alarmColumn->addStretch(1);
    row->addWidget(alarms, 1);

    connect(types_, &QButtonGroup::idClicked, this, [this](int code) {
        // With an empty span the click leaves the settings unchanged, though the radio button
        // still shows as checked until the next Refresh.
        const std::span<std::uint16_t> words = EditedSettings(link_);
        if (words.empty()) return;
        // Refresh then reselects the button and reapplies the presets, so the chosen type's values
        // show at once.
        words[SettingIndex(kInvBatteryType)] = static_cast<std::uint16_t>(code);
        Refresh();
    });
}

void InverterChargeSettingsTab::Refresh() {
    const std::span<std::uint16_t> words = EditedSettings(link_);
    if (words.empty()) return;
    const std::uint16_t code = words[SettingIndex(kInvBatteryType)];
    // Any code outside 1..3, such as 0 or an unknown 7, selects User; the stored code itself is
    // not changed.
    Select(*types_, code >= kTypeFlooded && code <= kTypeAgm ? code : kTypeUser);
    stages_->Show();
    fields_.Show();
    // This runs after fields_.Show(), so the preset fields end with the type's lock state and
    // values.
    ApplyBatteryType();
}

void InverterChargeSettingsTab::ApplyBatteryType() {
    // The span is indexed without a check; this function is reached only from Refresh, after its
    // empty check.
    const std::uint16_t code = EditedSettings(link_)[SettingIndex(kInvBatteryType)];
    const bool preset = code >= kTypeFlooded && code <= kTypeAgm;
    for (const InverterSlotField& f : fields_.fields()) {
        if (!f.row->preset) continue;
        // Any type but User locks the field; only a known one has values to show.
        f.SetEnabled(code == kTypeUser);
        const Preset* values = PresetOf(f.row->address);
        // For example, code 3 at 0x3625 uses values[3 - 1], which is 2160. For User, or for an
        // address with no preset entry, the field shows its slot value, which choosing a type
        // never changes.
        f.field->SetValue(preset && values != nullptr ? values->values[code - kTypeFlooded]
                                                      : fields_.SlotValue(f.index));
    }
}

}  // namespace veltrona
