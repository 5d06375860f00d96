/*
 * Holds compile-time tables of the allowed range of each charger stage field, by battery family,
 * field, stage and voltage index, and the global ranges the profile rules check. RuleRange scans
 * the LimitRule rows in order, and the first row whose family, field and stage bit match gives the
 * range. BuildLimits asks RuleRange for every field and stage to fill a StageLimitTable and sets
 * each stage's time step. The three user families' tables are built once at compile time and read
 * through UserLimits.
 */
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "devices/charger/charge_profile.h"

// The charge profile's limit tables, by voltage index (12, 24, 36 and 48 V); only the profile's
// rules read them.
namespace veltrona::charge_tables {

// Voltage index v runs 0..3; every ByVoltage array is indexed by it.
inline constexpr std::size_t kVoltageIndices = 4;
using ByVoltage = std::array<ValueRange, kVoltageIndices>;

// One range used at every voltage index.
[[nodiscard]] constexpr ByVoltage Same(ValueRange range) {
    return {range, range, range, range};
}

// A raw value computed in signed 32 bits, clamped to an unsigned 16-bit register.
[[nodiscard]] constexpr std::uint16_t ClampU16(std::int32_t value) {
    // Example: -36 gives 0 and 70000 gives 65535, so a negative or too-large intermediate never
    // wraps.
    return static_cast<std::uint16_t>(std::clamp<std::int32_t>(value, 0, 0xFFFF));
}

// ---------------------------------------------------------------------------------------------
// Limit tables: a rule gives the range by voltage index of one field over a set of stages; a
// stage no rule covers is fixed at 0. The acid current range is the Acid family's Current_1.

[[nodiscard]] constexpr std::uint16_t Stages(std::initializer_list<int> numbers) {
    // Sets bit n - 1 for each stage number n, so stage numbers start at 1; Stages({2, 3}) gives
    // 0b110 = 6.
    std::uint16_t mask = 0;
    for (int n : numbers)
        mask |= static_cast<std::uint16_t>(1u << (n - 1));
    return mask;
}
// Bits 0..11 set: stages 1 to 12.
inline constexpr std::uint16_t kAllStages = 0x0FFF;

struct LimitRule {
    BatteryFamily family;
    StageField field;
    std::uint16_t stages;  // bit n - 1
    ByVoltage by_v;
};

// Shared by acid stages 2..5, 7 and 9, traction stages 3 and 4, and lithium stages 3..6.
inline constexpr ByVoltage kAcidHighCurrent{{{100, 12000}, {100, 10000}, {100, 6000}, {100, 5000}}};
// The minimum grows by -36 per voltage step (-36, -72, -108, -144), and the maximum stays 0; FTemp
// is compared as signed.
inline constexpr ByVoltage kCompensation{{{-36, 0}, {-72, 0}, {-108, 0}, {-144, 0}}};
// Each voltage step scales both ends by (v + 1): 1000..1700 at 12 V, 4000..6800 at 48 V.
inline constexpr ByVoltage kVoltage17{{{1000, 1700}, {2000, 3400}, {3000, 4800}, {4000, 6800}}};

// Order matters: RuleRange returns the first matching row, so a later row for the same family,
// field and stage would never be reached.
inline constexpr auto kLimitRules = std::to_array<LimitRule>({
    // Acid current range (GEL, AGM, FLOODED; User ACID's Current_1).
    {BatteryFamily::Acid,
     kFieldCurrent1,
     Stages({1}),
     {{{100, 8000}, {100, 8000}, {100, 4000}, {100, 4000}}}},
    {BatteryFamily::Acid, kFieldCurrent1, Stages({2, 3, 4, 5, 7, 9}), kAcidHighCurrent},
    // User acid.
    {BatteryFamily::UserAcid, kFieldVoltage1, Stages({1, 2, 3, 4, 5, 7, 9}), kVoltage17},
    {BatteryFamily::UserAcid,
     kFieldVoltage1,
     Stages({6}),
     {{{1150, 1260}, {2300, 2520}, {3450, 3780}, {4600, 5040}}}},
    {BatteryFamily::UserAcid, kFieldFTemp, kAllStages, kCompensation},
    {BatteryFamily::UserAcid, kFieldTimePulse, Stages({1}), Same({15, 80})},
    {BatteryFamily::UserAcid, kFieldTimePulse, Stages({9}), Same({60, 1800})},
    {BatteryFamily::UserAcid, kFieldTimePause, Stages({1}), Same({15, 240})},
    {BatteryFamily::UserAcid, kFieldTimePause, Stages({9}), Same({0, 1800})},
    {BatteryFamily::UserAcid, kFieldTimeStage, Stages({1}), Same({10, 1440})},
    {BatteryFamily::UserAcid, kFieldTimeStage, Stages({2}), Same({30, 480})},
    {BatteryFamily::UserAcid, kFieldTimeStage, Stages({3, 4, 9}), Same({30, 960})},
    {BatteryFamily::UserAcid, kFieldTimeStage, Stages({5}), Same({1, 120})},
    {BatteryFamily::UserAcid, kFieldTimeStage, Stages({6}), Same({1, 5})},
    {BatteryFamily::UserAcid, kFieldTimeStage, Stages({7}), Same({0, 1440})},
    // Traction.
    {BatteryFamily::Traction, kFieldCurrent1, Stages({3, 4}), kAcidHighCurrent},
    {BatteryFamily::Traction, kFieldCurrent1, Stages({6}), Same({100, 3000})},
    {BatteryFamily::Traction, kFieldCurrent1, Stages({7}), Same({100, 1000})},
    {BatteryFamily::Traction, kFieldCurrent2, Stages({4}), Same({100, 3000})},
    {BatteryFamily::Traction,
     kFieldVoltage1,
     Stages({3, 4}),
     {{{1000, 1600}, {2000, 3200}, {3000, 4800}, {4000, 6800}}}},
    {BatteryFamily::Traction, kFieldVoltage1, Stages({6, 7}), kVoltage17},
    {BatteryFamily::Traction, kFieldFTemp, kAllStages, kCompensation},
    {BatteryFamily::Traction, kFieldTimeStage, Stages({3, 4}), Same({30, 960})},
    {BatteryFamily::Traction, kFieldTimeStage, Stages({6}), Same({30, 480})},
    {BatteryFamily::Traction, kFieldTimeStage, Stages({7}), Same({0, 960})},
    // Lithium.
    {BatteryFamily::Lithium, kFieldCurrent1, Stages({3, 4, 5, 6}), kAcidHighCurrent},
    {BatteryFamily::Lithium,
     kFieldCurrent1,
     Stages({7}),
     {{{100, 11900}, {100, 9900}, {100, 5900}, {100, 4900}}}},
    {BatteryFamily::Lithium, kFieldVoltage1, Stages({3, 4, 5, 6, 7}), kVoltage17},
    {BatteryFamily::Lithium, kFieldTimeStage, Stages({3, 4, 5, 6}), Same({30, 1440})},
    {BatteryFamily::Lithium, kFieldTimeStage, Stages({7}), Same({0, 1440})},
});

[[nodiscard]] constexpr ValueRange RuleRange(BatteryFamily family, StageField field, std::size_t n,
                                             std::size_t v) {
    // User acid has no Current_1 rows of its own and reads the acid ones: RuleRange(UserAcid,
    // Current_1, 3, 1) gives kAcidHighCurrent[1] = {100, 10000}.
    if (family == BatteryFamily::UserAcid && field == kFieldCurrent1) family = BatteryFamily::Acid;
    for (const LimitRule& rule : kLimitRules) {
        // Example: user acid Voltage_1 at stage 6 fails the first rule (bit 5 clear in Stages({1,
        // 2, 3, 4, 5, 7, 9})) and matches Stages({6}), giving {1150, 1260} at v = 0.
        if (rule.family == family && rule.field == field && (rule.stages >> (n - 1)) & 1u)
            return rule.by_v[v];
    }
    // A field and stage that no rule covers gets {0, 0}, which LimitTo turns into a fixed 0.
    return {0, 0};
}

[[nodiscard]] constexpr ValueRange AcidCurrentRange(std::size_t n, std::size_t v) {
    return RuleRange(BatteryFamily::Acid, kFieldCurrent1, n, v);
}

// ranges is indexed [field][stage - 1]; every field of every stage gets a range, {0, 0} where no
// rule applies.
[[nodiscard]] constexpr StageLimitTable BuildLimits(BatteryFamily family, std::size_t v) {
    StageLimitTable table{};
    for (std::size_t field = 0; field < kStageFieldCount; ++field) {
        for (std::size_t n = 1; n <= kChargerStageCount; ++n)
            table.ranges[field][n - 1] = RuleRange(family, static_cast<StageField>(field), n, v);
    }
    for (std::size_t n = 1; n <= kChargerStageCount; ++n) {
        // Stage 5 of user acid and traction gets a time step of 1; every other stage and family
        // gets 10.
        const bool minute_step =
            n == 5 && (family == BatteryFamily::UserAcid || family == BatteryFamily::Traction);
        table.time_step[n - 1] = minute_step ? 1 : 10;
    }
    return table;
}

// The user limit tables, [family - UserAcid][v].
inline constexpr std::array<std::array<StageLimitTable, kVoltageIndices>, 3> kUserLimitTables = [] {
    std::array<std::array<StageLimitTable, kVoltageIndices>, 3> tables{};
    for (std::size_t f = 0; f < 3; ++f) {
        for (std::size_t v = 0; v < kVoltageIndices; ++v)
            tables[f][v] = BuildLimits(static_cast<BatteryFamily>(f + 1), v);
    }
    return tables;
}();
// Pins the enum values the table's indexing relies on, so a reordered enum fails the build instead
// of reading the wrong table.
static_assert(static_cast<int>(BatteryFamily::UserAcid) == 1 &&
              static_cast<int>(BatteryFamily::Lithium) == 3);

// The family must be one of the three table families; StageLimits and ValidateSettings filter out
// Acid before calling.
[[nodiscard]] inline const StageLimitTable& UserLimits(BatteryFamily family, std::size_t v) {
    return kUserLimitTables[static_cast<std::size_t>(family) - 1][v];
}

// ---------------------------------------------------------------------------------------------
// Global limits.

inline constexpr std::array<ByVoltage, 4> kCapacityRanges{{
    {{{50, 800}, {50, 660}, {50, 400}, {50, 330}}},    // GEL
    {{{50, 600}, {50, 500}, {50, 300}, {50, 250}}},    // AGM
    {{{50, 1200}, {50, 1000}, {50, 600}, {50, 500}}},  // FLOODED
    {{{50, 1000}, {50, 1000}, {50, 500}, {50, 500}}},  // User ACID (page display only)
}};

// Each row is (v + 1) times the 12 V range {950, 1250}, e.g. {2850, 3750} at v = 2.
inline constexpr ByVoltage kRestartVoltageRange{
    {{950, 1250}, {1900, 2500}, {2850, 3750}, {3800, 5000}}};
// Highest management mode ValidateSettings keeps; larger values are lowered to it.
inline constexpr std::uint16_t kManagementModeLast = 4;

// Output control cases 0..7.
inline constexpr std::array<OutputCriterion, 8> kOutputCriteria{
    {{}, {}, {}, {}, {{0, 3}, 1, 3}, {}, {{10, 3000}, 10, 960}, {}}};
// Both ends scale by (v + 1) from {600, 1500}; the default likewise scales from 1200.
inline constexpr ByVoltage kOutputBatteryVoltageRange{
    {{600, 1500}, {1200, 3000}, {1800, 4500}, {2400, 6000}}};
inline constexpr std::array<std::uint16_t, kVoltageIndices> kOutputBatteryVoltageDefault{
    1200, 2400, 3600, 4800};

}  // namespace veltrona::charge_tables
