/*
 * Maps inverter codes to the Russian texts and units the pages show: command codes to button
 * captions, state-register codes to entries of fixed tables, and a block's register index to its
 * unit. Each state table ends with the shared catch-all text, so InverterCatchAllCode takes the
 * last index and InverterEnumerationText lowers any larger code to it. The unit tables are indexed
 * by a register's position within its block and read through a bounds-checked helper, so an index
 * past a table's end gives an empty unit instead of reading outside it.
 */
#include "devices/inverter/inverter_texts.h"

#include <algorithm>

#include "devices/inverter/inverter_blocks.h"

namespace veltrona {

namespace {

// Entry i is the text of code i. The catch-all must stay last, because its code is computed as the
// table size minus one.
constexpr std::array<std::string_view, 7> kChargeStateTexts{
    "Заряд отключен", "Постоянный ток", "Абсорбция",          "Выравнивающий заряд",
    "Буфер",          "Ведомый режим",  kInvTextNotUnderstood};
constexpr std::array<std::string_view, 4> kOperatingStateTexts{
    "Отключен", "Трансляция сети", "Работа от АБ", kInvTextNotUnderstood};
constexpr std::array<std::string_view, 5> kInverterStateTexts{
    "Инвертор отключен", "Спящий режим", "Отключение по аварии", "Автономный инвертор",
    kInvTextNotUnderstood};
constexpr std::array<std::string_view, 5> kSwitchingTexts{"Нет переключений", "Переход на инвертор",
                                                          "Переход на сеть", "Выключение",
                                                          kInvTextNotUnderstood};
constexpr std::array<std::string_view, 11> kAlarmStateTexts{"Выключен",
                                                            "Работа от сети",
                                                            "Перегрузка",
                                                            "Перегрев",
                                                            "Работа от АБ",
                                                            "Низкий заряд АБ",
                                                            "АБ отключена",
                                                            "Внутренняя неисправность",
                                                            "Выключение по разряду",
                                                            "Выключение по перегреву",
                                                            kInvTextNotUnderstood};

// One unit per live register in block order, empty for registers without a unit; its 26 entries
// match the 26 elements of InverterLiveValues.
constexpr std::array<std::string_view, 26> kLiveUnits{
    "В",  "А", "Гц", "Вт", "В", "А", "Гц", "Вт", "В", "А", "Гц", "Вт", "°C",
    "°C", "В", "А",  "%",  "",  "",  "",   "",   "",  "А", "В",  "",   ""};
// One table serves the settings block and its minimum and maximum blocks, which share the same
// register layout index by index.
constexpr std::array<std::string_view, 55> kSettingsUnits{
    "",  "",  "",  "",   "",   "",   "",   "В",  "Гц",    "",  "%", "с", "мс", "А",
    "В", "В", "В", "В",  "мс", "с",  "Гц", "Гц", "с",     "А", "А", "",  "",   "В",
    "В", "А", "ч", "В",  "А",  "А",  "ч",  "д",  "мВ/°C", "В", "В", "В", "с",  "В",
    "В", "В", "с", "°C", "°C", "°C", "°C", "°C", "°C",    "с", "В", "с", ""};
// Its 32 entries match the 32 elements of InverterHiddenValues.
constexpr std::array<std::string_view, 32> kHiddenUnits{
    "В", "В", "мс", "В",  "В",  "мс", "",  "", "с",   "",    "", "",  "А", "А", "мс", "с",
    "с", "с", "мс", "Вт", "Вт", "Вт", "с", "", "мкс", "мкс", "", "%", "%", "",  "",   "с"};

// N is deduced from the array passed in, so each table is checked against its own length: with the
// 26 live units, index 26 gives an empty view.
template <std::size_t N>
std::string_view UnitIn(const std::array<std::string_view, N>& units, std::size_t index) {
    return index < N ? units[index] : std::string_view{};
}

}  // namespace

// Codes with no case, including 5 to 8, which no constant names, fall through to the generic
// caption.
std::string_view InverterCommandName(std::uint16_t code) {
    switch (code) {
        case kInvCmdSaveSettings:
            return "Сохранить настройки в Еепром";
        case kInvCmdSaveLink:
            return "Сохранить настройки RS485 в Еепром";
        case kInvCmdSetClock:
            return "Записать дату/время";
        case kInvCmdEraseAlarms:
            return "Очистить журнал аварий";
        case kInvCmdChargingCurrent:
            return "Установить ток заряда";
        case kInvCmdChargingVoltage:
            return "Установить напряжение заряда";
        case kInvCmdOn:
            return "Включить";
        case kInvCmdOff:
            return "Выключить";
        case kInvCmdNewCycle:
            return "Новый цикл";
        default:
            return "Команда";
    }
}

// The span views a static table, so it stays valid for the whole run.
std::span<const std::string_view> InverterEnumerationTexts(InverterEnumeration enumeration) {
    switch (enumeration) {
        case InverterEnumeration::kChargeState:
            return kChargeStateTexts;
        case InverterEnumeration::kOperatingState:
            return kOperatingStateTexts;
        case InverterEnumeration::kInverterState:
            return kInverterStateTexts;
        case InverterEnumeration::kSwitching:
            return kSwitchingTexts;
        case InverterEnumeration::kAlarmState:
            return kAlarmStateTexts;
    }
    return {};
}

// Example: the charge-state table has 7 entries, so its catch-all code is 6.
std::uint16_t InverterCatchAllCode(InverterEnumeration enumeration) {
    return static_cast<std::uint16_t>(InverterEnumerationTexts(enumeration).size() - 1);
}

// Clamps instead of rejecting. A charge-state code of 9 becomes 6 and shows the catch-all, while 3
// shows its own entry. The stored received value is left as the device sent it.
std::string_view InverterEnumerationText(InverterEnumeration enumeration, std::uint32_t code) {
    const std::uint32_t lowered = std::min<std::uint32_t>(code, InverterCatchAllCode(enumeration));
    return InverterEnumerationTexts(enumeration)[lowered];
}

// A live index past 25 or a hidden index past 31 still yields an empty unit through UnitIn.
std::string_view InverterRegisterUnit(std::size_t block, std::size_t index) {
    switch (block) {
        case kInverterBlockLive:
            return UnitIn(kLiveUnits, index);
        case kInverterBlockSettings:
        case kInverterBlockSettingsMin:
        case kInverterBlockSettingsMax:
            return UnitIn(kSettingsUnits, index);
        case kInverterBlockHidden:
            return UnitIn(kHiddenUnits, index);
        default:
            return {};
    }
}

}  // namespace veltrona
