#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "sim/inverter_sim.h"

// The inverter stand-in's settings with their bounds, its hidden settings and its presets.
namespace veltrona::sim::inverter_detail {

// Two's complement of the signed settings.
constexpr std::uint16_t S(int value) {
    return static_cast<std::uint16_t>(value);
}

struct Setting {
    std::uint16_t value;
    std::uint16_t min;
    std::uint16_t max;
};

// 0x3600.. with their bounds in 0x3700.. and 0x3800..: a 24 V GEL battery on 230 V mains.
inline constexpr Setting kSettings[InverterSim::kSettingsCount] = {
    {0x001F, 0, 0x03FF},    // Control_Mode: charge, inverter, relays, neutral
    {0x001F, 0, 0x001F},    // Autorestart_Mode
    {0x80C0, 0, 0xFFFF},    // Safety_Status0_Shutdown
    {0x0001, 0, 0x00FF},    // Safety_Status1_Shutdown
    {0xFFFF, 0, 0xFFFF},    // Safety_Status0_Log
    {0x00FF, 0, 0x00FF},    // Safety_Status1_Log
    {0, 0, 0x0007},         // Multi_Mode
    {23000, 20000, 24000},  // Inverter_Voltage
    {5000, 4500, 6000},     // Inverter_Frequency
    {3, 0, 10},             // Inverter_Short_Attempts_Number
    {5, 0, 50},             // Standby_Level
    {10, 1, 600},           // Standby_Period
    {500, 0, 5000},         // Softstart_Duration
    {1600, 100, 3200},      // Input_AC_Current_Limit
    {18000, 15000, 24000},  // Input_AC_UV_Threshold
    {19000, 15000, 24500},  // Input_AC_UV_Recovery
    {26000, 22000, 28000},  // Input_AC_OV_Threshold
    {25000, 21500, 27500},  // Input_AC_OV_Recovery
    {20, 0, 1000},          // Input_AC_Threshold_Time
    {10, 0, 600},           // Input_AC_Recovery_Time
    {4500, 4000, 5000},     // Input_AC_Frequency_Low
    {5500, 5000, 6500},     // Input_AC_Frequency_High
    {5, 0, 60},             // Input_AC_Frequency_Time
    {1000, 100, 4000},      // Charging_Current
    {500, 100, 2000},       // Charging_Current_Reduced
    {2, 0, 3},              // Battery_Type
    {0x0003, 0, 0x0007},    // Charge_Set: absorption and float
    {2700, 2400, 2900},     // Floating_Voltage
    {2820, 2500, 3000},     // Absorption_Voltage
    {200, 0, 2000},         // Absorption_Current_End
    {20, 0, 240},           // Absorption_Duration
    {2900, 2600, 3100},     // Equalization_Voltage
    {500, 100, 2000},       // Equalization_Current
    {100, 0, 2000},         // Equalization_Current_End
    {10, 0, 240},           // Equalization_Duration
    {30, 1, 365},           // Equalization_Period_Days
    {S(-36), S(-100), 0},   // Battery_Temperature_Compensation
    {2200, 1800, 2600},     // Battery_UV_Threshold_wo_Load
    {2100, 1700, 2500},     // Battery_UV_Threshold_at_Full_Load
    {2400, 2000, 2800},     // Battery_UV_Recovery
    {10, 0, 600},           // Battery_UV_Time
    {10, 0, 100},           // Battery_UV_Adaptive_Increment
    {3200, 2800, 3400},     // Battery_OV_Threshold
    {3000, 2600, 3200},     // Battery_OV_Recovery
    {10, 0, 600},           // Battery_OV_Time
    {0, S(-40), 20},        // Battery_UTC_Threshold
    {5, S(-40), 25},        // Battery_UTC_Recovery
    {S(-20), S(-40), 10},   // Battery_UTD_Threshold
    {S(-15), S(-40), 15},   // Battery_UTD_Recovery
    {50, 30, 80},           // Battery_OT_Threshold
    {45, 25, 75},           // Battery_OT_Recovery
    {30, 0, 600},           // Battery_UT_OT_Time
    {2500, 2200, 2800},     // New_Cycle_Threshold
    {60, 0, 3600},          // New_Cycle_Time
    {1, 0, 2},              // Buzzer_Mode: all signals
};

// Settings that hold two's complement, by offset from 0x3600; their bounds read signed too.
inline constexpr std::uint16_t kSignedSettings[] = {0x24, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32};

inline bool SignedSetting(std::size_t offset) {
    return std::find(std::begin(kSignedSettings), std::end(kSignedSettings), offset) !=
           std::end(kSignedSettings);
}

// 0x3637..0x3656.
inline constexpr std::uint16_t kHidden[] = {
    28000, 27000, 2,   10000, 12000, 10,   90, 75,  5,    40,   70, 35,   2000, 1800, 100, 10,
    2,     5,     200, 3000,  3300,  3000, 10, 500, 8000, 4000, 30, 9200, 9000, 120,  100, 10,
};

struct Preset {
    std::uint16_t address;
    std::uint16_t value;
};

inline constexpr Preset kPresets[] = {
    {0x0000, 3},       // device type
    {0x0001, 1},       // device number
    {0x0002, 0x0203},  // firmware version
    {0x0007, 0x0008},  // switched on
    {0x2000, 3},       // link: address 3
    {0x2001, 4},       // 115200
    {0x2002, 0},       // 8N1
};

}  // namespace veltrona::sim::inverter_detail
