#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace veltrona {

// An alarm or protection lights red when set; a normal state (a closed switch, charging,
// balancing) lights green.
enum class BmsFlagKind : std::uint8_t { kAlarm, kState };

// The unit's status words carry their flags in window order from bit 0 up: the i-th flag of a
// list below is bit i of its word (DinDoutStatus: see its lists). The stand-in BMS sets them by
// this table too.
struct BmsFlag {
    std::uint8_t bit;
    std::string_view name;     // as the journal and the settings name it
    std::string_view caption;  // as the lamp shows it
    BmsFlagKind kind;
};

// SafetyStatus, and SafetyAlert and SafetyStatusSave alike.
inline constexpr BmsFlag kBmsSafetyFlags[] = {
    {0, "COV", "COV (высокое напряжение элемента)", BmsFlagKind::kAlarm},
    {1, "CUV", "CUV", BmsFlagKind::kAlarm},
    {2, "COVA", "COVA", BmsFlagKind::kAlarm},
    {3, "CUVA", "CUVA", BmsFlagKind::kAlarm},
    {4, "COT", "COT", BmsFlagKind::kAlarm},
    {5, "CUT", "CUT", BmsFlagKind::kAlarm},
    {6, "COTA", "COTA", BmsFlagKind::kAlarm},
    {7, "BALANCE FAIL", "BALANCE FAIL", BmsFlagKind::kAlarm},
    {8, "OTAA", "OTAA", BmsFlagKind::kAlarm},
    {9, "AOT", "AOT", BmsFlagKind::kAlarm},
    {10, "OTAMB", "OTAMB", BmsFlagKind::kAlarm},
    {11, "OTDS", "OTDS", BmsFlagKind::kAlarm},
    {12, "UTC", "UTC", BmsFlagKind::kAlarm},
    {13, "UTD", "UTD", BmsFlagKind::kAlarm},
    {14, "OCC", "OCC", BmsFlagKind::kAlarm},
    {15, "OCD", "OCD", BmsFlagKind::kAlarm},
    {16, "OVCF", "OVCF", BmsFlagKind::kAlarm},
    {17, "OCCF", "OCCF", BmsFlagKind::kAlarm},
    {18, "DWDG", "DWDG", BmsFlagKind::kAlarm},
    {19, "DCNT", "DCNT (количество датчиков не соответствует)", BmsFlagKind::kAlarm},
};

inline constexpr BmsFlag kBmsBatteryStatusFlags[] = {
    {0, "FULLY DISCHARGED", "FULLY DISCHARGED (АБ разряжена)", BmsFlagKind::kAlarm},
    {1, "FULLY CHARGED", "FULLY CHARGED", BmsFlagKind::kState},
    {2, "DISCHARGING", "DISCHARGING", BmsFlagKind::kState},
    {3, "REMAINING CAPACITY ALARM", "REMAINING CAPACITY ALARM", BmsFlagKind::kAlarm},
    {4, "TERMINATE DISCHARGE ALARM", "TERMINATE DISCHARGE ALARM", BmsFlagKind::kAlarm},
    {5, "OVER TEMP ALARM", "OVER TEMP ALARM", BmsFlagKind::kAlarm},
    {6, "REDUCED CHARGE", "REDUCED CHARGE", BmsFlagKind::kState},
    {7, "TERMINATE CHARGE ALARM", "TERMINATE CHARGE ALARM", BmsFlagKind::kAlarm},
    {8, "OVER CHARGED ALARM", "OVER CHARGED ALARM (перезаряд АБ)", BmsFlagKind::kAlarm},
};

inline constexpr BmsFlag kBmsChargeStatusFlags[] = {
    {0, "CC", "CC (АБ заряжена)", BmsFlagKind::kState},
    {1, "DC", "DC", BmsFlagKind::kState},
    {2, "CF", "CF", BmsFlagKind::kState},
    {3, "DS", "DS", BmsFlagKind::kState},
    {4, "RCA", "RCA", BmsFlagKind::kAlarm},
    {5, "MCA", "MCA", BmsFlagKind::kAlarm},
    {6, "PCH", "PCH", BmsFlagKind::kState},
    {7, "BAL", "BAL (режим балансировки)", BmsFlagKind::kState},
};

// DinDoutStatus: the four inputs from bit 0 of its low byte, the four outputs from bit 0 of its
// high byte (the stand-in's outputs 1 and 2 are its charge and discharge switches). The bits
// below count within their byte.
inline constexpr unsigned kBmsInputShift = 0;
inline constexpr unsigned kBmsOutputShift = 8;

inline constexpr BmsFlag kBmsInputFlags[] = {
    {0, "DIN1", "Вход 1", BmsFlagKind::kState},
    {1, "DIN2", "Вход 2", BmsFlagKind::kState},
    {2, "DIN3", "Вход 3", BmsFlagKind::kState},
    {3, "DIN4", "Вход 4", BmsFlagKind::kState},
};

inline constexpr BmsFlag kBmsOutputFlags[] = {
    {0, "DOUT1", "Выход 1", BmsFlagKind::kState},
    {1, "DOUT2", "Выход 2", BmsFlagKind::kState},
    {2, "DOUT3", "Выход 3", BmsFlagKind::kState},
    {3, "DOUT4", "Выход 4", BmsFlagKind::kState},
};

// The status block's words that carry the lists above, by register address (SafetyStatus the
// upper register of its pair, which carries the value).
struct BmsFlagWord {
    std::uint16_t address;
    std::span<const BmsFlag> flags;
};

inline constexpr BmsFlagWord kBmsStatusFlagWords[] = {
    {0x0027, kBmsSafetyFlags},
    {0x0022, kBmsBatteryStatusFlags},
    {0x0029, kBmsChargeStatusFlags},
};

// The bit of a flag by its name; a name missing from the list is no constant, so a constant
// initialised by it fails to compile.
[[nodiscard]] constexpr std::uint8_t BmsFlagBit(std::span<const BmsFlag> flags,
                                                std::string_view name) {
    for (const BmsFlag& flag : flags) {
        if (flag.name == name) return flag.bit;
    }
    throw "no such flag";
}

}  // namespace veltrona
