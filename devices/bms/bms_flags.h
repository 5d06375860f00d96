#pragma once

#include <cstdint>
#include <string_view>

namespace veltrona {

// The unit's status words carry their flags in window order from bit 0 up: the i-th flag of a
// list below is bit i of its word. The stand-in BMS sets them by this table too.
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

}  // namespace veltrona
