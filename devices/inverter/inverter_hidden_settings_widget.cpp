/*
 * Builds the hidden-settings tab from constant tables: each row gives a caption, a field name and
 * a register address, and each group puts its rows under one box title. The rows cover every
 * address from 0x3637 to 0x3656 once, 32 in all, split 16 and 16 between the left and right
 * columns. InverterSlotFields, bound to the link and the hidden buffer, makes the fields for the
 * groups, and Refresh shows them again through the same object.
 */
#include "devices/inverter/inverter_hidden_settings_widget.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace veltrona {
namespace {

// Outer margin in pixels on every side of the tab.
constexpr int kSide = 4;

// Each row: the label caption, the field's object name and the register address.
constexpr InverterFieldRow kInputOv[] = {
    {"Макс. вх. напряжение, В", "eSetInnerInputAcAbsOvThreshold", 0x3637},
    {"Сброс макс. вх. напряжения, В", "eSetInnerInputAcAbsOvRecovery", 0x3638},
    {"Время макс. вх. напряжения, мс", "eSetInnerInputAcAbsOvTime", 0x3639},
};
constexpr InverterFieldRow kInputLoss[] = {
    {"Мин. вх. напряжение, В", "eSetInnerInputAcLossThreshold", 0x363A},
    {"Сброс мин. вх. напряжения, В", "eSetInnerInputAcLossRecovery", 0x363B},
    {"Время мин. вх. напряжения, мс", "eSetInnerInputAcLossTime", 0x363C},
};
constexpr InverterFieldRow kInverterOt[] = {
    {"Высокая темп. инв., °C", "eSetInnerInverterOtThreshold", 0x363D},
    {"Сброс высокой темп. инв., °C", "eSetInnerInverterOtRecovery", 0x363E},
    {"Время высокой темп. инв., с", "eSetInnerInverterOtTime", 0x363F},
};
constexpr InverterFieldRow kFan[] = {
    {"Темп. включения вент., °C", "eSetInnerTemperatureFanMinThreshold", 0x3640},
    {"Темп. макс. оборотов вент., °C", "eSetInnerTemperatureFanMaxThreshold", 0x3641},
    {"Темп. выкл. вент., °C", "eSetInnerTemperatureFanRecovery", 0x3642},
};
constexpr InverterFieldRow kOutputShort[] = {
    {"Макс. ток на выходе, А", "eSetInnerOutputAcOcThreshold", 0x3643},
    {"Сброс макс. тока на выходе, А", "eSetInnerOutputAcOcRecovery", 0x3644},
    {"Время макс. тока на выходе, мс", "eSetInnerOutputAcOcTime", 0x3645},
    {"Время перезапуска, с", "eSetInnerOutputAcOcPeriod", 0x3646},
};
constexpr InverterFieldRow kStandby[] = {
    {"Время вкл. в спящем режиме, с", "eSetInnerStandbyOnTime", 0x3647},
    {"Время входа и выхода, с", "eSetInnerStandbyTransitionTime", 0x3648},
    {"Время плавного пуска, мс", "eSetInnerStandbySoftstartDuration", 0x3649},
};
constexpr InverterFieldRow kMaxLoad[] = {
    {"Макс. мощность, Вт", "eSetInnerOutputMaxLoadThreshold", 0x364B},
    {"Сброс макс. мощности, Вт", "eSetInnerOutputMaxLoadRecovery", 0x364C},
    {"Время макс. мощности, с", "eSetInnerOutputMaxLoadTime", 0x364D},
};
constexpr InverterFieldRow kTransformerOt[] = {
    {"Макс. темп. транс., °C", "eSetInnerTransformerOtThreshold", 0x3654},
    {"Сброс макс. темп. транс., °C", "eSetInnerTransformerOtRecovery", 0x3655},
    {"Время макс. темп. транс., с", "eSetInnerTransformerOtTime", 0x3656},
};
// The remaining registers of the block; 0x364A sits here although its address lies between the
// standby and maximum-power groups.
constexpr InverterFieldRow kOther[] = {
    {"Ном. выходная мощность, Вт", "eSetInnerOutputAcPowerNominal", 0x364A},
    {"Ток перехода в заряд, А", "eSetInnerTransitionToChargeCurrent", 0x364E},
    {"Время замыкания реле, мкс", "eSetInnerRelayOnTimeUs", 0x364F},
    {"Время размыкания реле, мкс", "eSetInnerRelayOffTimeUs", 0x3650},
    {"Время окончания стадии", "eSetInnerChargerCurrentVoltageEndTime", 0x3651},
    {"КПД заряда, %", "eSetInnerChargerEfficiency", 0x3652},
    {"КПД инвертора, %", "eSetInnerInverterEfficiency", 0x3653},
};

// Five groups with 16 rows in all: 3 + 3 + 3 + 3 + 4.
constexpr InverterFieldGroup kLeft[] = {
    {"Максимальное входное напряжение, авария", kInputOv},
    {"Пропажа входного напряжения, авария", kInputLoss},
    {"Высокая температура инвертора, авария", kInverterOt},
    {"Температура вентилятора", kFan},
    {"КЗ на выходе", kOutputShort},
};
// Four groups with 16 rows in all: 3 + 3 + 3 + 7, balancing the left column.
constexpr InverterFieldGroup kRight[] = {
    {"Спящий режим", kStandby},
    {"Максимальная мощность, авария", kMaxLoad},
    {"Температура трансформатора, авария", kTransformerOt},
    {"Прочее", kOther},
};

}  // namespace

// fields_ is tied to InverterBuffer::kHidden at construction; the groups are added to it below and
// Refresh goes through it.
InverterHiddenSettingsTab::InverterHiddenSettingsTab(const InverterLink& link, QWidget* parent)
    : QWidget(parent), fields_(link, InverterBuffer::kHidden) {
    auto* row = new QHBoxLayout(this);
    // Thin sides: the two columns hold their widest values without scrolling.
    row->setContentsMargins(kSide, kSide, kSide, kSide);
    // One pass per column, left then right, each over a span of its group table.
    for (const auto groups : {std::span<const InverterFieldGroup>(kLeft),
                              std::span<const InverterFieldGroup>(kRight)}) {
        auto* column = new QVBoxLayout;
        fields_.AddGroups(groups, *column, this);
        // The stretch keeps the groups at the top when the other column is taller.
        column->addStretch(1);
        // Equal stretch factors give the two columns equal widths.
        row->addLayout(column, 1);
    }
}

}  // namespace veltrona
