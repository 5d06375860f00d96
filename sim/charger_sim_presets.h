#pragma once

#include <cstdint>

// The charger stand-in's presets and its factory profile.
namespace veltrona::sim::charger_detail {

struct Preset {
    std::uint16_t address;
    std::uint16_t value;
};

inline constexpr Preset kPresets[] = {
    // identification
    {0x0000, 2},
    {0x0001, 1},
    {0x0002, 0x0107},
    {0x0007, 0x00C0},
    // live block: firmware 1.2.0.7; AGM at 24 V
    {0x0602, 1},
    {0x0603, 2},
    {0x0604, 0},
    {0x0605, 7},
    {0x0606, 3},
    {0x0610, 240},
    {0x0611, 1},
    {0x0617, 1},
    {0x0619, 1},
    // link: address 1, 115200, 8N1
    {0x2000, 1},
    {0x2001, 4},
    {0x2002, 0},
    // capability: 12 and 24 V; GEL, AGM, FLOODED, User ACID; 30.00 V; 50.00 A at 12 V and
    // 40.00 A at 24 V
    {0x3000, 0x0180},
    {0x3002, 0x0027},
    {0x3003, 3000},
    {0x300B, 5000},
    {0x300C, 4000},
    // the battery-power relay and both relay outputs
    {0x3019, 0x0007},
};

// The factory profile: the AGM presets at 24 V over the cell registers they keep, then
// output 1 following input 1 (validation leaves the outputs alone).
inline constexpr std::uint16_t kProfileVoltage = 240;
inline constexpr std::uint16_t kProfileType = 1;
inline constexpr Preset kProfileKept[] = {{0x280A, 200}, {0x280B, 12}};
inline constexpr Preset kProfileOutputs[] = {{0x281A, 1}, {0x281B, 1}};

}  // namespace veltrona::sim::charger_detail
