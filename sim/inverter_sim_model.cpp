/*
 * Runs the UPS model: Step moves its state through time, and Publish turns that state into the
 * measured and status registers. Step advances the clock, judges mains loss with hysteresis and
 * derives the operating mode from the switched-on bit and the mains. It also records when switches
 * happen and walks the charge stages, carrying leftover time across stage ends. Publish reads that
 * state with the settings and hidden settings, computes voltages, currents, load and alarms,
 * counts newly raised logged alarms into the journal and writes 0x0700..0x072B. Publish also sets
 * battery_volts_, which StartCycle takes as the bulk starting voltage.
 */
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "sim/inverter_sim.h"
#include "sim/inverter_sim_registers.h"

namespace veltrona::sim {

using namespace inverter_detail;

namespace {

// The mains the UPS sees, switched on or not.
double MainsVolts(double t) {
    // Swings between about 227.3 and 232.7 V, inside the default 180..260 V thresholds. The mains
    // is therefore lost only when thresholds are written close to 230 V.
    return 230.0 + 2.0 * std::sin(t / 9.0) + 0.7 * std::sin(t / 2.3);
}

// Bulk rises 3.2 V per 10 minutes, about 0.00533 V/s. From the 25.9 V rest to the default 28.2 V
// absorption, that takes (28.2 - 25.9) / 0.00533 ≈ 431 s.
constexpr double kBulkVoltsPerSecond = 3.2 / 600;
// The battery voltage shown while it is neither charging nor on battery.
constexpr double kRestVolts = 25.9;
// How long after a switch the switching register shows its direction.
constexpr double kSwitchingSeconds = 1.0;

// Rounds to nearest before narrowing; for example, 229.996 V * 100 = 22999.6 goes out as 23000.
std::uint16_t U16(double v) {
    return static_cast<std::uint16_t>(std::lround(v));
}

// Signed registers travel as two's complement.
std::uint16_t S16(double v) {
    // For example, -2.5 A * 100 = -250 goes out as 0xFF06.
    return static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v)));
}

}  // namespace

// All three conditions are needed: on mains, a stage before the end of the cycle, and the
// charge-allowed bit in Control_Mode. When the UPS is off or on battery, the stage timer stops
// where it was.
bool InverterSim::Charging() const {
    return operating_ == kOnMains && stage_ < kCycleDone &&
           (Get(kSettingsFirst + kControlMode) & kChargeAllowed) != 0;
}

// Bulk lasts until the linear rise from bulk_from_ reaches the absorption voltage, or zero seconds
// if the battery already stands there. Absorption and equalization last their settings in tenths
// of an hour, 360 s each; the default 20 tenths gives 7200 s. Float never ends.
double InverterSim::StageLength() const {
    const auto hours = [&](std::uint16_t tenths) {
        return Get(static_cast<std::uint16_t>(kSettingsFirst + tenths)) * 360.0;
    };
    switch (stage_) {
        case kBulk:
            return std::max(0.0, (Get(kSettingsFirst + kAbsorptionVolts) / 100.0 - bulk_from_) /
                                     kBulkVoltsPerSecond);
        case kAbsorption:
            return hours(kAbsorptionTenths);
        case kEqualization:
            return hours(kEqualizationTenths);
        default:
            return std::numeric_limits<double>::infinity();
    }
}

// Status and alert hold only the new-cycle bit, which drops the previous cycle's end flags.
// bulk_from_ is the voltage last published, so a cycle started at rest or on battery begins lower
// and its bulk runs longer.
void InverterSim::StartCycle() {
    stage_ = kBulk;
    stage_seconds_ = 0;
    bulk_from_ = battery_volts_;
    manage_status_ = kNewCycle;
    manage_alert_ = kNewCycle;
}

// The ending stage's flag accumulates in the status but becomes the only alert bit. The loop then
// moves to the next stage whose Charge_Set bit is set; a stage with enabled_by 0 is never skipped.
// With the default Charge_Set 0x0003, absorption ends, equalization (bit 2) is skipped and float
// follows. With float's bit clear as well, stage_ reaches kCycleDone.
void InverterSim::EndStage() {
    manage_status_ |= kStages[stage_].end_flag;
    manage_alert_ = kStages[stage_].end_flag;
    stage_seconds_ = 0;
    const std::uint16_t set = Get(kSettingsFirst + kChargeSet);
    do {
        ++stage_;
    } while (stage_ < kCycleDone && kStages[stage_].enabled_by != 0 &&
             (set & kStages[stage_].enabled_by) == 0);
}

void InverterSim::Step(double t) {
    // A t earlier than the last one adds no time but becomes the new reference for the next step.
    double dt = std::max(0.0, t - last_seconds_);
    last_seconds_ = t;
    clock_ += dt;

    // The mains leaves at its thresholds and comes back only past the recovery levels.
    const double in_v = MainsVolts(t);
    const double uv = Get(kSettingsFirst + kUvThreshold) / 100.0;
    const double ov = Get(kSettingsFirst + kOvThreshold) / 100.0;
    // Once the mains is out, it returns only past the recovery level; with 180 V and 190 V, it
    // leaves below 180 V and returns above 190 V. max here, and min for the over-voltage side,
    // make the threshold itself the return level when the recovery setting lies on its other side.
    mains_low_ = in_v < (mains_low_ ? std::max(uv, Get(kSettingsFirst + kUvRecovery) / 100.0) : uv);
    mains_high_ =
        in_v > (mains_high_ ? std::min(ov, Get(kSettingsFirst + kOvRecovery) / 100.0) : ov);
    const bool on = (Get(kStatus) & kSwitchedOn) != 0;
    // When the status bit is clear the UPS is off, whatever the mains; when it is switched on with
    // the mains out, it runs on battery.
    const std::uint16_t operating = !on                           ? kOff
                                    : (mains_low_ || mains_high_) ? kOnBattery
                                                                  : kOnMains;
    // Only a change records a switch. switching_ keeps its direction, switched_at_ opens Publish's
    // one-second window, and leaving kOff opens the softstart window.
    if (operating != operating_) {
        switching_ = operating == kOff         ? kSwitchingOff
                     : operating == kOnBattery ? kToInverter
                                               : kToMains;
        switched_at_ = t;
        if (operating_ == kOff) switched_on_at_ = t;
        operating_ = operating;
    }
    // The count resets as soon as the UPS leaves battery, so the sag starts over with each outage.
    on_battery_seconds_ = operating_ == kOnBattery ? on_battery_seconds_ + dt : 0;
    // One long step can end several stages: each end spends the time left in its stage and carries
    // the rest on. Example: dt 500 s with 431 s of bulk left ends bulk and puts 69 s into
    // absorption. If a setting shortened a stage below its elapsed time, left is negative and the
    // stage ends without using time. The loop stops in float, whose length is infinite, or at
    // kCycleDone.
    while (Charging()) {
        const double left = StageLength() - stage_seconds_;
        if (dt < left) {
            stage_seconds_ += dt;
            break;
        }
        dt -= std::max(0.0, left);
        EndStage();
    }
}

// Everything here comes from the state Step left and from t; only battery_volts_, alarms_ and
// journal_ are written back besides the registers.
void InverterSim::Publish(double t) {
    const auto setting = [&](std::uint16_t offset) {
        return Get(static_cast<std::uint16_t>(kSettingsFirst + offset));
    };
    const auto hidden = [&](std::uint16_t offset) {
        return Get(static_cast<std::uint16_t>(kHiddenFirst + offset));
    };
    const std::uint16_t control = setting(kControlMode);
    const bool charging = Charging();
    const bool on_mains = operating_ == kOnMains;
    const bool on_battery = operating_ == kOnBattery;
    const bool on = operating_ != kOff;

    const double in_v = MainsVolts(t);
    const double in_hz = 50.0 + 0.05 * std::sin(t / 11.0);
    const double out_v = on_mains     ? in_v - 0.5
                         : on_battery ? setting(kInverterVolts) / 100.0 + 0.3 * std::sin(t / 5.0)
                                      : 0.0;
    const double out_hz = on_mains ? in_hz : on_battery ? setting(kInverterHz) / 100.0 : 0.0;
    const double load_va = on ? 650 + 150 * std::sin(t / 17.0) + 80 * std::sin(t / 5.3) : 0.0;
    const double out_a = on ? load_va / out_v : 0.0;

    // The battery: its stage's voltage and current while charging, a slow sag on battery.
    double battery_a = 0;
    double target_a = 0;
    double target_v = 0;
    if (charging) {
        const double cc = setting(kChargingCurrent) / 100.0;
        const double absorption_v = setting(kAbsorptionVolts) / 100.0;
        target_a = cc;
        target_v = absorption_v;
        switch (stage_) {
            case kBulk:
                // The voltage rises linearly from bulk_from_ and is capped at the absorption
                // voltage, while the current stays at the full charging current.
                battery_volts_ =
                    std::min(absorption_v, bulk_from_ + kBulkVoltsPerSecond * stage_seconds_);
                battery_a = cc;
                break;
            case kAbsorption: {
                const double end = setting(kAbsorptionEnd) / 100.0;
                const double tau = std::max(1.0, StageLength() / 4);
                battery_volts_ = absorption_v;
                // The current decays from the charging current toward the end current with a time
                // constant of a quarter of the stage, so by the stage's end it is within e^-4 ≈ 2%
                // of the end value. With the defaults, it goes from 10 A toward 2 A with tau 1800
                // s. The floor of 1 s avoids dividing by zero for a stage of zero length.
                battery_a = end + (cc - end) * std::exp(-stage_seconds_ / tau);
                break;
            }
            case kEqualization: {
                battery_volts_ = target_v = setting(kEqualizationVolts) / 100.0;
                target_a = setting(kEqualizationCurrent) / 100.0;
                const double end = setting(kEqualizationEnd) / 100.0;
                const double tau = std::max(1.0, StageLength() / 4);
                battery_a = end + (target_a - end) * std::exp(-stage_seconds_ / tau);
                break;
            }
            default:
                // In float, the voltage is held at the float setting and a small ripple current
                // flows around 0.3 A.
                battery_volts_ = target_v = setting(kFloatVolts) / 100.0;
                battery_a = 0.3 + 0.1 * std::sin(t / 8.0);
                break;
        }
    } else if (on_battery) {
        // Efficiencies are stored in hundredths of a percent and floored at 50% before becoming a
        // fraction; the default 9000 gives 0.9.
        const double efficiency = std::max(50.0, hidden(kInverterEfficiency) / 100.0) / 100.0;
        // The sag grows 1 V per two hours on battery and stops at 2 V after four hours.
        const double sag = std::min(2.0, on_battery_seconds_ / 7200.0);
        battery_volts_ = 25.6 - sag;
        battery_a = -load_va / efficiency / battery_volts_;
        // The negative discharge current pulls the voltage down. Example: 650 VA at 90% from 25.6
        // V draws about -28.2 A, lowering the voltage by about 0.34 V.
        battery_volts_ += 0.012 * battery_a;
    } else {
        battery_volts_ = kRestVolts;
    }
    const double battery_v = battery_volts_ + 0.02 * std::sin(t / 3.0);
    const double charger_efficiency = std::max(50.0, hidden(kChargerEfficiency) / 100.0) / 100.0;
    const double charge_ac_w = charging ? battery_v * battery_a / charger_efficiency : 0.0;
    const double in_a = on_mains ? (load_va + charge_ac_w) / in_v : 0.0;
    const double inverter_v = on ? setting(kInverterVolts) / 100.0 : 0.0;
    // On battery the inverter carries the output current; on mains it shows the charger's AC draw
    // as a negative current.
    const double inverter_a = on_battery ? out_a : on_mains ? -charge_ac_w / in_v : 0.0;
    // The floor of 1 avoids dividing by zero. With the default 3000 W, 650 VA is about 21.7%.
    const double load_percent = 100.0 * load_va / std::max<std::uint16_t>(1, hidden(kNominalWatts));

    const std::uint16_t word1 =
        (mains_high_ ? kAcInOverVolts : 0) | (mains_low_ ? kAcInUnderVolts : 0);
    // The modeled load stays within about 420..880 VA, below the default 3300 limit.
    const std::uint16_t word2 = load_va > hidden(kMaxLoadWatts) ? kMaxLoad : 0;
    // Word 2 goes in the high half, the same packing as the two log settings below.
    const std::uint32_t alarms = word1 | std::uint32_t{word2} << 16;
    const std::uint32_t logged = setting(kLogWord1) | std::uint32_t{setting(kLogWord2)} << 16;
    // A bit counts only if it is set now, was clear at the last Publish and is selected for
    // logging, so an alarm that stays on counts once. The default logs select all of word 1 and
    // the low byte of word 2, which includes kMaxLoad.
    journal_ += static_cast<std::size_t>(std::popcount(alarms & ~alarms_ & logged));
    alarms_ = alarms;

    std::uint16_t relays = kInputRemoteOn;
    if (on_mains) {
        if ((control & kTransferAllowed) != 0) relays |= kTransferRelay;
        if ((control & kNeutralThrough) != 0) relays |= kNeutralRelay;
    }
    if (on_battery) {
        relays |= kInverterRelay | kOutputOnBattery;
        if ((control & kGroundAllowed) != 0) relays |= kGroundRelay;
    }
    if (alarms != 0) relays |= kOutputAlarm;

    // Whole seconds; the fraction is cut off.
    Set32(kClock, static_cast<std::uint32_t>(clock_));
    Set(0x0700, U16(in_v * 100));
    Set(0x0701, S16(in_a * 100));
    Set(0x0702, U16(in_hz * 100));
    Set(0x0703, U16(in_v * in_a));
    Set(0x0704, U16(inverter_v * 100));
    Set(0x0705, S16(inverter_a * 100));
    Set(0x0706, on ? U16(out_hz * 100) : 0);
    // The power shows as a magnitude while the inverter current keeps its sign.
    Set(0x0707, U16(std::abs(inverter_v * inverter_a)));
    Set(0x0708, U16(out_v * 100));
    Set(0x0709, S16(out_a * 100));
    Set(0x070A, U16(out_hz * 100));
    Set(0x070B, U16(load_va));
    Set(0x070C, S16(350 + 2 * load_percent + 10 * std::sin(t / 40.0)));
    Set(0x070D, S16(260 + 5 * std::sin(t / 70.0)));
    Set(0x070E, U16(battery_v * 100));
    Set(0x070F, S16(battery_a * 100));
    Set(0x0710, U16(load_percent));
    // 0 when not charging; otherwise the stage's shown state, 1..4.
    const std::uint16_t charge_state = charging ? kStages[stage_].state : 0;
    Set(0x0711, charge_state);
    Set(0x0712, operating_);
    Set(0x0713, word1);
    Set(0x0714, word2);
    Set(0x0715, relays);
    Set(0x0716, U16(target_a * 100));
    Set(0x0717, U16(target_v * 100));
    Set(0x0718, on ? 3 : 0);
    Set(0x0719, 0);

    // Both compare against the moments Step recorded; their initial -1e9 keeps them false until a
    // first switch.
    const bool switching = t - switched_at_ < kSwitchingSeconds;
    const bool softstart = on && t - switched_on_at_ < setting(kSoftstartMs) / 1000.0;
    const bool buzzing = on_battery && setting(kBuzzerMode) == 1;
    Set(0x071A, charge_state);
    Set(0x071B, operating_);
    Set(0x071C, switching ? switching_ : 0);
    Set(0x071D, U16(battery_v * 100 + 5));
    Set(0x071E, U16(battery_v * 100 - 2));
    Set(0x071F, 0);
    Set(0x0720, 0);
    Set(0x0721, word1);
    Set(0x0722, word2);
    Set(0x0723, on_mains ? 0x000F : on_battery ? 0x0008 : 0);
    // The output-on-battery and alarm relay bits (4 and 5) shift down to bits 0 and 1; the other
    // bits are rebuilt one by one from the relay word.
    Set(0x0724, static_cast<std::uint16_t>(
                    (relays & (kOutputOnBattery | kOutputAlarm)) >> 4 | (on_mains ? 1u << 2 : 0) |
                    (on ? 1u << 4 : 0) | ((relays & kGroundRelay) != 0 ? 1u << 5 : 0) |
                    ((relays & kNeutralRelay) != 0 ? 1u << 6 : 0) |
                    ((relays & kTransferRelay) != 0 ? 1u << 7 : 0) | (buzzing ? 1u << 10 : 0)));
    // Of relay bits 6 and 7, only kInputRemoteOn (bit 6) is ever set in the relay word.
    Set(0x0725, static_cast<std::uint16_t>(kDipSwitches | (relays & 0x00C0)));
    Set(0x0726, manage_alert_);
    Set(0x0727, manage_status_);
    Set(0x0728, static_cast<std::uint16_t>((softstart ? kSoftstart : 0) | (on ? 0 : kInverterStop) |
                                           (!on && switching ? kSoftstop : 0)));
    // A set word 2 takes precedence over the battery and mains values; the register is 0 when the
    // UPS is off.
    Set(0x0729, !on ? 0 : word2 != 0 ? 2 : on_battery ? 4 : 1);
    Set(0x072A, S16(450 + 3 * load_percent + 10 * std::sin(t / 50.0)));
    Set(0x072B, U16(target_a * 100));
}

}  // namespace veltrona::sim
