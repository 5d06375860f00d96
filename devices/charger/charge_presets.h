/*
 * Holds the factory presets of every charger battery type, one StagePreset per stage with voltages
 * given for 12 V, plus the global defaults. The AGM, flooded and user-acid tables are built at
 * compile time from the GEL table by overriding fields. Traction and lithium start from zeros,
 * with every stage's descript set to 0xE000, and fill only the stages they use. PresetsOf maps a
 * battery type code to its table, and PresetVoltage1 and PresetFTemp scale a 12 V value by v + 1,
 * with a per-stage 24 V exception.
 */
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "devices/charger/charge_limits.h"
#include "devices/charger/charge_profile.h"

// The charge profile's presets, by voltage index as the limits are; only the profile's rules
// read them.
namespace veltrona::charge_tables {

// ---------------------------------------------------------------------------------------------
// Stage presets.

struct StagePreset {
    // Raw descriptor word written unchanged into the stage's descript register.
    std::uint16_t descript = 0;
    std::uint16_t current1 = 0;  // K (x capacity) for the acid types, else the fixed value
    std::uint16_t current2 = 0;
    std::uint16_t voltage1 = 0;  // 12 V value; v gives (v + 1) x this
    std::int16_t ftemp = 0;      // 12 V value; v gives (v + 1) x this
    std::uint16_t pulse = 0;
    std::uint16_t pause = 0;
    std::uint16_t stage = 0;
    std::uint16_t voltage1_24v = 0;  // exception at 24 V when non-zero
    std::int16_t ftemp_24v = 0;      // exception at 24 V when non-zero
};
using PresetTable = std::array<StagePreset, kChargerStageCount>;

// Rows fill fields in declaration order, and the fields a row omits stay 0; only stage 9 sets
// ftemp_24v (-36), used at 24 V instead of 2 x -24 = -48.
inline constexpr PresetTable kGelPresets{{
    {0x6000, 5, 0, 1470, -24, 30, 90, 720},
    {0x4000, 1, 0, 1200, -24, 0, 0, 480},
    {0xC000, 15, 0, 1420, -24, 0, 0, 720},
    {0xC000, 15, 0, 1420, -24, 0, 0, 720},
    {0x4000, 5, 0, 1200, -24, 0, 0, 3},
    {0xE000, 0, 0, 1200, -24, 0, 0, 3},
    {0x4000, 1, 0, 1340, -18, 0, 0, 0},
    {0xE000, 0, 0, 0, -18, 0, 0, 0},
    {0xE000, 0, 0, 0, -24, 900, 900, 0, 0, -36},
    {0xE000, 0, 0, 0, -24, 0, 0, 0},
    {0xE000, 0, 0, 0, -24, 0, 0, 0},
    {0xE000, 0, 0, 0, -24, 0, 0, 0},
}};

// Writes voltage1 of stages 1, 2, ... in list order, one stage per value, so a list of seven
// touches stages 1 to 7 only.
constexpr void SetVoltages(PresetTable& table, std::initializer_list<std::uint16_t> stages_1_to_7) {
    std::size_t i = 0;
    for (std::uint16_t voltage : stages_1_to_7)
        table[i++].voltage1 = voltage;
}

inline constexpr PresetTable kAgmPresets = [] {
    PresetTable t = kGelPresets;
    // Array index i is stage i + 1, so indices 2 and 3 are stages 3 and 4.
    t[2].current1 = t[3].current1 = 20;
    SetVoltages(t, {1500, 1200, 1450, 1450, 1200, 1200, 1360});
    t[2].stage = t[3].stage = 540;
    return t;
}();

inline constexpr PresetTable kFloodedPresets = [] {
    PresetTable t = kGelPresets;
    t[2].current1 = t[3].current1 = 10;
    t[6].current1 = t[8].current1 = 2;
    SetVoltages(t, {1490, 1200, 1440, 1440, 1200, 1200, 1360});
    // Stage 9 is changed after SetVoltages because the list only reaches stage 7.
    t[8].voltage1 = 1580;
    t[8].descript = 0x6000;
    t[8].stage = 720;
    return t;
}();

// Keeps GEL's voltages, FTemp and times, then replaces every stage's descript and Current_1 and
// clears Current_2.
inline constexpr PresetTable kUserAcidPresets = [] {
    PresetTable t = kGelPresets;
    constexpr std::array<std::uint16_t, kChargerStageCount> kDescript{
        0x2000, 0x0000, 0x0000, 0x0000, 0x0000, 0xE000,
        0x0000, 0xE000, 0x2000, 0xE000, 0xE000, 0xE000};
    constexpr std::array<std::uint16_t, kChargerStageCount> kCurrent{100, 100, 500, 500, 100, 0,
                                                                     100, 0,   100, 0,   0,   0};
    for (std::size_t i = 0; i < kChargerStageCount; ++i) {
        t[i].descript = kDescript[i];
        t[i].current1 = kCurrent[i];
        t[i].current2 = 0;
    }
    t[8].voltage1 = 1580;
    t[8].stage = 720;
    return t;
}();

inline constexpr PresetTable kTractionPresets = [] {
    PresetTable t{};
    for (StagePreset& stage : t)
        stage.descript = 0xE000;
    // 2888 is stage 3's 24 V Voltage_1, used instead of 2 x 1440 = 2880.
    t[2] = {0x8000, 1000, 0, 1440, -26, 0, 0, 480, 2888, 0};
    t[3] = {0x8000, 1000, 500, 1440, -26, 0, 0, 480};
    t[5] = {0x8000, 500, 0, 1590, -28, 0, 0, 480};
    t[6] = {0x0000, 100, 0, 1200, -18, 0, 0, 0};
    return t;
}();

inline constexpr PresetTable kLithiumPresets = [] {
    PresetTable t{};
    for (StagePreset& stage : t)
        stage.descript = 0xE000;
    t[2] = {0x8000, 1000, 0, 1480, 0, 0, 0, 720};
    t[3] = {0x8000, 1000, 0, 1480, 0, 0, 0, 720};
    t[4] = {0x8000, 700, 0, 1480, 0, 0, 0, 720};
    t[5] = {0x8000, 700, 0, 1480, 0, 0, 0, 720};
    t[6] = {0x0000, 100, 0, 1480, 0, 0, 0, 0};
    return t;
}();

// Null for a code that is no battery type.
[[nodiscard]] inline const PresetTable* PresetsOf(std::uint16_t type_code) {
    // Codes 4 and 36 share the traction table, and 8 and 40 share the lithium table; any other
    // code gives null.
    switch (type_code) {
        case 0:
            return &kGelPresets;
        case 1:
            return &kAgmPresets;
        case 2:
            return &kFloodedPresets;
        case 32:
            return &kUserAcidPresets;
        case 4:
        case 36:
            return &kTractionPresets;
        case 8:
        case 40:
            return &kLithiumPresets;
        default:
            return nullptr;
    }
}

[[nodiscard]] constexpr std::uint16_t PresetVoltage1(const StagePreset& preset, std::size_t v) {
    // Example: 1440 at v = 3 gives 4 x 1440 = 5760; traction stage 3 at v = 1 takes 2888 from the
    // exception.
    if (v == 1 && preset.voltage1_24v != 0) return preset.voltage1_24v;
    return ClampU16(static_cast<std::int32_t>(v + 1) * preset.voltage1);
}

[[nodiscard]] constexpr std::uint16_t PresetFTemp(const StagePreset& preset, std::size_t v) {
    // Computed signed and stored as its 16-bit two's-complement pattern: -24 at v = 3 gives -96,
    // stored as 0xFFA0.
    const std::int32_t ftemp = (v == 1 && preset.ftemp_24v != 0)
                                   ? preset.ftemp_24v
                                   : static_cast<std::int32_t>(v + 1) * preset.ftemp;
    return static_cast<std::uint16_t>(static_cast<std::int16_t>(ftemp));
}

// ---------------------------------------------------------------------------------------------
// Global presets.

inline constexpr std::array<std::uint16_t, kVoltageIndices> kRestartVoltageDefault{1050, 2100, 3150,
                                                                                   4200};

inline constexpr std::uint16_t kReleLockControlTimeDefault = 10;
inline constexpr std::uint16_t kChargeTempMaxDefault = 400;
inline constexpr std::uint16_t kDurationDefault = 30;

// Traction gets 330, lithium 380, and every other family 50; ValidateSettings then limits an acid
// capacity to its type's range.
[[nodiscard]] constexpr std::uint16_t CapacityDefault(BatteryFamily family) {
    switch (family) {
        case BatteryFamily::Traction:
            return 330;
        case BatteryFamily::Lithium:
            return 380;
        default:
            return 50;
    }
}

}  // namespace veltrona::charge_tables
