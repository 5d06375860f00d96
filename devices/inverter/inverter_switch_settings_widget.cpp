/*
 * Builds the first settings tab over the settings edit buffer. Three bit groups for the control,
 * autorestart and multi-mode words fill the left column, and number fields for the switching
 * thresholds and the inverter parameters fill the right. Refresh redraws both sides from the view.
 */
#include "devices/inverter/inverter_switch_settings_widget.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "devices/inverter/inverter_map.h"
#include "devices/inverter/inverter_texts.h"

namespace veltrona {
namespace {

// Object-name suffixes by bit: entry k names the box for bit k of its word, and SettingBits pairs
// them with the captions from the texts header, stopping at the shorter list.
constexpr const char* kControlModeNames[] = {
    "ChargerAllowed", "InverterAllowed",  "TransferAllowed",    "GroundAllowed",   "NeytralAllowed",
    "StanbyAllowed",  "InputLimitEnable", "InputLimitTransfer", "BatteryPriority", "ChargerMaster"};
constexpr const char* kAutorestartNames[] = {"MainsResume", "BatteryUv", "BatteryOv", "Overload",
                                             "Overtemp"};
constexpr const char* kMultiModeNames[] = {"Enable", "Integral", "SlaveStandby"};

// Increments are the arrows' steps in raw register units, and each address must lie in the
// settings block, since the slot is the address minus the block's base.
constexpr InverterFieldRow kToBattery[] = {
    {"Нижнее входное напряжение, В", "eSetSwitchBatteryInputAcUvTrh", 0x360E, 100},
    {"Верхнее входное напряжение, В", "eSetSwitchBatteryInputAcOvTrh", 0x3610, 100},
    {"Время переключения, с", "eSetSwitchBatteryInputAcTrhTime", 0x3612, 1},
};
// Each row pairs with the same row of kToBattery, one address higher.
constexpr InverterFieldRow kToMains[] = {
    {"Нижнее входное напряжение, В", "eSetSwitchBatteryInputAcUvRecovery", 0x360F, 100},
    {"Верхнее входное напряжение, В", "eSetSwitchBatteryInputAcOvRecovery", 0x3611, 100},
    {"Время переключения, с", "eSetSwitchBatteryInputAcRecoveryTime", 0x3613, 1},
};
constexpr InverterFieldRow kInverter[] = {
    {"Напряжение, В", "eSetInverterVoltage", 0x3607, 100},
    {"Частота, Гц", "eSetInverterFrequency", 0x3608, 100},
    {"Число попыток при КЗ", "eSetInverterShortAttemptsNumber", 0x3609, 1},
    {"Уровень спящего режима", "eSetInverterStandbyLevel", 0x360A, 1},
    {"Период проверки спящего, с", "eSetInverterStandbyPeriod", 0x360B, 1},
    {"Длительность плавного старта, с", "eSetInverterSoftstartDuration", 0x360C, 1},
    {"Ограничение входного тока, А", "eSetInverterInputAcCurrentLimit", 0x360D, 10},
};
// These tables are static, and that matters because each field keeps a pointer to its row.
constexpr InverterFieldGroup kGroups[] = {
    {"Переход на АБ", kToBattery},
    {"Переход на сеть", kToMains},
    {"Инвертор", kInverter},
};

}  // namespace

InverterSwitchSettingsTab::InverterSwitchSettingsTab(const InverterLink& link, QWidget* parent)
    : QWidget(parent), fields_(link, InverterBuffer::kSettings) {
    auto* row = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    // One column per group, so each box gets a line of its own.
    switches_ = {
        new InverterBitGroup(QStringLiteral("Управление"),
                             SettingBits(kInvControlMode, "chbSetControlMode", kControlModeNames,
                                         kInverterControlModeBits),
                             1, link, this),
        new InverterBitGroup(QStringLiteral("Перезапуск"),
                             SettingBits(kInvAutorestartMode, "chbSetAutorestartMode",
                                         kAutorestartNames, kInverterAutorestartBits),
                             1, link, this),
        new InverterBitGroup(
            QStringLiteral("Параллельная работа"),
            SettingBits(kInvMultiMode, "chbSetMultiMode", kMultiModeNames, kInverterMultiModeBits),
            1, link, this),
    };
    for (InverterBitGroup* group : switches_)
        left->addWidget(group);
    // The stretch keeps the groups at the top; both columns have weight 1 and share the width
    // equally.
    left->addStretch(1);
    row->addLayout(left, 1);
    auto* right = new QVBoxLayout;
    fields_.AddGroups(kGroups, *right, this);
    right->addStretch(1);
    row->addLayout(right, 1);
}

// Called after the edit buffers change; the groups and fields read the view through the link, so
// without a view nothing changes.
void InverterSwitchSettingsTab::Refresh() {
    for (InverterBitGroup* group : switches_)
        group->Show();
    fields_.Show();
}

}  // namespace veltrona
