#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace veltrona {

// The unit's status words carry their flags in window order from bit 0 up: the i-th flag of a
// list below is bit i of its word (DinDoutStatus: see its lists). The stand-in BMS sets them by
// this table too.
struct BmsFlag {
    std::uint8_t bit;
    std::string_view name;     // as the journal and the settings name it
    std::string_view caption;  // as the lamp shows it
};

// SafetyStatus, and SafetyAlert and SafetyStatusSave alike.
inline constexpr BmsFlag kBmsSafetyFlags[] = {
    {0, "COV", "COV (высокое напряжение элемента)"},
    {1, "CUV", "CUV"},
    {2, "COVA", "COVA"},
    {3, "CUVA", "CUVA"},
    {4, "COT", "COT"},
    {5, "CUT", "CUT"},
    {6, "COTA", "COTA"},
    {7, "BALANCE FAIL", "BALANCE FAIL"},
    {8, "OTAA", "OTAA"},
    {9, "AOT", "AOT"},
    {10, "OTAMB", "OTAMB"},
    {11, "OTDS", "OTDS"},
    {12, "UTC", "UTC"},
    {13, "UTD", "UTD"},
    {14, "OCC", "OCC"},
    {15, "OCD", "OCD"},
    {16, "OVCF", "OVCF"},
    {17, "OCCF", "OCCF"},
    {18, "DWDG", "DWDG"},
    {19, "DCNT", "DCNT (количество датчиков не соответствует)"},
};

inline constexpr BmsFlag kBmsBatteryStatusFlags[] = {
    {0, "FULLY DISCHARGED", "FULLY DISCHARGED (АБ разряжена)"},
    {1, "FULLY CHARGED", "FULLY CHARGED"},
    {2, "DISCHARGING", "DISCHARGING"},
    {3, "REMAINING CAPACITY ALARM", "REMAINING CAPACITY ALARM"},
    {4, "TERMINATE DISCHARGE ALARM", "TERMINATE DISCHARGE ALARM"},
    {5, "OVER TEMP ALARM", "OVER TEMP ALARM"},
    {6, "REDUCED CHARGE", "REDUCED CHARGE"},
    {7, "TERMINATE CHARGE ALARM", "TERMINATE CHARGE ALARM"},
    {8, "OVER CHARGED ALARM", "OVER CHARGED ALARM (перезаряд АБ)"},
};

inline constexpr BmsFlag kBmsChargeStatusFlags[] = {
    {0, "CC", "CC (АБ заряжена)"},
    {1, "DC", "DC"},
    {2, "CF", "CF"},
    {3, "DS", "DS"},
    {4, "RCA", "RCA"},
    {5, "MCA", "MCA"},
    {6, "PCH", "PCH"},
    {7, "BAL", "BAL (режим балансировки)"},
};

// DinDoutStatus: the four inputs from bit 0 of its low byte, the four outputs from bit 0 of its
// high byte (the stand-in's outputs 1 and 2 are its charge and discharge switches). The bits
// below count within their byte.
inline constexpr unsigned kBmsInputShift = 0;
inline constexpr unsigned kBmsOutputShift = 8;

inline constexpr BmsFlag kBmsInputFlags[] = {
    {0, "DIN1", "Вход 1"},
    {1, "DIN2", "Вход 2"},
    {2, "DIN3", "Вход 3"},
    {3, "DIN4", "Вход 4"},
};

inline constexpr BmsFlag kBmsOutputFlags[] = {
    {0, "DOUT1", "Выход 1"},
    {1, "DOUT2", "Выход 2"},
    {2, "DOUT3", "Выход 3"},
    {3, "DOUT4", "Выход 4"},
};

// The bit of a flag by its name; a name missing from the list is no constant, so a constant
// initialised by it fails to compile.
constexpr std::uint8_t BmsFlagBit(std::span<const BmsFlag> flags, std::string_view name) {
    for (const BmsFlag& flag : flags) {
        if (flag.name == name) return flag.bit;
    }
    throw "no such flag";
}

}  // namespace veltrona
