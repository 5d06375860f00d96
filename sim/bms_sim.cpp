/*
 * Simulates a battery management unit's register map. Preset values are loaded once; then each
 * Advance(t) drives a swinging current through a charge counter, derives cell voltages,
 * temperatures and balancing, and runs the six protections with delay and hysteresis. It writes
 * the live readings, status words and switch outputs back into the registers. Value and Put hide
 * the register widths, so each step reads settings, thresholds and the last shown flags through
 * the same map it writes. Trips and a fixed history go to an alarm journal that stops growing once
 * full.
 */
#include "sim/bms_sim.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "devices/bms/bms_flags.h"
#include "devices/bms/bms_map.h"
#include "sim/bms_sim_presets.h"

namespace veltrona::sim {

using namespace bms_detail;

namespace {

// This order indexes both measured and cells in Advance; the measures below kCharge are per-cell
// ones that name a cell in the journal.
enum Measure : std::uint8_t { kCellHigh, kCellLow, kTempHigh, kTempLow, kCharge, kDischarge };

// Flags as the lamps read them.
constexpr std::uint8_t SafetyBit(std::string_view name) {
    // Looks the flag's bit position up by name in its table, at compile time where it builds a
    // constant.
    return BmsFlagBit(kBmsSafetyFlags, name);
}
constexpr std::uint32_t Safety(std::string_view name) {
    return 1u << SafetyBit(name);
}
constexpr std::uint16_t Battery(std::string_view name) {
    return static_cast<std::uint16_t>(1u << BmsFlagBit(kBmsBatteryStatusFlags, name));
}
constexpr std::uint16_t Charge(std::string_view name) {
    return static_cast<std::uint16_t>(1u << BmsFlagBit(kBmsChargeStatusFlags, name));
}
constexpr std::uint16_t Output(std::string_view name) {
    // Output flags sit above kBmsOutputShift in their word, so their bit is offset by it.
    return static_cast<std::uint16_t>(1u << (kBmsOutputShift + BmsFlagBit(kBmsOutputFlags, name)));
}

struct Protection {
    std::uint8_t bit;  // of SafetyStatus
    Measure measure;
    // These are addresses of the registers holding each level and delay, not the levels. Advance
    // reads them every step, so writing those registers changes the protection at once.
    std::uint16_t threshold, recovery, delay;
};

// The levels trip above their threshold, the under-voltage and under-temperature ones below.
constexpr Protection kProtections[] = {
    {SafetyBit("COV"), kCellHigh, 0x7000, 0x7001, 0x7002},
    {SafetyBit("CUV"), kCellLow, 0x7003, 0x7004, 0x7005},
    {SafetyBit("COT"), kTempHigh, 0x700C, 0x700D, 0x700E},
    {SafetyBit("CUT"), kTempLow, 0x700F, 0x7010, 0x7011},
    {SafetyBit("OCC"), kCharge, 0x701F, 0x7021, 0x7022},
    {SafetyBit("OCD"), kDischarge, 0x7025, 0x7027, 0x7028},
};

// trips_ holds one Trip per entry of kProtections, indexed alike.
static_assert(std::size(kProtections) == BmsSim::kProtectionCount);

constexpr bool TripsBelow(Measure m) {
    return m == kCellLow || m == kTempLow;
}

// Alarm types of a cell rather than of the whole pack: the eight cell flags, bits 0 to 7.
constexpr bool CellAlarm(std::uint16_t type) {
    // A journal type is a safety bit plus one, so bits 0 to 7 give types 1 to 8.
    return type >= 1 && type <= 8;
}

// Flags whose protection opens the charge switch, and the discharge switch.
constexpr std::uint32_t kStopsCharge =
    Safety("COV") | Safety("COT") | Safety("CUT") | Safety("OCC");
constexpr std::uint32_t kStopsDischarge = Safety("CUV") | Safety("COT") | Safety("OCD");
// Flags that raise BatteryStatus alarms.
constexpr std::uint32_t kEndsDischarge = Safety("CUV");
constexpr std::uint32_t kOverheats = Safety("COT");
constexpr std::uint32_t kEndsCharge = Safety("COV") | Safety("OCC");

constexpr std::uint16_t kDischarging = Battery("DISCHARGING");
constexpr std::uint16_t kCapacityAlarm = Battery("REMAINING CAPACITY ALARM");
constexpr std::uint16_t kTerminateDischarge = Battery("TERMINATE DISCHARGE ALARM");
constexpr std::uint16_t kOverTemp = Battery("OVER TEMP ALARM");
constexpr std::uint16_t kTerminateCharge = Battery("TERMINATE CHARGE ALARM");
constexpr std::uint16_t kChargeCapacityAlarm = Charge("RCA");
constexpr std::uint16_t kChargeMaxAlarm = Charge("MCA");
constexpr std::uint16_t kBalancing = Charge("BAL");
constexpr std::uint16_t kChargeSwitch = Output("DOUT1");
constexpr std::uint16_t kDischargeSwitch = Output("DOUT2");
constexpr std::uint16_t kNoEnd = 0xFFFF;  // a time to empty or full that never comes

constexpr std::uint16_t kCellVoltageBase = 0x0032;
constexpr std::uint16_t kCellTempBase = 0x00FA;
constexpr std::uint16_t kCellStatusBase = 0x01C2;
constexpr std::uint16_t kJournalBase = 0x7400;
// Milliohms times amps gives millivolts, so the current adds 1.5 mV per amp to each cell; at 2 A
// that is 3 mV.
constexpr double kMilliohmsPerCell = 1.5;

// Minutes the amps take to move the A*h, or kNoEnd when they do not move it that way.
std::int64_t Minutes(double amp_hours, double amps) {
    // A zero, reverse or tiny current gives no end.
    if (amps <= 0.01) return kNoEnd;
    // Example: 49 A*h at 2 A gives llround(49 / 2 * 60) = 1470 minutes. The cap at kNoEnd - 1
    // keeps a real answer from reading as kNoEnd.
    return std::min<std::int64_t>(kNoEnd - 1, std::llround(amp_hours / amps * 60));
}

}  // namespace

BmsSim::BmsSim() : SimDevice(kBmsBlocks) {
    // Presets go first because the history and the first Advance read thresholds, limits and the
    // journal mask from them.
    for (const Preset& p : kPresets)
        Put(p.address, p.value);
    start_clock_ = DeviceClockNow();
    // charge_ counts ampere-seconds: 0.55 × 98 × 3600 = 194040, which is 53.9 A*h.
    charge_ = 0.55 * 98.0 * 3600;
    // The history is written before any trip can be, so it fills the first journal slots.
    WriteHistory(start_clock_);
    // Fills the live registers at once, at zero elapsed time.
    Advance(0);
}

std::int64_t BmsSim::Value(std::uint16_t address) const {
    const RegisterDescriptor* d = BmsDescriptorAt(address);
    const auto lower = static_cast<std::uint16_t>(address - 1);
    // An address without a descriptor reads as a plain unsigned 16-bit register.
    switch (d != nullptr ? d->display : 1) {
        case 2:
            return static_cast<std::int16_t>(Get(address));
        case 3:
            // A 32-bit value is named by its second word and stored from the word before it, so
            // widths 3 and 4 read the pair starting at address - 1.
            return Get32(lower);
        case 4:
            return static_cast<std::int32_t>(Get32(lower));
        default:
            return Get(address);
    }
}

void BmsSim::Put(std::uint16_t address, std::int64_t value) {
    const RegisterDescriptor* d = BmsDescriptorAt(address);
    // Mirrors Value: widths 3 and 4 write both words from address - 1. Anything else keeps only
    // the low 16 bits, so -5 is stored as 0xFFFB.
    if (d != nullptr && (d->display == 3 || d->display == 4)) {
        Set32(static_cast<std::uint16_t>(address - 1), static_cast<std::uint32_t>(value));
    } else {
        Set(address, static_cast<std::uint16_t>(value));
    }
}

void BmsSim::Record(std::uint32_t time, std::uint16_t type, std::uint16_t cell) {
    // Once kBmsJournalRecords are kept, later records are dropped.
    if (records_ >= kBmsJournalRecords) return;
    // Record n starts kBmsRecordRegisters × n registers past kJournalBase. The time takes two
    // words, followed by the type and then the cell.
    const auto at = static_cast<std::uint16_t>(kJournalBase + kBmsRecordRegisters * records_++);
    Set32(at, time);
    Set(static_cast<std::uint16_t>(at + 2), type);
    Set(static_cast<std::uint16_t>(at + 3), cell);
}

// Older alarms, oldest first, one to nine hours apart, the last before now.
void BmsSim::WriteHistory(std::uint32_t now) {
    // A fixed seed: every run of the stand-in has the same history.
    std::minstd_rand random(1);
    const auto next = [&random](std::uint32_t range) {
        return static_cast<std::uint32_t>(random() % range);
    };
    // The history starts kHistoryRecords × 9 hours back and adds less than 9 hours each time,
    // which keeps the last record before now.
    std::uint32_t time = now - kHistoryRecords * 9 * 3600;
    for (std::size_t k = 0; k < kHistoryRecords; ++k) {
        // Each gap is 1 hour plus up to 8 hours less one second.
        time += 3600 + next(8 * 3600);
        // Types run from 1 to 20. Only cell types get a cell, numbered from 1.
        const auto type = static_cast<std::uint16_t>(1 + next(20));
        Record(time, type, CellAlarm(type) ? static_cast<std::uint16_t>(1 + next(kCells)) : 0);
    }
}

void BmsSim::Advance(double t) {
    // A time earlier than the last step counts as no time, so the charge and the average never run
    // backwards.
    const double dt = std::max(0.0, t - last_seconds_);
    last_seconds_ = t;
    // The device clock moves with t from the moment of construction, truncated to whole seconds.
    const auto clock = static_cast<std::uint32_t>(start_clock_ + t);

    // The switches follow the flags as last shown, a pinned flag too: a trip opens them on
    // the step after it.
    const auto shown = static_cast<std::uint32_t>(Value(0x0027));
    const bool charge_on = (shown & kStopsCharge) == 0;
    const bool discharge_on = (shown & kStopsDischarge) == 0;
    // Positive amps charge. The two sines keep the current within ±3.3 A.
    double amps = 2.5 * std::sin(t / 40.0) + 0.8 * std::sin(t / 7.3);
    // A tripped flag blocks its direction: amps is clipped to discharge only or to charge only.
    if (!charge_on) amps = std::min(amps, 0.0);
    if (!discharge_on) amps = std::max(amps, 0.0);
    // The register holds mA*h, so /1000 gives A*h. The charge stays between empty and this full
    // capacity, counted in ampere-seconds.
    const double full_ah = Value(0x001D) / 1000.0;
    charge_ = std::clamp(charge_ + amps * dt, 0.0, full_ah * 3600);
    // This is an exponential average with a 60 s time constant; a step of 60 s or more sets it
    // straight to the present amps.
    average_amps_ += (amps - average_amps_) * std::min(1.0, dt / 60.0);
    const double amp_hours = charge_ / 3600;
    const double soc = amp_hours / full_ah;

    // Cells: the plateau near 3.2 V, each cell's own offset, the current through 1.5 mOhm.
    const double balance_diff = static_cast<double>(Value(0x6C16));
    std::int64_t sum = 0;
    std::int64_t high = 0;
    std::int64_t low = 0xFFFF;
    std::uint16_t highest = 0;
    std::uint16_t lowest = 0;
    for (std::uint16_t i = 0; i < kCells; ++i) {
        // The offset spreads the cells over -12 to +12 mV in 3 mV steps, plus a ±2 mV wobble; cell
        // 1 gets 3 × (7 - 4) = +9 mV.
        const double offset = 3.0 * ((i * 7) % 9 - 4.0) + 2.0 * std::sin(t / 10.0 + i);
        const std::int64_t mv =
            std::llround(3200 + 150 * (soc - 0.5) + offset + kMilliohmsPerCell * amps);
        Put(static_cast<std::uint16_t>(kCellVoltageBase + i), mv);
        sum += mv;
        // Strict comparisons keep the first of equal cells as the highest or the lowest.
        if (mv > high) {
            high = mv;
            highest = i;
        }
        if (mv < low) {
            low = mv;
            lowest = i;
        }
    }
    bool balancing = false;
    for (std::uint16_t i = 0; i < kCells; ++i) {
        // A cell balances only while charging, and only when it is more than the balance
        // difference above the lowest cell. Its voltage is read back, rounded, from the register
        // just written.
        const bool cell_balancing =
            amps > 0 &&
            Value(static_cast<std::uint16_t>(kCellVoltageBase + i)) > low + balance_diff;
        Put(static_cast<std::uint16_t>(kCellStatusBase + i), cell_balancing ? 1 : 0);
        balancing = balancing || cell_balancing;
    }
    std::int64_t hot = -100;
    std::int64_t cold = 100;
    std::int64_t temp_sum = 0;
    std::uint16_t hottest = 0;
    std::uint16_t coolest = 0;
    for (std::uint16_t i = 0; i < kCells; ++i) {
        // Temperature rises with the square of the current: 3 A adds 0.18.
        const std::int64_t c = std::llround(
            24 + 0.8 * (i % 4) + 1.2 * std::sin(t / 90.0 + i / 3.0) + 0.02 * amps * amps);
        Put(static_cast<std::uint16_t>(kCellTempBase + i), c);
        temp_sum += c;
        if (c > hot) {
            hot = c;
            hottest = i;
        }
        if (c < cold) {
            cold = c;
            coolest = i;
        }
    }

    // Protections: passed for their delay they trip, past their recovery they clear.
    const std::int64_t milliamps = std::llround(amps * 1000);
    // Discharge is measured as minus milliamps, so both current protections trip above a positive
    // threshold.
    const std::int64_t measured[] = {high, low, hot, cold, milliamps, -milliamps};
    // The current protections name no cell.
    const std::uint16_t cells[] = {highest, lowest, hottest, coolest, 0, 0};
    // A flag is written to the journal when it trips only if it is set in this register's mask.
    const auto logged = static_cast<std::uint32_t>(Value(0x6805));
    std::uint32_t alert = 0;
    std::uint32_t safety = 0;
    for (std::size_t p = 0; p < std::size(kProtections); ++p) {
        const Protection& protection = kProtections[p];
        const std::int64_t v = measured[protection.measure];
        const bool below = TripsBelow(protection.measure);
        const std::int64_t threshold = Value(protection.threshold);
        const std::int64_t recovery = Value(protection.recovery);
        // Between the threshold and the recovery level neither test holds, so a trip keeps its
        // state.
        const bool passed = below ? v < threshold : v > threshold;
        const bool recovered = below ? v > recovery : v < recovery;
        Trip& trip = trips_[p];
        const std::uint32_t flag = 1u << protection.bit;
        // The alert word shows a passed level at once; the safety word shows it only after the
        // delay.
        if (passed) alert |= flag;
        // passed_at keeps the time the level was first passed and goes back to -1 as soon as the
        // level is no longer passed.
        trip.passed_at = passed ? (trip.passed_at < 0 ? t : trip.passed_at) : -1;
        if (trip.tripped && recovered) {
            trip.tripped = false;
        } else if (!trip.tripped && passed && t - trip.passed_at >= Value(protection.delay)) {
            trip.tripped = true;
            if ((logged & flag) != 0) {
                const auto cell = static_cast<std::uint16_t>(
                    protection.measure < kCharge ? cells[protection.measure] + 1 : 0);
                Record(clock, static_cast<std::uint16_t>(protection.bit + 1), cell);
            }
        }
        if (trip.tripped) safety |= flag;
    }

    const auto percent = std::llround(soc * 100);
    // Percent and the alarm level are compared as whole numbers, after rounding.
    const bool capacity_alarm = percent < Value(0x6C29);
    Put(0x0009, sum);
    Put(0x000B, milliamps);
    Put(0x000D, 3);
    Put(0x000F, std::llround(average_amps_ * 1000));
    // Integer division drops the fractions of the average cell voltage and temperature.
    Put(0x0010, sum / kCells);
    Put(0x0011, high);
    Put(0x0012, low);
    Put(0x0013, temp_sum / kCells);
    Put(0x0014, hot);
    Put(0x0015, cold);
    Put(0x0016, std::llround(235 + 5 * std::sin(t / 120.0)));
    Put(0x0017, percent);
    Put(0x0018, std::llround(amp_hours / (Value(0x0001) / 1000.0) * 100));
    Put(0x001B, std::llround(amp_hours * 1000));
    // Time to empty uses the present current and time to full the averaged one; each reads kNoEnd
    // while the current flows the other way.
    Put(0x001E, Minutes(amp_hours, -amps));
    Put(0x001F, Minutes(amp_hours, -average_amps_));
    Put(0x0020, Minutes(full_ah - amp_hours, average_amps_));
    Put(0x0021, Value(0x6803));
    // Discharging follows the sign of the present current, not of the average.
    Put(0x0022, (milliamps < 0 ? kDischarging : 0) | (capacity_alarm ? kCapacityAlarm : 0) |
                    ((safety & kEndsDischarge) != 0 ? kTerminateDischarge : 0) |
                    ((safety & kOverheats) != 0 ? kOverTemp : 0) |
                    ((safety & kEndsCharge) != 0 ? kTerminateCharge : 0));
    Put(0x0025, alert);
    Put(0x0027, safety);
    Put(0x0029, (capacity_alarm ? kChargeCapacityAlarm : 0) |
                    (percent > Value(0x6C2A) ? kChargeMaxAlarm : 0) | (balancing ? kBalancing : 0));
    // The switch outputs show the states used for this step's current, which came from the flags
    // shown before it. A new trip opens them on the next call.
    Put(0x002A, (charge_on ? kChargeSwitch : 0) | (discharge_on ? kDischargeSwitch : 0));
    // This register reads zero while the charge switch is open.
    Put(0x002B, charge_on ? Value(0x6C13) / 100 : 0);
    Put(0x002C, Value(0x6C10) * kCells / 100);
    Put(0x0031, clock);
}

}  // namespace veltrona::sim
