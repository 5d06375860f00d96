/*
 * Simulates a battery charger behind its register map. The constructor loads presets, calibration
 * coefficients and a factory settings profile, then starts a charge run. Advance, master writes,
 * error injection and time-scale changes all call Step first, which moves the charge plan forward
 * by the scaled time since the last call. Publish then rewrites the live registers from the
 * current stage. Written decodes link changes for TakeLinkChange, applies calibration requests and
 * executes the command register. Run and Publish share the plan, stage, stage time and three
 * amp-second counters.
 */
#include "sim/charger_sim.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <utility>

#include "devices/charger/charge_profile.h"
#include "devices/charger/charger_blocks.h"
#include "sim/charger_sim_presets.h"
#include "sim/charger_sim_registers.h"

namespace veltrona::sim {

using namespace charger_detail;

namespace {

// One stage of a charge plan; a stage of 0 minutes lasts until the charge is switched off.
// Current and voltage move linearly from the first to the second value over the stage; the
// voltages are multiples of the battery's nominal voltage.
struct Stage {
    // Stage code published in 0x0618 while this stage runs.
    std::uint16_t number;
    // 0 makes StageSeconds infinite, so Run stays in the stage for every remaining step.
    std::uint16_t minutes;
    double amps_from;
    double amps_to;
    double volts_from;
    double volts_to;
};

// Every plan ends with a 0-minute stage, so Run never advances past the last stage, and only the
// time it is given ends its loop there.
constexpr Stage kAcidPlan[] = {
    {2, 5, 5, 25, 1.05, 1.10},      // soft start
    {3, 60, 25, 25, 1.10, 1.20},    // constant current
    {4, 60, 25, 2, 1.20, 1.20},     // absorption: the voltage held, the current falling
    {7, 0, 0.5, 0.5, 1.135, 1.135}  // float
};
constexpr Stage kTractionPlan[] = {
    {3, 90, 30, 30, 1.05, 1.18},
    {4, 60, 30, 5, 1.18, 1.18},
    {6, 30, 5, 5, 1.18, 1.24},  // final
    {7, 0, 1, 1, 1.11, 1.11},
};
constexpr Stage kLithiumPlan[] = {
    {3, 60, 30, 30, 1.08, 1.15},
    {4, 30, 30, 10, 1.15, 1.15},
    {5, 20, 10, 3, 1.15, 1.15},  // reduced current
    {7, 0, 0.2, 0.2, 1.12, 1.12},
};
// Indexed by PlanFor's result, which StartRun keeps in plan_.
constexpr std::span<const Stage> kPlans[] = {kAcidPlan, kTractionPlan, kLithiumPlan};

// Battery type codes of the traction and lithium families; every other code charges as acid.
constexpr std::uint16_t kTractionTypes[] = {4, 36};
constexpr std::uint16_t kLithiumTypes[] = {8, 40};
constexpr std::uint16_t kVoltageCodes[] = {120, 240, 360, 480};

// Multiple of the nominal voltage published while no run is going: at 24 V it gives 25.44 V.
constexpr double kRestingVolts = 1.06;
// Mains current published while idle; it becomes 12 in the register's hundredths.
constexpr double kIdleMainsAmps = 0.12;
// Output watts are divided by this and by the mains voltage to give mains amps.
constexpr double kEfficiency = 0.9;
// The session, total and user counters are kept in A*s and converted only when published.
constexpr double kSecondsPerAh = 3600;

template <std::size_t N>
bool Among(const std::uint16_t (&codes)[N], std::uint16_t code) {
    return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
}

// For example, type 36 gives 1 and 8 gives 2, while a type code of 1 falls back to plan 0.
std::size_t PlanFor(std::uint16_t type) {
    if (Among(kTractionTypes, type)) return 1;
    if (Among(kLithiumTypes, type)) return 2;
    return 0;
}

double StageSeconds(const Stage& s) {
    return s.minutes == 0 ? std::numeric_limits<double>::infinity() : s.minutes * 60.0;
}

// The soft start going 5 to 25 A over 300 s gives 5 + 20 * 60 / 300 = 9 A at 60 s. A 0-minute
// stage stays at its first value.
double Along(const Stage& s, double from, double to, double seconds) {
    return s.minutes == 0 ? from : from + (to - from) * seconds / StageSeconds(s);
}

// Clamps before rounding, so a negative value publishes as 0 and an oversized one as 65535.
std::uint16_t U16(double v) {
    return static_cast<std::uint16_t>(std::lround(std::clamp(v, 0.0, 65535.0)));
}
std::uint32_t U32(double v) {
    return static_cast<std::uint32_t>(std::llround(v));
}
// 3600 A*s (1 A*h) gives 1000, so the constructor's 1234.567 A*h total publishes as 1234567.
std::uint32_t MilliAh(double amp_seconds) {
    return U32(amp_seconds * 1000 / kSecondsPerAh);
}
// Rounds down to whole minutes and caps at the register's maximum.
std::uint16_t Minutes(double seconds) {
    return static_cast<std::uint16_t>(std::min(std::floor(seconds / 60), 65535.0));
}

// Starts from all-zero settings, so any register that no step below writes stays 0.
ChargerSettingsValues FactoryProfile() {
    ChargerSettingsValues settings{};
    for (const Preset& p : kProfileKept)
        settings[p.address - kSettingsFirst] = p.value;
    (void)ApplyPresets(settings, kProfileVoltage, kProfileType);  // fixed codes, both valid
    // Written after ApplyPresets, so the output registers end as listed whatever that call left in
    // them.
    for (const Preset& p : kProfileOutputs)
        settings[p.address - kSettingsFirst] = p.value;
    return settings;
}

// Overlap of the half-open ranges [start, start+count) and the three link registers: start 0x1FFF
// with count 2 touches them, while start 0x2003 does not.
bool TouchesLink(std::uint32_t start, std::uint32_t count) {
    return start < kLinkFirst + kLinkCount && start + count > kLinkFirst;
}

// Mains state of an output's criterion list: 1 below, 2 above, 3 within the normal band.
std::uint16_t MainsState(std::uint16_t centivolts) {
    // 19500 and 25300 are 195.00 V and 253.00 V; Publish's simulated mains of 228.5 to 231.5 V
    // always gives 3.
    if (centivolts < 19500) return 1;
    return centivolts > 25300 ? 2 : 3;
}

}  // namespace

// The order matters: StartRun reads the settings registers, so it must follow SetSettings, and
// Publish(0) fills the live block before any read.
ChargerSim::ChargerSim() : SimDevice(kChargerBlocks) {
    coefficients_.fill(kCoefficientStart);
    for (const Preset& p : kPresets)
        Set(p.address, p.value);
    for (std::size_t i = 0; i < coefficients_.size(); ++i)
        Set(static_cast<std::uint16_t>(kCoefficientFirst + i), coefficients_[i]);
    SetSettings(FactoryProfile());
    Set32(0x0003, 20240611);
    Set32(0x0005, 1200345);
    total_ = 1'234.567 * kSecondsPerAh;
    user_ = 45.678 * kSecondsPerAh;
    StartRun();
    Publish(0);
}

void ChargerSim::Advance(double t) {
    Step(t);
}

std::uint8_t ChargerSim::RefuseWrite(std::uint16_t start,
                                     std::span<const std::uint16_t> values) const {
    const auto link =
        LinkSetAfterWrite(kLinkFirst, start, values, [this](std::uint16_t at) { return Get(at); });
    // An empty result from LinkSetAfterWrite lets the write through. Otherwise the three link
    // registers, as the write would leave them, must decode, or the write is refused with
    // kIllegalValue.
    return !link || DecodeLinkSet((*link)[0], (*link)[1], (*link)[2]) ? 0 : kIllegalValue;
}

std::optional<LinkSettings> ChargerSim::TakeLinkChange() {
    // Clears the pending change, so each decoded link change is handed out once.
    return std::exchange(link_change_, std::nullopt);
}

void ChargerSim::SetLink(const LinkSettings& link) {
    Set(kLinkFirst, link.address);
    // A baud rate without a code leaves the baud register as it was.
    if (const auto code = BaudCode(link.baud)) Set(kLinkFirst + 1, *code);
    Set(kLinkFirst + 2, static_cast<std::uint16_t>(static_cast<unsigned>(link.parity) << 8 |
                                                   static_cast<unsigned>(link.stop_bits)));
}

void ChargerSim::Written(std::uint16_t start, std::uint16_t count, double t) {
    // Stepping first makes the time up to the write accrue under the state before it.
    Step(t);
    if (TouchesLink(start, count)) {
        link_change_ = DecodeLinkSet(Get(kLinkFirst), Get(kLinkFirst + 1), Get(kLinkFirst + 2));
    }
    // True when the write overlaps the calibration request or coefficient registers, 0x2908 to
    // 0x290D.
    if (start < kCoefficientEnd && start + count > kCalibrationRequest) {
        TakeCalibration();
    }
    // Only a write covering the command register runs a command, and writing the same code again
    // runs it again.
    if (kCommand < start || kCommand >= start + count) return;
    const std::uint16_t code = Get(kCommand);
    const std::uint16_t result = Execute(code, Get32(kCommandParameter));
    Set(kCommandAnswer, code);
    Set(kCommandResult, result);
    // Published again so the state and live registers show the command's effect at once.
    Publish(t);
}

// Without the store bit, each coefficient register is rewritten from coefficients_, so a plain
// write to them does not stick. The on bit of the request replaces that of the calibration state,
// and its other bits are kept.
void ChargerSim::TakeCalibration() {
    const std::uint16_t request = Get(kCalibrationRequest);
    for (std::size_t i = 0; i < coefficients_.size(); ++i) {
        const auto at = static_cast<std::uint16_t>(kCoefficientFirst + i);
        if ((request & kCalibrationStore) != 0) coefficients_[i] = Get(at);
        Set(at, coefficients_[i]);
    }
    Set(kCalibrationState, static_cast<std::uint16_t>((Get(kCalibrationState) & ~kCalibrationOn) |
                                                      (request & kCalibrationOn)));
}

void ChargerSim::SetTimeScale(double scale, double t) {
    // Elapsed time up to t runs at the old scale; only later time uses the new one.
    Step(t);
    scale_ = scale;
}

void ChargerSim::InjectError(const ChargerErrorCommand& error, double t) {
    Step(t);
    // kClear zeroes every error register; any other kind sets only the registers of that kind, and
    // a code of 0 clears them.
    for (const ErrorRegister& e : kErrors) {
        if (error.kind == ChargerErrorKind::kClear) {
            Set(e.address, 0);
        } else if (error.kind == e.kind) {
            Set(e.address, error.code);
        }
    }
    // The small error does not halt, so it leaves a run going.
    if (Halted()) charging_ = false;
    Publish(t);
}

void ChargerSim::Step(double t) {
    // A clock that went back (a restarted bus) only sets the new origin.
    Run(std::max(0.0, t - last_seconds_) * scale_);
    last_seconds_ = t;
    Publish(t);
}

// Example from the start of the acid soft start with 60 s left: currents 5 and 9 A average to 7,
// adding 420 A*s to each counter.
void ChargerSim::Run(double left) {
    const std::span<const Stage> plan = kPlans[plan_];
    while (charging_ && left > 0) {
        const Stage& s = plan[stage_];
        const double remaining = StageSeconds(s) - stage_seconds_;
        // h equals remaining only when the stage ends within this step, which is what moves to the
        // next stage below.
        const double h = std::min(left, remaining);
        // The current is linear within a stage: its mean over the step is exact.
        const double amps = (Along(s, s.amps_from, s.amps_to, stage_seconds_) +
                             Along(s, s.amps_from, s.amps_to, stage_seconds_ + h)) /
                            2;
        session_ += amps * h;
        total_ += amps * h;
        user_ += amps * h;
        stage_seconds_ += h;
        run_seconds_ += h;
        left -= h;
        // stage_ never passes the last index, which Publish relies on when it looks up the stage,
        // even while stopped.
        if (h == remaining && stage_ + 1 < plan.size()) {
            ++stage_;
            stage_seconds_ = 0;
        }
    }
}

void ChargerSim::StartRun() {
    // A voltage code outside the list keeps the previously found voltage; the type is copied
    // whatever it is, and unknown types charge by the acid plan.
    if (Among(kVoltageCodes, Get(kSettingsVoltage))) Set(kFoundVoltage, Get(kSettingsVoltage));
    Set(kFoundType, Get(kSettingsType));
    plan_ = PlanFor(Get(kFoundType));
    stage_ = 0;
    stage_seconds_ = 0;
    run_seconds_ = 0;
    // Only the session counter restarts; total and user carry over between runs.
    session_ = 0;
    charging_ = true;
}

void ChargerSim::SetSettings(const ChargerSettingsValues& settings) {
    for (std::size_t i = 0; i < settings.size(); ++i)
        Set(static_cast<std::uint16_t>(kSettingsFirst + i), settings[i]);
}

bool ChargerSim::Halted() const {
    return std::any_of(std::begin(kErrors), std::end(kErrors),
                       [&](const ErrorRegister& e) { return e.halts && Get(e.address) != 0; });
}

std::uint16_t ChargerSim::Execute(std::uint16_t code, std::uint32_t parameter) {
    switch (code) {
        case 0:
            return kNone;
        case 1:
            if (Halted()) return kFailed;
            // A start while charging leaves the run as it is and still answers done.
            if (!charging_) StartRun();
            return kDone;
        case 2:
            charging_ = false;
            return kDone;
        case 3:
            total_ = 0;
            return kDone;
        case 4:
            user_ = 0;
            return kDone;
        case 5:
            // Clearing is refused while charging and for any parameter other than 0x2000.
            if (parameter != kClearErrorsParameter || charging_) return kFailed;
            for (const ErrorRegister& e : kErrors)
                Set(e.address, 0);
            return kDone;
        case 16:
            // Only the settings registers change; the running plan keeps going until the next
            // StartRun reads them.
            SetSettings(FactoryProfile());
            return kDone;
        default:
            return kUnsupported;
    }
}

void ChargerSim::Publish(double t) {
    const Stage& s = kPlans[plan_][stage_];
    // 240 gives 24.0 V.
    const double nominal = Get(kFoundVoltage) / 10.0;
    // Value at the current stage time, not the step mean that Run accrues.
    const double amps = charging_ ? Along(s, s.amps_from, s.amps_to, stage_seconds_) : 0.0;
    const double volts =
        nominal * (charging_ ? Along(s, s.volts_from, s.volts_to, stage_seconds_) : kRestingVolts);
    const double watts = volts * amps;

    // Standby is shown only when stopped with no halting error; active errors add their state bits
    // on top.
    std::uint16_t state = kConnected | kAvailable;
    if (charging_) {
        state |= kCharging;
    } else if (!Halted()) {
        state |= kStandby;
    }
    for (const ErrorRegister& e : kErrors) {
        if (Get(e.address) != 0) state |= e.state_bits;
    }

    Set32(0x0008, DeviceClockNow());
    Set(0x0600, state);
    Set(kMains, U16(23000 + 150 * std::sin(t / 7.0)));
    const double mains_volts = Get(kMains) / 100.0;
    // Acid soft start at 24 V: 126 W / (230 V * 0.9) is about 0.61 A, published as 61.
    Set(0x0614, U16(100 * (charging_ ? watts / (mains_volts * kEfficiency) : kIdleMainsAmps)));
    Set(0x0616, charging_ ? 1 : 0);
    Set(0x0618, charging_ ? s.number : 0);
    Set32(0x0628, U32(amps * 100));
    Set32(0x062A, charging_ ? U32(amps * 100 + 3) : 0);
    Set32(0x062E, U32(volts * 1000));
    Set32(0x0632, U32(watts * 1000));
    Set(0x0634, U16(250 + 10 * std::sin(t / 60.0)));
    Set(0x0635, U16(350 + 20 * std::sin(t / 45.0)));
    Set(0x0636, U16(330 + 15 * std::sin(t / 50.0)));
    Set(0x0638, charging_ ? Minutes(stage_seconds_) : 0);
    Set(0x0639, charging_ ? Minutes(run_seconds_) : 0);
    Set32(0x063A, MilliAh(session_));
    Set32(0x063C, MilliAh(total_));
    Set32(0x063E, MilliAh(user_));

    // Outputs by their control case: 1 to 3 follow an input, 4 the mains state, 5 a battery
    // voltage and 6 a charge time reached; logic 0 inverts.
    std::uint16_t io = kInputs;
    for (std::size_t i = 0; i < std::size(kOutputSettings); ++i) {
        const std::uint16_t control = Get(kOutputSettings[i]);
        const std::uint16_t criterion = Get(static_cast<std::uint16_t>(kOutputSettings[i] + 2));
        bool on = false;
        switch (control) {
            case 1:
            case 2:
            case 3:
                // kInputs has only bit 0 set, so control 1 is on while controls 2 and 3 are off.
                on = (kInputs & (1u << (control - 1))) != 0;
                break;
            case 4:
                on = MainsState(Get(kMains)) == criterion;
                break;
            case 5:
                on = volts * 100 >= criterion;
                break;
            case 6:
                on = charging_ && run_seconds_ >= criterion * 60.0;
                break;
            default:
                // An unknown control leaves the output bit clear whatever its logic.
                continue;
        }
        const bool direct = Get(static_cast<std::uint16_t>(kOutputSettings[i] + 1)) == 1;
        // Any logic value other than 1 inverts. With the factory profile (control 1, logic 1),
        // output 1 is on and io becomes 0x0141.
        if (on == direct) io |= kOutputBits[i];
    }
    Set(0x0615, io);
}

}  // namespace veltrona::sim
