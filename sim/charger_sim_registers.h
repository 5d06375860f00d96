#pragma once

#include <cstdint>

#include "sim/charger_sim.h"

// The charger stand-in's named registers and their bits.
namespace veltrona::sim::charger_detail {

inline constexpr std::uint16_t kSettingsFirst = 0x2800;

inline constexpr std::uint16_t kLinkFirst = 0x2000;
inline constexpr std::uint16_t kLinkCount = 3;

inline constexpr std::uint16_t kCalibrationState = 0x0620;
inline constexpr std::uint16_t kCalibrationRequest = 0x2908;
inline constexpr std::uint16_t kCoefficientFirst = 0x290A;
inline constexpr std::uint16_t kCoefficientEnd = 0x290E;
inline constexpr std::uint16_t kCalibrationOn = 0x8000;
inline constexpr std::uint16_t kCalibrationStore = 0x4000;
inline constexpr std::uint16_t kCoefficientStart = 10000;

inline constexpr std::uint16_t kCommand = 0x000A;
inline constexpr std::uint16_t kCommandParameter = 0x000B;
inline constexpr std::uint16_t kCommandAnswer = 0x060E;
inline constexpr std::uint16_t kCommandResult = 0x060F;
inline constexpr std::uint16_t kFoundVoltage = 0x0610;
inline constexpr std::uint16_t kFoundType = 0x0611;
inline constexpr std::uint16_t kMains = 0x0613;
inline constexpr std::uint16_t kSettingsVoltage = 0x2809;
inline constexpr std::uint16_t kSettingsType = 0x280C;

enum Result : std::uint16_t { kNone = 0, kDone = 1, kUnsupported = 2, kFailed = 3 };
inline constexpr std::uint32_t kClearErrorsParameter = 0x2000;

// State bits of 0x0600.
inline constexpr std::uint16_t kConnected = 0x80;
inline constexpr std::uint16_t kAvailable = 0x40;
inline constexpr std::uint16_t kCharging = 0x20;
inline constexpr std::uint16_t kStandby = 0x10;

// Every error but the small one (a warning) stops a run and keeps a new one from starting
// until the errors are cleared; bit 2 marks those that wait for clearing.
struct ErrorRegister {
    ChargerErrorKind kind;
    std::uint16_t address;
    std::uint16_t state_bits;
    bool halts;
};

inline constexpr ErrorRegister kErrors[] = {
    {ChargerErrorKind::kBig, 0x061B, 0x06, true},
    {ChargerErrorKind::kSmall, 0x061C, 0x01, false},
    {ChargerErrorKind::kClose, 0x061D, 0x04, true},
    {ChargerErrorKind::kErr, 0x061E, 0x0C, true},
};

// Bits of 0x0615: input 1 (the charge permit) is closed and the switch stands at on.
inline constexpr std::uint16_t kInputs = 0x0041;
inline constexpr std::uint16_t kOutputBits[] = {0x0100, 0x0200};
// Case, logic and criterion registers of outputs 1 and 2.
inline constexpr std::uint16_t kOutputSettings[] = {0x281A, 0x281D};

}  // namespace veltrona::sim::charger_detail
