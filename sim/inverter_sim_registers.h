/*
 * Names the register addresses, setting offsets and bits that InverterSim's commands and model
 * read and write, and holds the stage table that drives EndStage. Setting offsets are added to
 * 0x3600, and the same offset indexes the bound blocks at 0x3700 and 0x3800. The last four offsets
 * count from 0x3637, where the hidden settings begin right after the 55 settings. Each bit
 * constant belongs to one word: kDipSwitches and kTransferRelay both equal bit 0, but in different
 * registers.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "sim/inverter_sim.h"

// The inverter stand-in's named registers, their bits and the charge stages it shows.
namespace veltrona::sim::inverter_detail {

// Execute codes 11 and 12 set and clear kSwitchedOn in this word; Step reads it to decide whether
// the UPS is off.
inline constexpr std::uint16_t kStatus = 0x0007;
inline constexpr std::uint16_t kClock = 0x0008;
// Writing this register runs the command; the parameter that goes with it is read from here as a
// 32-bit pair.
inline constexpr std::uint16_t kCommand = 0x000A;
inline constexpr std::uint16_t kParameter = 0x000B;
inline constexpr std::uint16_t kSwitchedOn = 0x0008;
inline constexpr std::uint16_t kSettingsFirst = 0x3600;
inline constexpr std::uint16_t kSettingsMin = 0x3700;
inline constexpr std::uint16_t kSettingsMax = 0x3800;
inline constexpr std::uint16_t kHiddenFirst = 0x3637;
// One past the last setting, 0x3637, which equals kHiddenFirst.
inline constexpr std::uint16_t kSettingsEnd = kSettingsFirst + InverterSim::kSettingsCount;
inline constexpr std::uint16_t kLinkFirst = 0x2000;
inline constexpr std::uint16_t kLinkLast = 0x2002;

// Settings the model reads, by offset from 0x3600 or 0x3637.
inline constexpr std::uint16_t kControlMode = 0x00;
inline constexpr std::uint16_t kLogWord1 = 0x04;
inline constexpr std::uint16_t kLogWord2 = 0x05;
inline constexpr std::uint16_t kInverterVolts = 0x07;
inline constexpr std::uint16_t kInverterHz = 0x08;
inline constexpr std::uint16_t kSoftstartMs = 0x0C;
inline constexpr std::uint16_t kUvThreshold = 0x0E;
inline constexpr std::uint16_t kUvRecovery = 0x0F;
inline constexpr std::uint16_t kOvThreshold = 0x10;
inline constexpr std::uint16_t kOvRecovery = 0x11;
inline constexpr std::uint16_t kChargingCurrent = 0x17;
inline constexpr std::uint16_t kChargeSet = 0x1A;
inline constexpr std::uint16_t kFloatVolts = 0x1B;
inline constexpr std::uint16_t kAbsorptionVolts = 0x1C;
inline constexpr std::uint16_t kAbsorptionEnd = 0x1D;
inline constexpr std::uint16_t kAbsorptionTenths = 0x1E;
inline constexpr std::uint16_t kEqualizationVolts = 0x1F;
inline constexpr std::uint16_t kEqualizationCurrent = 0x20;
inline constexpr std::uint16_t kEqualizationEnd = 0x21;
inline constexpr std::uint16_t kEqualizationTenths = 0x22;
inline constexpr std::uint16_t kBuzzerMode = 0x36;
// These are computed from absolute addresses so they index the hidden block directly; for example,
// 0x364A - 0x3637 = 0x13.
inline constexpr std::uint16_t kNominalWatts = 0x364A - kHiddenFirst;
inline constexpr std::uint16_t kMaxLoadWatts = 0x364B - kHiddenFirst;
inline constexpr std::uint16_t kChargerEfficiency = 0x3652 - kHiddenFirst;
inline constexpr std::uint16_t kInverterEfficiency = 0x3653 - kHiddenFirst;

// Control_Mode bits.
inline constexpr std::uint16_t kChargeAllowed = 1u << 0;
inline constexpr std::uint16_t kTransferAllowed = 1u << 2;
inline constexpr std::uint16_t kGroundAllowed = 1u << 3;
inline constexpr std::uint16_t kNeutralThrough = 1u << 4;

// Relay word bits; the inner Dout and Din words show the same relays and inputs.
inline constexpr std::uint16_t kTransferRelay = 1u << 0;
inline constexpr std::uint16_t kNeutralRelay = 1u << 1;
inline constexpr std::uint16_t kGroundRelay = 1u << 2;
inline constexpr std::uint16_t kInverterRelay = 1u << 3;
inline constexpr std::uint16_t kOutputOnBattery = 1u << 4;
inline constexpr std::uint16_t kOutputAlarm = 1u << 5;
inline constexpr std::uint16_t kInputRemoteOn = 1u << 6;
inline constexpr std::uint16_t kDipSwitches = 0x0001;

// Safety word bits.
inline constexpr std::uint16_t kAcInOverVolts = 1u << 0;
inline constexpr std::uint16_t kAcInUnderVolts = 1u << 1;
inline constexpr std::uint16_t kMaxLoad = 1u << 5;

// Charge_Manage bits.
inline constexpr std::uint16_t kNewCycle = 1u << 0;
inline constexpr std::uint16_t kBulkVoltageEnd = 1u << 1;
inline constexpr std::uint16_t kAbsorptionDuration = 1u << 3;
inline constexpr std::uint16_t kEqualizationDuration = 1u << 5;

// Working_Flags bits.
inline constexpr std::uint16_t kSoftstart = 1u << 0;
inline constexpr std::uint16_t kInverterStop = 1u << 1;
inline constexpr std::uint16_t kSoftstop = 1u << 2;

// Published as the operating register; Step compares against it to detect a switch.
enum Operating : std::uint16_t { kOff = 0, kOnMains = 1, kOnBattery = 2 };
// Shown only within kSwitchingSeconds of a switch.
enum Switching : std::uint16_t { kToInverter = 1, kToMains = 2, kSwitchingOff = 3 };

struct Stage {
    std::uint16_t state;       // the charge state it shows
    std::uint16_t enabled_by;  // Charge_Set bit, 0 for always
    std::uint16_t end_flag;    // Charge_Manage bit raised when it ends
};

// Indexed by stage_ in order bulk, absorption, equalization, float, so EndStage's ++stage_ walks
// them in sequence. Bulk's enabled_by of 0 makes every cycle start with it.
inline constexpr Stage kStages[] = {
    {1, 0, kBulkVoltageEnd},
    {2, 1u << 0, kAbsorptionDuration},
    {3, 1u << 2, kEqualizationDuration},
    {4, 1u << 1, 0},
};
inline constexpr std::size_t kBulk = 0;
inline constexpr std::size_t kAbsorption = 1;
inline constexpr std::size_t kEqualization = 2;
inline constexpr std::size_t kFloat = 3;
// One past float. It is reached only when EndStage skips float because float's Charge_Set bit is
// clear; Charging then stays false until StartCycle.
inline constexpr std::size_t kCycleDone = std::size(kStages);

}  // namespace veltrona::sim::inverter_detail
