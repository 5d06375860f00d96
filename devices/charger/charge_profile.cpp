// Charge profile rules of the charger: presets, limits, coupling and validation.
//
// Range arithmetic (a stage current minus 100, five times the capacity, K x capacity, 3 x pulse,
// ...) is done in signed 32 bits and clamped to the register's range: in 16 bits it would wrap
// for small or unvalidated values.

#include "devices/charger/charge_profile.h"

#include <algorithm>
#include <initializer_list>

#include "devices/charger/charge_limits.h"
#include "devices/charger/charge_presets.h"

namespace veltrona {

using namespace charge_tables;

namespace {

// True when the code is listed in kBatteryVoltageCodes; ApplyPresets and ValidateSettings check
// this before any voltage index is derived from the code.
constexpr bool IsVoltageCode(std::uint16_t code) {
    return std::any_of(kBatteryVoltageCodes.begin(), kBatteryVoltageCodes.end(),
                       [code](const ChargerVoltageCode& entry) { return entry.code == code; });
}

// ---------------------------------------------------------------------------------------------
// Register access.

std::uint16_t& At(ChargerSettingsValues& settings, std::size_t n, std::size_t offset) {
    // Stage numbers n here are 1-based, as every loop in this file passes them; StageIndex gives
    // the register of that stage's field.
    return settings[StageIndex(n, offset)];
}
std::uint16_t At(const ChargerSettingsValues& settings, std::size_t n, std::size_t offset) {
    return settings[StageIndex(n, offset)];
}

// Only FTemp is read as signed when limited, so a stored 0xFFDC compares as -36, not 65500.
bool IsSignedField(StageField field) {
    return field == kFieldFTemp;
}

// Step 1 of ApplyPresets (also step 1 of ValidateSettings).
void ApplyHeader(ChargerSettingsValues& settings) {
    // Written before any check in both callers, so even a rejected call leaves these five
    // registers set.
    settings[kSetWaySaveSettings] = 1;
    settings[kSetDeviceIdentity] = 0;
    settings[kSetControlMode] = 0;
    settings[kSetStageCount] = kChargerStageCount;
    settings[kSetStageSetShift] = kChargerStageFirstIndex;
}

// Current_1 of an acid stage: K x capacity limited to the acid current range.
std::uint16_t AcidCurrent(const StagePreset& preset, std::uint16_t capacity, std::size_t n,
                          std::size_t v) {
    // K x capacity in 32 bits: K 15 and capacity 800 give 12000, which the stage 3 range keeps at
    // v = 0 ({100, 12000}) and lowers to 6000 at v = 2.
    const std::int32_t current = static_cast<std::int32_t>(preset.current1) * capacity;
    return LimitTo(ClampU16(current), AcidCurrentRange(n, v), false);
}

// The field presets that do not depend on the current (Voltage_1, FTemp, pulse, pause, stage
// time) and the constant fields.
void PresetTimesAndVoltages(ChargerSettingsValues& settings, const StagePreset& preset,
                            std::size_t n, std::size_t v) {
    // Voltage_2 is always cleared and the pass duration always reset to the default.
    At(settings, n, kStageVoltage1) = PresetVoltage1(preset, v);
    At(settings, n, kStageFTemp) = PresetFTemp(preset, v);
    At(settings, n, kStageTimePulse) = preset.pulse;
    At(settings, n, kStageTimePause) = preset.pause;
    At(settings, n, kStageTimeStage) = preset.stage;
    At(settings, n, kStageVoltage2) = 0;
    At(settings, n, kStageDurationPass) = kDurationDefault;
}

void LimitStageField(ChargerSettingsValues& settings, const StageLimitTable& limits, std::size_t n,
                     StageField field) {
    // A reference into settings, so the limited value replaces the stored one in place.
    std::uint16_t& value = At(settings, n, StageFieldOffset(field));
    value = LimitTo(value, limits.ranges[field][n - 1], IsSignedField(field));
}

void LimitEndCurrent(ChargerSettingsValues& settings, std::uint16_t type_code,
                     ValueRange& end_current) {
    // The caller's end_current gets the new range too, so it sees the bounds the value was just
    // limited to.
    end_current = EndCurrentRange(settings, type_code);
    settings[kSetChargeCurrentOff] = LimitTo(settings[kSetChargeCurrentOff], end_current, false);
}

// Lithium stage 7: range [100, max(S5.Current_1 - 100, 100)], the value limited to it.
void LimitLithiumStage7(ChargerSettingsValues& settings, StageLimitTable& limits) {
    // Example: S5.Current_1 = 700 gives {100, 600}; S5 = 150 gives {100, 100}, since the lower
    // bound holds the maximum at 100.
    const std::int32_t s5 = At(settings, 5, kStageCurrent1);
    // Index 6 is stage 7; the range is narrowed in the caller's table, not only the value.
    ValueRange& range = limits.ranges[kFieldCurrent1][6];
    range = {100, std::max<std::int32_t>(s5 - 100, 100)};
    std::uint16_t& s7 = At(settings, 7, kStageCurrent1);
    s7 = LimitTo(s7, range, false);
}

// Stages 3..6 of lithium take stage 3's field (stage 4..6); for traction stage 4 only.
void CopyField(ChargerSettingsValues& settings, std::size_t from, std::size_t offset,
               std::initializer_list<std::size_t> to) {
    // Each listed stage gets the value of stage `from` at the same offset.
    for (std::size_t n : to)
        At(settings, n, offset) = At(settings, from, offset);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

std::optional<BatteryFamily> FamilyOf(std::uint16_t type_code) {
    // A code missing from the battery type table gives no family, which every rule below treats as
    // an unknown type.
    const ChargerBatteryType* type = FindBatteryType(type_code);
    if (type == nullptr) return std::nullopt;
    return type->family;
}

// GEL and AGM share one script; flooded and user acid share a stage list but differ in the flag;
// codes 4/36 and 8/40 share theirs; any other code gets a default-constructed script.
ChargeScript ChargeScriptFor(std::uint16_t type_code) {
    static constexpr std::array<ChargeScriptStage, 6> kGelAgm{
        {{1, 511}, {2, 415}, {3, 415}, {4, 415}, {5, 415}, {7, 415}}};
    static constexpr std::array<ChargeScriptStage, 7> kFloodedUserAcid{
        {{1, 511}, {2, 415}, {3, 415}, {4, 415}, {5, 415}, {7, 415}, {9, 511}}};
    static constexpr std::array<ChargeScriptStage, 3> kTraction{{{3, 415}, {6, 415}, {7, 415}}};
    static constexpr std::array<ChargeScriptStage, 3> kLithium{{{3, 399}, {5, 395}, {7, 399}}};
    switch (type_code) {
        case 0:
        case 1:
            return {kGelAgm, true};
        case 2:
            return {kFloodedUserAcid, true};
        case 32:
            return {kFloodedUserAcid, false};
        case 4:
        case 36:
            return {kTraction, false};
        case 8:
        case 40:
            return {kLithium, false};
        default:
            return {};
    }
}

// Only codes 0, 1, 2 (used directly as row indices, so the row order must follow the codes) and 32
// have a capacity range; every other type gets none.
std::optional<ValueRange> CapacityRange(std::uint16_t voltage_code, std::uint16_t type_code) {
    const std::size_t v = BatteryVoltageIndex(voltage_code);
    switch (type_code) {
        case 0:
        case 1:
        case 2:
            return kCapacityRanges[type_code][v];
        case 32:
            return kCapacityRanges[3][v];
        default:
            return std::nullopt;
    }
}

ValueRange RestartVoltageRange(std::uint16_t voltage_code) {
    return kRestartVoltageRange[BatteryVoltageIndex(voltage_code)];
}

OutputCriterion OutputCriterionFor(std::uint16_t output_case, std::uint16_t voltage_code) {
    // Cases above kOutputCaseLast fall back to it; case 5 depends on voltage, e.g. v = 1 gives
    // range {1200, 3000}, step 10 and default 2400.
    const std::uint16_t c = std::min(output_case, kOutputCaseLast);
    if (c == 5) {
        const std::size_t v = BatteryVoltageIndex(voltage_code);
        return {kOutputBatteryVoltageRange[v], 10, kOutputBatteryVoltageDefault[v]};
    }
    return kOutputCriteria[c];
}

std::size_t StageFieldOffset(StageField field) {
    // Indexed by StageField, so this order must follow the enum's order.
    static constexpr std::array<std::size_t, kStageFieldCount> kOffsets{
        kStageCurrent1,  kStageCurrent2,  kStageVoltage1, kStageFTemp,
        kStageTimePulse, kStageTimePause, kStageTimeStage};
    return kOffsets[field];
}

std::optional<StageLimitTable> StageLimits(std::uint16_t voltage_code, std::uint16_t type_code) {
    const std::optional<BatteryFamily> family = FamilyOf(type_code);
    // Acid types have no user limit table because their stage values come from presets and
    // capacity; unknown types get none either.
    if (!family || *family == BatteryFamily::Acid) return std::nullopt;
    return UserLimits(*family, BatteryVoltageIndex(voltage_code));
}

ValueRange EndCurrentRange(const ChargerSettingsValues& settings, std::uint16_t type_code) {
    const std::optional<BatteryFamily> family = FamilyOf(type_code);
    // An unknown type keeps max 0, so the range collapses to {min, min}.
    std::int32_t max = 0;
    if (family) {
        switch (*family) {
            case BatteryFamily::Acid:
                // Acid allows up to five times the capacity: capacity 100 gives a maximum of 500.
                max = 5 * std::int32_t{settings[kSetCapacityBatt]};
                break;
            case BatteryFamily::Traction:
                // Traction allows up to stage 6's Current_1 minus 100; stage 6 at 100 gives 0,
                // which the last line raises to the minimum.
                max = std::int32_t{At(settings, 6, kStageCurrent1)} - 100;
                break;
            case BatteryFamily::Lithium:
                max = std::int32_t{At(settings, 5, kStageCurrent1)} - 100;
                break;
            case BatteryFamily::UserAcid:
                max = std::int32_t{At(settings, 4, kStageCurrent1)} - 100;
                break;
        }
    }
    const std::int32_t min = kChargeCurrentOffMin;
    // ClampU16 turns a negative max into 0, and the maximum is never below the minimum.
    return {min, std::max<std::int32_t>(ClampU16(max), min)};
}

std::uint16_t LimitTo(std::uint16_t value, ValueRange range, bool is_signed) {
    // Below the minimum gives the minimum, else above the maximum gives the maximum, so a
    // range whose minimum exceeds its maximum is still well defined.
    std::int32_t v =
        is_signed ? std::int32_t{static_cast<std::int16_t>(value)} : std::int32_t{value};
    if (v < range.min) {
        v = range.min;
    } else if (v > range.max) {
        v = range.max;
    }
    // Narrowing back keeps a negative result as its two's-complement pattern.
    return static_cast<std::uint16_t>(v);
}

void PresetStage(ChargerSettingsValues& settings, std::size_t n) {
    // Type and voltage are read from settings, so both must be stored before this is called.
    const std::uint16_t type_code = settings[kSetTypeBatt];
    const PresetTable* table = PresetsOf(type_code);
    // An unknown type or a stage number outside 1..kChargerStageCount leaves settings unchanged.
    if (table == nullptr || n < 1 || n > kChargerStageCount) return;
    const std::size_t v = BatteryVoltageIndex(settings[kSetTypeBattVoltage]);
    const StagePreset& preset = (*table)[n - 1];
    At(settings, n, kStageDescript) = preset.descript;
    // Acid stages take Current_1 from K x capacity; every other family takes the preset's fixed
    // currents.
    if (FamilyOf(type_code) == BatteryFamily::Acid) {
        At(settings, n, kStageCurrent1) = AcidCurrent(preset, settings[kSetCapacityBatt], n, v);
        At(settings, n, kStageCurrent2) = 0;
    } else {
        At(settings, n, kStageCurrent1) = preset.current1;
        At(settings, n, kStageCurrent2) = preset.current2;
    }
    PresetTimesAndVoltages(settings, preset, n, v);
    // Clears every register of the stage after the pass duration.
    for (std::size_t offset = kStageDurationPass + 1; offset < kChargerStageRegisters; ++offset)
        At(settings, n, offset) = 0;
}

void DeriveTotals(ChargerSettingsValues& settings) {
    // Stages whose descriptor has the kStageOff bit are skipped; the rest give the largest
    // Current_1 and the sum of stage times.
    std::uint16_t current_max = 0;
    std::int32_t time_sum = 0;
    bool unlimited = false;
    for (std::size_t n = 1; n <= kChargerStageCount; ++n) {
        if (At(settings, n, kStageDescript) & kStageOff) continue;
        current_max = std::max(current_max, At(settings, n, kStageCurrent1));
        const std::uint16_t time = At(settings, n, kStageTimeStage);
        // Any counted stage with time 0 makes the total 0: times 720, 480 and 0 give 0, while 720
        // and 480 give 1200.
        if (time == 0) unlimited = true;
        // Summed in 32 bits and clamped at the end, so twelve long stages cannot wrap the 16-bit
        // total.
        time_sum += time;
    }
    settings[kSetChargeCurrentMax] = current_max;
    settings[kSetChargeTimeMax] = unlimited ? 0 : ClampU16(time_sum);
}

namespace {

// End current, restart voltage and temperatures as the presets give them for the settings'
// present stages and capacity.
void PresetLimits(ChargerSettingsValues& settings, BatteryFamily family) {
    // Default end current per family: acid takes the capacity, traction stage 6 minus 100, lithium
    // stage 5 minus 100, and user acid a tenth of stage 4.
    std::int32_t end = 0;
    switch (family) {
        case BatteryFamily::Acid:
            end = settings[kSetCapacityBatt];
            break;
        case BatteryFamily::Traction:
            end = std::int32_t{At(settings, 6, kStageCurrent1)} - 100;
            break;
        case BatteryFamily::Lithium:
            end = std::int32_t{At(settings, 5, kStageCurrent1)} - 100;
            break;
        case BatteryFamily::UserAcid:
            // Example: the user-acid preset stage 4 current of 500 gives 50, which the next step
            // raises if below kChargeCurrentOffMin.
            end = At(settings, 4, kStageCurrent1) / 10;
            break;
    }
    // Never below kChargeCurrentOffMin and clamped into 16 bits, so traction stage 6 at 100 (end
    // 0) gives the minimum.
    settings[kSetChargeCurrentOff] = ClampU16(std::max<std::int32_t>(end, kChargeCurrentOffMin));
    settings[kSetChargeCurrentOffDuration] = kDurationDefault;

    // Needs the voltage code already stored in settings; ApplyPresets stores it before calling
    // this.
    const std::size_t v = BatteryVoltageIndex(settings[kSetTypeBattVoltage]);
    settings[kSetChargeVoltageRecom] = kRestartVoltageDefault[v];
    settings[kSetChargeVoltageRecomDuration] = kDurationDefault;
    settings[kSetChargeTempMin] = 0;
    settings[kSetChargeTempMinDuration] = kDurationDefault;
    settings[kSetChargeTempMax] = kChargeTempMaxDefault;
    settings[kSetChargeTempMaxDuration] = kDurationDefault;
}

}  // namespace

bool ApplyPresets(ChargerSettingsValues& settings, std::uint16_t voltage_code,
                  std::uint16_t type_code) {
    // The header is written before the codes are checked, so a false return still changes those
    // registers.
    ApplyHeader(settings);
    const std::optional<BatteryFamily> family = FamilyOf(type_code);
    if (!IsVoltageCode(voltage_code) || !family) return false;
    // Voltage, type and capacity are stored first because PresetStage reads all three from
    // settings.
    settings[kSetTypeBattVoltage] = voltage_code;
    settings[kSetTypeBatt] = type_code;
    settings[kSetCapacityBatt] = CapacityDefault(*family);
    for (std::size_t n = 1; n <= kChargerStageCount; ++n)
        PresetStage(settings, n);
    // Totals come after every stage is preset, and PresetLimits after them because its end current
    // reads stage currents.
    DeriveTotals(settings);
    PresetLimits(settings, *family);
    settings[kSetReleLockControlEnable] = 0;
    settings[kSetReleLockControlTime] = kReleLockControlTimeDefault;
    // Each relay output occupies three registers from its base.
    for (std::size_t base : {kSetReleOut1ControlCase, kSetReleOut2ControlCase}) {
        settings[base] = 0;      // case
        settings[base + 1] = 1;  // logic: direct
        settings[base + 2] = 0;  // criterion
    }
    return true;
}

// The capacity is stored even for an unknown type; for a known type every stage is preset again,
// replacing any edited stage fields, and the end current, restart voltage and temperatures go back
// to their defaults.
void ApplyCapacity(ChargerSettingsValues& settings, std::uint16_t capacity) {
    settings[kSetCapacityBatt] = capacity;
    const std::optional<BatteryFamily> family = FamilyOf(settings[kSetTypeBatt]);
    if (!family) return;
    for (std::size_t n = 1; n <= kChargerStageCount; ++n)
        PresetStage(settings, n);
    PresetLimits(settings, *family);
}

// After the user edits `field` of stage n, propagates the value to the stages tied to it and
// narrows the ranges in `limits` and `end_current` to match. Example, traction stage 3 Current_1 =
// 2000: stage 4 becomes 2000, stage 6 becomes 200, stage 6's range {100, 2000}, and stage 4's
// Current_2 200.
void ApplyCouplingRules(ChargerSettingsValues& settings,
                        [[maybe_unused]] std::uint16_t voltage_code, std::uint16_t type_code,
                        std::size_t n, StageField field, StageLimitTable& limits,
                        ValueRange& end_current) {
    const std::optional<BatteryFamily> family = FamilyOf(type_code);
    if (!family) return;
    const bool traction = *family == BatteryFamily::Traction;
    const bool lithium = *family == BatteryFamily::Lithium;
    const bool user_acid = *family == BatteryFamily::UserAcid;

    switch (field) {
        case kFieldCurrent1:
            if (traction && n == 3) {
                const std::uint16_t s3 = At(settings, 3, kStageCurrent1);
                At(settings, 4, kStageCurrent1) = s3;
                // A tenth of stage 3, never below 100: 500 gives 100.
                At(settings, 6, kStageCurrent1) = std::max<std::uint16_t>(s3 / 10, 100);
                limits.ranges[kFieldCurrent1][5] = {100, s3};
                At(settings, 4, kStageCurrent2) = At(settings, 6, kStageCurrent1);
                // The end current is limited last, because its range reads stage 6's new current.
                LimitEndCurrent(settings, type_code, end_current);
            } else if (traction && n == 6) {
                At(settings, 4, kStageCurrent2) = At(settings, 6, kStageCurrent1);
                LimitEndCurrent(settings, type_code, end_current);
            } else if (lithium && n == 3) {
                const std::uint16_t s3 = At(settings, 3, kStageCurrent1);
                At(settings, 4, kStageCurrent1) = s3;
                limits.ranges[kFieldCurrent1][4] = {100, s3};
                std::uint16_t& s5 = At(settings, 5, kStageCurrent1);
                // Stage 5 may not exceed stage 3, stage 6 follows stage 5, and stage 7 is then
                // limited below stage 5.
                s5 = std::min(s5, s3);
                At(settings, 6, kStageCurrent1) = s5;
                LimitLithiumStage7(settings, limits);
                LimitEndCurrent(settings, type_code, end_current);
            } else if (lithium && n == 5) {
                At(settings, 6, kStageCurrent1) = At(settings, 5, kStageCurrent1);
                LimitLithiumStage7(settings, limits);
                LimitEndCurrent(settings, type_code, end_current);
            } else if (user_acid && n == 4) {
                // User acid's end current range is four's Current_1 minus 100, so only a stage 4
                // change re-limits it.
                LimitEndCurrent(settings, type_code, end_current);
            }
            break;
        case kFieldVoltage1:
            if (traction && n == 3) CopyField(settings, 3, kStageVoltage1, {4});
            if (lithium && n == 3) CopyField(settings, 3, kStageVoltage1, {4, 5, 6});
            break;
        case kFieldFTemp:
            if (traction && n == 3) CopyField(settings, 3, kStageFTemp, {4});
            break;
        case kFieldTimePulse:
            if (user_acid && n == 1) {
                const std::uint16_t pulse = At(settings, 1, kStageTimePulse);
                // The pause becomes three times the pulse, and its range becomes [pulse, 3 x
                // pulse]: pulse 30 gives pause 90 and range {30, 90}.
                const std::uint16_t pause = ClampU16(3 * std::int32_t{pulse});
                At(settings, 1, kStageTimePause) = pause;
                limits.ranges[kFieldTimePause][0] = {pulse, pause};
            } else if (user_acid && n == 9) {
                // Stage 9's pause simply follows its pulse.
                At(settings, 9, kStageTimePause) = At(settings, 9, kStageTimePulse);
            }
            break;
        case kFieldTimeStage:
            if (traction && n == 3) CopyField(settings, 3, kStageTimeStage, {4});
            // Lithium stage 3's time goes to stages 4..6; a stage 5 edit goes to stage 6 only.
            if (lithium && n == 3) CopyField(settings, 3, kStageTimeStage, {4, 5, 6});
            if (lithium && n == 5) CopyField(settings, 5, kStageTimeStage, {6});
            break;
        default:
            break;
    }
}

// Rejects an unknown voltage code, then an unknown type, returning the register at fault;
// otherwise forces every value into range and succeeds. Acid stages are rebuilt from presets and
// capacity, discarding edits. The other families have each stage field limited by the static user
// tables, not by the narrowed ranges ApplyCouplingRules produces.
ValidationResult ValidateSettings([[maybe_unused]] const ChargerCapabilityValues& capability,
                                  ChargerSettingsValues& settings) {
    ApplyHeader(settings);
    const std::uint16_t voltage_code = settings[kSetTypeBattVoltage];
    const std::uint16_t type_code = settings[kSetTypeBatt];
    if (!IsVoltageCode(voltage_code)) return {false, kSetTypeBattVoltage};
    const std::optional<BatteryFamily> family = FamilyOf(type_code);
    if (!family) return {false, kSetTypeBatt};
    const std::size_t v = BatteryVoltageIndex(voltage_code);
    const PresetTable& presets = *PresetsOf(type_code);

    std::uint16_t& capacity = settings[kSetCapacityBatt];
    if (*family == BatteryFamily::Acid) {
        // Acid capacity is limited to its type's range; every other family's capacity is reset to
        // its default.
        capacity = LimitTo(capacity, *CapacityRange(voltage_code, type_code), false);
    } else {
        capacity = CapacityDefault(*family);
    }

    for (std::size_t n = 1; n <= kChargerStageCount; ++n) {
        const StagePreset& preset = presets[n - 1];
        if (*family == BatteryFamily::Acid) {
            At(settings, n, kStageCurrent1) = AcidCurrent(preset, capacity, n, v);
            At(settings, n, kStageCurrent2) = 0;
            PresetTimesAndVoltages(settings, preset, n, v);
            continue;
        }
        const StageLimitTable& limits = UserLimits(*family, v);
        for (StageField field :
             {kFieldCurrent1, kFieldCurrent2, kFieldVoltage1, kFieldFTemp, kFieldTimeStage})
            LimitStageField(settings, limits, n, field);
        // Only user acid keeps edited pulse and pause times; traction and lithium take the
        // preset's.
        if (*family == BatteryFamily::UserAcid) {
            LimitStageField(settings, limits, n, kFieldTimePulse);
            LimitStageField(settings, limits, n, kFieldTimePause);
        } else {
            At(settings, n, kStageTimePulse) = preset.pulse;
            At(settings, n, kStageTimePause) = preset.pause;
        }
        At(settings, n, kStageVoltage2) = 0;
        At(settings, n, kStageDurationPass) = kDurationDefault;
    }

    // Stage currents are settled before the end current is limited, because its range reads them.
    DeriveTotals(settings);
    // Limited against the range computed from the settled stage currents, unlike
    // ApplyCouplingRules which keeps a caller's copy.
    settings[kSetChargeCurrentOff] =
        LimitTo(settings[kSetChargeCurrentOff], EndCurrentRange(settings, type_code), false);
    settings[kSetChargeVoltageRecom] =
        LimitTo(settings[kSetChargeVoltageRecom], kRestartVoltageRange[v], false);
    settings[kSetChargeVoltageRecomDuration] = kDurationDefault;
    // Temperatures are compared as signed values.
    settings[kSetChargeTempMin] = LimitTo(settings[kSetChargeTempMin], kChargeTempMinRange, true);
    settings[kSetChargeTempMax] = LimitTo(settings[kSetChargeTempMax], kChargeTempMaxRange, true);
    // Only an upper bound applies to the relay lock time.
    settings[kSetReleLockControlTime] =
        std::min<std::uint16_t>(settings[kSetReleLockControlTime], kReleLockControlTimeRange.max);
    settings[kSetManagementMode] =
        std::min<std::uint16_t>(settings[kSetManagementMode], kManagementModeLast);
    // Success names no register.
    return {true, std::nullopt};
}

}  // namespace veltrona
