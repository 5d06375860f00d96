/*
 * Shows the charger's battery settings tab: capacity, voltage and type selectors, extra limits,
 * relay settings, a stage panel and an output panel. Every edit writes into Edited(). Voltage,
 * type and capacity edits then call Refresh, which recomputes state_ with PageStateFor and redraws
 * every part from it, so state_ is only current after Refresh. The extra fields and relay checkbox
 * write straight into Edited() without a Refresh. Voltage and type changes go through ApplyPresets
 * and are refused while the charge-state live register is nonzero. Which selectors and groups are
 * enabled follows capability and function bits read from the device.
 */
#include "devices/charger/charger_main_settings_widget.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QRadioButton>
#include <QVBoxLayout>

#include "devices/charger/charger_map.h"
#include "devices/charger/charger_output_widget.h"
#include "devices/charger/charger_stage_widget.h"
#include "devices/charger/charger_texts.h"
#include "devices/charger/charger_view.h"
#include "ui/message_box.h"

namespace veltrona {
namespace {

// code is both the button id in its QButtonGroup and the value compared with state_.
// capability_bit is the bit tested in the device's capability register.
struct Selector {
    std::uint16_t code;
    const char* name;
    const char* caption;
    unsigned capability_bit;
};

// These bits are tested in the 32-bit kChrgVoltageTypes pair. For example, bit 8 set enables the
// 24В button with id 240.
constexpr Selector kVoltageSelectors[] = {
    {120, "rbtnSettingsBattVolt12", "12В", 7},
    {240, "rbtnSettingsBattVolt24", "24В", 8},
    {360, "rbtnSettingsBattVolt36", "36В", 10},
    {480, "rbtnSettingsBattVolt48", "48В", 11},
};
// Codes 4 and 8 have no selector of their own: they show User TRAC and User LI.
constexpr Selector kTypeSelectors[] = {
    {0, "rbtnSettingsBattTypeGel", "GEL", 0},
    {1, "rbtnSettingsBattTypeAgm", "AGM", 1},
    {2, "rbtnSettingsBattTypeFlooded", "FLOODED", 2},
    {32, "rbtnSettingsBattTypeUAcid", "User ACID", 5},
    {36, "rbtnSettingsBattTypeUTrac", "User TRAC", 6},
    {40, "rbtnSettingsBattTypeULi", "User LI", 7},
};
// Type codes shown through another type's button, as mapped by SelectedType.
constexpr std::uint16_t kTractionAlias = 4;
constexpr std::uint16_t kLithiumAlias = 8;

// The relay enable bit inside the kSetReleLockControlEnable word; the other bits of that word are
// kept when it is toggled.
constexpr std::uint16_t kReleLockOn = 0x0080;
// Bit 0 of the extra-functions register enables the relay group; either of bits 1 and 2 enables
// the output panel.
constexpr std::uint16_t kRelayFunction = 0x0001;
constexpr std::uint16_t kOutputFunctions = 0x0006;
// Index into the live block, which is taken to start at 0x0600: 0x0616 gives index 0x16, that is
// 22.
constexpr std::size_t kChargeStateIndex = kChrgChargeState - 0x0600;
constexpr std::int32_t kCapacityStep = 10;
constexpr std::int32_t kExtraStep = 10;

const QString kCaption = QStringLiteral("Сообщение");

// Maps 4 to 36 and 8 to 40; every other code is returned unchanged.
std::uint16_t SelectedType(std::uint16_t code) {
    if (code == kTractionAlias) return 36;
    if (code == kLithiumAlias) return 40;
    return code;
}

// Checks the button of `code` (none when no button has it) without firing a handler.
void Select(QButtonGroup& group, int code) {
    // Exclusivity is lifted so every button can be unchecked when no id matches. setChecked emits
    // no clicked or idClicked, so VoltageClicked and TypeClicked are not called.
    group.setExclusive(false);
    for (QAbstractButton* button : group.buttons())
        button->setChecked(group.id(button) == code);
    group.setExclusive(true);
}

FieldLimits Limits(ValueRange range, std::int32_t step) {
    return {range.min, range.max, step};
}

}  // namespace

// The stage and output panels are built with the same link_ and state_ as the tab.
ChargerMainSettingsTab::ChargerMainSettingsTab(const ChargerLink& link, QWidget* parent)
    : QWidget(parent), link_(link) {
    auto* row = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    left->addWidget(BuildBattery());
    stages_ = new ChargerStagePanel(link_, state_, this);
    left->addWidget(stages_, 1);
    row->addLayout(left, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(BuildExtra());
    outputs_ = new ChargerOutputPanel(link_, state_, this);
    right->addWidget(outputs_, 1);
    row->addLayout(right, 1);
    // Many groups share the tab: tight spacing keeps every field readable in the window.
    for (QLayout* layout : findChildren<QLayout*>()) {
        layout->setSpacing(2);
        layout->setContentsMargins(4, 2, 4, 2);
    }
    // A new end current from the stage panel changes the cut-off limits. The field gets the new
    // limits and reloads its stored value under them.
    connect(stages_, &ChargerStagePanel::endCurrentChanged, this, [this] {
        currentOff_.field->SetLimits(Limits(state_.end_current, kExtraStep));
        currentOff_.field->SetValue(Edited()[kSetChargeCurrentOff]);
    });
}

QGroupBox* ChargerMainSettingsTab::BuildBattery() {
    auto* box = new QGroupBox(QStringLiteral("Батарея"), this);
    auto* column = new QVBoxLayout(box);
    auto* capacity = new QWidget(box);
    capacity_ = AddField(*new QGridLayout(capacity), 0, "eSettingsBattCapacity",
                         "udSettingsBattCapacity", "Ёмкость АБ, А*ч", 0);
    column->addWidget(capacity);
    connect(capacity_.field, &TNumericField::valueEdited, this,
            &ChargerMainSettingsTab::CapacityEdited);

    auto* voltage = new QGroupBox(QStringLiteral("Напряжение АБ"), box);
    auto* voltageGrid = new QGridLayout(voltage);
    // Each voltage button's id is its code, for example 480 for 48В.
    voltages_ = new QButtonGroup(this);
    int column_index = 0;
    for (const Selector& s : kVoltageSelectors) {
        auto* button = new QRadioButton(QString::fromUtf8(s.caption), voltage);
        button->setObjectName(QString::fromLatin1(s.name));
        voltages_->addButton(button, s.code);
        voltageGrid->addWidget(button, 0, column_index++);
    }
    auto* user = new QRadioButton(QStringLiteral("User"), voltage);
    user->setObjectName(QStringLiteral("rbtnSettingsBattVoltUser"));
    // The User voltage button and the cell fields are disabled here, and nothing shown enables
    // them.
    user->setEnabled(false);
    voltageGrid->addWidget(user, 1, 0);
    auto* cells = new QWidget(voltage);
    auto* cellGrid = new QGridLayout(cells);
    AddField(*cellGrid, 0, "eSettingsBattCellVolt", "udSettingsBattCellVolt", "Напр. ячейки", 2)
        .SetEnabled(false);
    AddField(*cellGrid, 1, "eSettingsBattCellCount", "udSettingsBattCellCount", "Кол-во ячеек", 0)
        .SetEnabled(false);
    voltageGrid->addWidget(cells, 1, 1, 1, 3);
    column->addWidget(voltage);

    auto* type = new QGroupBox(QStringLiteral("Тип АБ"), box);
    auto* typeGrid = new QGridLayout(type);
    types_ = new QButtonGroup(this);
    int index = 0;
    for (const Selector& s : kTypeSelectors) {
        auto* button = new QRadioButton(QString::fromUtf8(s.caption), type);
        button->setObjectName(QString::fromLatin1(s.name));
        types_->addButton(button, s.code);
        // Three buttons per row: index 4 goes to row 1, column 1.
        typeGrid->addWidget(button, index / 3, index % 3);
        ++index;
    }
    column->addWidget(type);
    // A click on the button already checked is no choice: it must not throw the edits away.
    connect(voltages_, &QButtonGroup::idClicked, this, [this](int code) {
        if (code != state_.voltage_code) VoltageClicked(code);
    });
    connect(types_, &QButtonGroup::idClicked, this, [this](int code) {
        // Compared through SelectedType so a stored alias code 4 with User TRAC checked counts as
        // a click on the button already checked.
        if (code != SelectedType(state_.type_code)) TypeClicked(code);
    });
    return box;
}

QGroupBox* ChargerMainSettingsTab::BuildExtra() {
    auto* box = new QGroupBox(QStringLiteral("Дополнительно"), this);
    auto* column = new QVBoxLayout(box);
    // Each call adds a titled subgroup to the column and returns its grid for AddField.
    const auto group = [&](const char* caption) {
        auto* inner = new QGroupBox(QString::fromUtf8(caption), box);
        column->addWidget(inner);
        return new QGridLayout(inner);
    };
    QGridLayout* temperature = group("Температура заряда");
    tempMax_ = AddField(*temperature, 0, "eSettingsAddTempMax", "udSettingsAddTempMax",
                        "Температура заряда макс, ºC", SettingsDecimals(kSetChargeTempMax));
    tempMin_ = AddField(*temperature, 1, "eSettingsAddTempMin", "udSettingsAddTempMin",
                        "Температура заряда мин, ºC", SettingsDecimals(kSetChargeTempMin));
    currentOff_ =
        AddField(*group("Ток отключения заряда"), 0, "eSettingsAddCurrOff", "udSettingsAddCurrOff",
                 "Ток отключения заряда, А", SettingsDecimals(kSetChargeCurrentOff));
    voltageRecom_ = AddField(*group("Напряжение возобновления заряда"), 0, "eSettingsAddVoltRecom",
                             "udSettingsAddVoltRecom", "Напр. возобновления заряда, В",
                             SettingsDecimals(kSetChargeVoltageRecom));

    relayGroup_ = new QGroupBox(QStringLiteral("Питание от АБ"), box);
    auto* relay = new QGridLayout(relayGroup_);
    relayEnable_ = new QCheckBox(QStringLiteral("Разрешение"), relayGroup_);
    relayEnable_->setObjectName(QStringLiteral("chbSettingsAddReleLockEnable"));
    relay->addWidget(relayEnable_, 0, 0, 1, 2);
    relayTime_ = AddField(*relay, 1, "eSettingsAddReleLockTime", "udSettingsAddReleLockTime",
                          "Время, сек", 0);
    // The relay time shows the unlimited text at zero and the plain number otherwise.
    relayTime_.field->SetFormatter(
        UnlimitedWhenZero([](std::int32_t value) { return QString::number(value); }));
    column->addWidget(relayGroup_);

    // Each field writes its edited value into its own settings index with no Refresh. The value is
    // cut to 16 bits, so -5 is stored as 0xFFFB.
    for (const auto& [field, index] :
         {std::pair{&tempMax_, kSetChargeTempMax}, std::pair{&tempMin_, kSetChargeTempMin},
          std::pair{&currentOff_, kSetChargeCurrentOff},
          std::pair{&voltageRecom_, kSetChargeVoltageRecom},
          std::pair{&relayTime_, kSetReleLockControlTime}}) {
        const std::size_t target = index;
        connect(field->field, &TNumericField::valueEdited, this, [this, target](std::int32_t v) {
            Edited()[target] = static_cast<std::uint16_t>(v);
        });
    }
    // Only kReleLockOn changes: 0x0003 ticked becomes 0x0083, and unticked returns to 0x0003.
    connect(relayEnable_, &QCheckBox::clicked, this, [this](bool ticked) {
        std::uint16_t& enable = Edited()[kSetReleLockControlEnable];
        enable = ticked ? static_cast<std::uint16_t>(enable | kReleLockOn)
                        : static_cast<std::uint16_t>(enable & ~kReleLockOn);
        relayTime_.SetEnabled(ticked);
    });
    return box;
}

void ChargerMainSettingsTab::Refresh() {
    // state_ is rebuilt from the edits first, because every step below reads it.
    state_ = PageStateFor(Edited());
    ShowSelectors();
    // With no stages in the script the battery type counts as undefined: a status message is sent
    // and the stage panel is emptied.
    if (state_.script.stages.empty()) {
        // Editing a stale stage tab would write into whatever profile is chosen next.
        emit statusMessage(QString::fromUtf8(kBatteryTypeUndefined.data(),
                                             static_cast<qsizetype>(kBatteryTypeUndefined.size())));
        stages_->Clear();
    } else {
        stages_->Rebuild();
    }
    // A voltage and type pair with no known range gets a default ValueRange as limits.
    const std::optional<ValueRange> capacity = CapacityRange(state_.voltage_code, state_.type_code);
    capacity_.field->SetLimits(Limits(capacity.value_or(ValueRange{}), kCapacityStep));
    capacity_.field->SetValue(Edited()[kSetCapacityBatt]);
    // The script decides whether capacity can be edited at all.
    capacity_.SetEnabled(state_.script.capacity_editable);
    ShowExtra();
    outputs_->Show();
}

void ChargerMainSettingsTab::ShowSelectors() {
    const ChargerView& view = *link_.view;
    // Voltage capabilities are a 32-bit pair and type capabilities a single word; each selector is
    // enabled by its own bit.
    const std::uint32_t voltages = ReceivedPair(view, kChrgVoltageTypes);
    const std::uint16_t types = ReceivedWord(view, kChrgBatteryTypes);
    for (const Selector& s : kVoltageSelectors)
        voltages_->button(s.code)->setEnabled((voltages >> s.capability_bit & 1) != 0);
    for (const Selector& s : kTypeSelectors)
        types_->button(s.code)->setEnabled((types >> s.capability_bit & 1) != 0);
    // Re-checks the buttons to match state_ without firing the click handlers.
    Select(*voltages_, state_.voltage_code);
    Select(*types_, SelectedType(state_.type_code));
    const std::uint16_t functions = ReceivedWord(view, kChrgExtraFunctions);
    relayGroup_->setEnabled((functions & kRelayFunction) != 0);
    outputs_->setEnabled((functions & kOutputFunctions) != 0);
}

void ChargerMainSettingsTab::ShowExtra() {
    const ChargerSettingsValues& edited = Edited();
    // Temperature limits are fixed ranges. The cut-off current and restart voltage ranges follow
    // state_, so ShowExtra must run after state_ is rebuilt.
    tempMax_.field->SetLimits(Limits(kChargeTempMaxRange, kExtraStep));
    tempMax_.field->SetValue(SettingsFieldValue(edited, kSetChargeTempMax));
    tempMin_.field->SetLimits(Limits(kChargeTempMinRange, kExtraStep));
    tempMin_.field->SetValue(SettingsFieldValue(edited, kSetChargeTempMin));
    currentOff_.field->SetLimits(Limits(state_.end_current, kExtraStep));
    currentOff_.field->SetValue(edited[kSetChargeCurrentOff]);
    voltageRecom_.field->SetLimits(Limits(RestartVoltageRange(state_.voltage_code), kExtraStep));
    voltageRecom_.field->SetValue(edited[kSetChargeVoltageRecom]);
    ShowRelay();
}

void ChargerMainSettingsTab::ShowRelay() {
    // The checkbox and the enabled state of the time field both follow the kReleLockOn bit of the
    // stored word.
    const bool on = (Edited()[kSetReleLockControlEnable] & kReleLockOn) != 0;
    relayEnable_->setChecked(on);
    relayTime_.field->SetLimits(Limits(kReleLockControlTimeRange, kExtraStep));
    relayTime_.field->SetValue(Edited()[kSetReleLockControlTime]);
    relayTime_.SetEnabled(on);
}

// Returns true and shows `refusal` when the live charge-state register is nonzero. The click has
// already checked the new button, so the stored codes are re-checked.
bool ChargerMainSettingsTab::ChargeRunning(const char* refusal) {
    if (link_.view->received.live[kChargeStateIndex] == 0) return false;
    ShowMessage(QString::fromUtf8(refusal), kCaption, MessageButtons::kOk, this);
    Select(*voltages_, state_.voltage_code);
    Select(*types_, SelectedType(state_.type_code));
    return true;
}

void ChargerMainSettingsTab::VoltageClicked(int code) {
    if (ChargeRunning("Заряд включён.\r\nЗапрещено изменение напряжения АБ\r\nпри включенном "
                      "заряде")) {
        return;
    }
    // With no valid type yet the voltage is kept, so that choosing a type applies presets.
    if (!ApplyPresets(Edited(), static_cast<std::uint16_t>(code), state_.type_code)) {
        Edited()[kSetTypeBattVoltage] = static_cast<std::uint16_t>(code);
    }
    Refresh();
}

void ChargerMainSettingsTab::TypeClicked(int code) {
    if (ChargeRunning("Заряд включён.\r\nЗапрещено изменение типа АБ\r\nпри включенном заряде")) {
        return;
    }
    // Without a valid voltage the type is not kept: the voltage is chosen first.
    (void)ApplyPresets(Edited(), state_.voltage_code, static_cast<std::uint16_t>(code));
    Refresh();
}

// A new capacity goes through ApplyCapacity and then Refresh, so dependent limits are recomputed.
void ChargerMainSettingsTab::CapacityEdited(std::int32_t value) {
    ApplyCapacity(Edited(), static_cast<std::uint16_t>(value));
    Refresh();
}

}  // namespace veltrona
