#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "devices/charger/charger_view.h"
#include "link/link_inbox.h"
#include "link/transaction_report.h"

namespace veltrona {

// The four coefficients 0x290A..0x290D in address order; change mark and lamp bit i stand for
// coefficient i.
inline constexpr std::size_t kCalibrationCoefficients = 4;
using CalibrationCoefficients = std::array<std::uint16_t, kCalibrationCoefficients>;

inline constexpr std::uint16_t kCoefficientMinimum = 5000;
inline constexpr std::uint16_t kCoefficientMaximum = 15000;
inline constexpr std::uint16_t kCoefficientDefault = 10000;
inline constexpr std::uint8_t kAllCoefficients = 0x0F;

enum class CalibrationRefusal : std::uint8_t {
    kNone,
    kNotAvailable,  // "Устройство не доступно"
    kDisabled,      // "Калибровка запрещена"
    kEnabled,       // "Калибровка разрешена"
};
[[nodiscard]] std::string_view CalibrationRefusalText(CalibrationRefusal refusal);

// Bit 15 of the received 0x0620.
[[nodiscard]] bool CalibrationEnabled(const ChargerView& view);
// The received coefficients and those of the calibration set.
[[nodiscard]] CalibrationCoefficients ReceivedCoefficients(const ChargerView& view);
[[nodiscard]] CalibrationCoefficients CalibrationSetCoefficients(const ChargerView& view);

// What the page shows after an action: a refusal, or the coefficients for the edits
// (nullopt: the edits stay) and the lamps to give the "sent" colour.
struct CalibrationOutcome {
    CalibrationRefusal refusal = CalibrationRefusal::kNone;
    std::optional<CalibrationCoefficients> shown;
    std::uint8_t lamps_sent = 0;
};

// The check that Default, Write and the arrows make before anything else (Default asks its
// question after it).
[[nodiscard]] CalibrationRefusal CalibrationStepRefusal(const LinkInbox* inbox,
                                                        const ChargerView& view);

[[nodiscard]] CalibrationOutcome EnableCalibration(LinkInbox* inbox, ChargerView& view);
[[nodiscard]] CalibrationOutcome SetDefaultCoefficients(LinkInbox* inbox, ChargerView& view);
[[nodiscard]] CalibrationOutcome StoreCoefficients(LinkInbox* inbox, ChargerView& view);
[[nodiscard]] CalibrationOutcome DisableCalibration(LinkInbox* inbox, ChargerView& view);
// Adds delta to coefficient index of the calibration set.
[[nodiscard]] CalibrationOutcome StepCoefficient(LinkInbox* inbox, ChargerView& view,
                                                 std::size_t index, int delta);

// After every live-block read: the device's calibration state when it has changed since the
// last one seen, with the received coefficients for the arrows.
struct CalibrationStateChange {
    bool enabled = false;
    CalibrationCoefficients positions{};
};
[[nodiscard]] std::optional<CalibrationStateChange> WatchCalibrationState(ChargerView& view);

// After every live- and control-block read: the coefficients for the edits (nullopt: they
// stay) and the marked coefficients read back as set, whose marks are now cleared.
struct CalibrationReadBack {
    std::optional<CalibrationCoefficients> shown;
    std::uint8_t lamps_rest = 0;
};
[[nodiscard]] CalibrationReadBack TakeCalibrationValues(ChargerView& view);

// After every control-block write reply, from its report's state: the marked coefficients
// whose value went out and was answered.
[[nodiscard]] std::uint8_t CalibrationWrittenLamps(const BlockWriteState& state,
                                                   const ChargerView& view);

}  // namespace veltrona
