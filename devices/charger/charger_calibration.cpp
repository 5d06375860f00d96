/*
 * Carries out the calibration page's actions against the charger's control block. Each action
 * checks the inbox and view, builds the calibration set in view.calibration (often a copy of the
 * received control block with a new request word), limits the four coefficients and queues a write
 * of one fixed eight-register chunk. view.calibration_marks records which coefficients were sent.
 * After reads, TakeCalibrationValues clears the marks whose value came back unchanged; after write
 * replies, CalibrationWrittenLamps reports the marked ones that were written.
 * WatchCalibrationState reports the device's enabled bit only when it differs from the last value
 * seen.
 */
#include "devices/charger/charger_calibration.h"

#include <algorithm>

#include "devices/charger/charger_blocks.h"
#include "devices/charger/charger_map.h"
#include "devices/charger/charger_texts.h"
#include "link/block_helpers.h"
#include "link/transaction_report.h"

namespace veltrona {
namespace {

// Register addresses minus this base become indices into the control-block arrays of the view.
constexpr std::uint16_t kControlBase = kChargerBlocks[kChargerBlockControl].base;
constexpr std::size_t kRequestIndex = kChrgCalibrationRequest - kControlBase;
constexpr std::size_t kFirstCoefficientIndex = kChrgCoefVoltageMeasure - kControlBase;
// The chunk every calibration write marks: 0x2908..0x290F.
constexpr std::size_t kMarkedFirst = kRequestIndex;
// Eight registers starting at the request word, which holds the request and the four coefficients;
// this equals the control block's write chunk of 8.
constexpr std::size_t kMarkedCount = 8;

CalibrationCoefficients CoefficientsOf(const ChargerControlValues& set) {
    CalibrationCoefficients coefficients{};
    for (std::size_t i = 0; i < kCalibrationCoefficients; ++i)
        coefficients[i] = set[kFirstCoefficientIndex + i];
    return coefficients;
}

// An action needs an inbox, an available device and calibration_read set on the view.
bool Usable(const LinkInbox* inbox, const ChargerView& view) {
    return inbox != nullptr && !view.not_available && view.calibration_read;
}

// The common tail of every action: the coefficients limited, the chunk marked and written.
void WriteCalibration(LinkInbox& inbox, ChargerView& view) {
    // Clamped in place to 5000..15000, so the set held and the value sent agree; this is also what
    // pulls an arrow step past either end back into range.
    for (std::size_t i = 0; i < kCalibrationCoefficients; ++i) {
        std::uint16_t& coefficient = view.calibration[kFirstCoefficientIndex + i];
        coefficient = std::clamp(coefficient, kCoefficientMinimum, kCoefficientMaximum);
    }
    std::optional<WriteRequest> request = ChargerWriteRequestOf(view, kChargerBlockControl);
    // The request is set to the marked chunk whatever range ChargerWriteRequestOf returned, so
    // only that chunk goes out.
    request->first = kMarkedFirst;
    request->count = kMarkedCount;
    QueueChargerWrite(inbox, view, *request);
}

// The device's control block with the given request; the set then asks to calibrate or not.
void TakeReceivedSet(ChargerView& view, std::uint16_t request) {
    // The whole received block is copied, so the chunk written carries the device's own values
    // apart from the request word.
    view.calibration = view.received.control;
    view.calibration[kRequestIndex] = request;
    // TakeCalibrationValues refills the set from the device only while this flag is false.
    view.calibration_filled = request != 0;
}

// No coefficients and no lamps, so the page keeps its edits and shows only the refusal.
CalibrationOutcome Refused(CalibrationRefusal refusal) {
    return CalibrationOutcome{.refusal = refusal, .shown = std::nullopt, .lamps_sent = 0};
}

}  // namespace

std::string_view CalibrationRefusalText(CalibrationRefusal refusal) {
    switch (refusal) {
        case CalibrationRefusal::kNotAvailable:
            return "Устройство не доступно";
        case CalibrationRefusal::kDisabled:
            return "Калибровка запрещена";
        case CalibrationRefusal::kEnabled:
            return "Калибровка разрешена";
        case CalibrationRefusal::kNone:
            break;
    }
    return {};
}

bool CalibrationEnabled(const ChargerView& view) {
    return (ReceivedWord(view, kChrgCalibrationState) & kChrgCalibrationEnabled) != 0;
}

CalibrationCoefficients ReceivedCoefficients(const ChargerView& view) {
    return CoefficientsOf(view.received.control);
}

CalibrationCoefficients CalibrationSetCoefficients(const ChargerView& view) {
    return CoefficientsOf(view.calibration);
}

CalibrationRefusal CalibrationStepRefusal(const LinkInbox* inbox, const ChargerView& view) {
    if (!Usable(inbox, view)) return CalibrationRefusal::kNotAvailable;
    return CalibrationEnabled(view) ? CalibrationRefusal::kNone : CalibrationRefusal::kDisabled;
}

// Refused when the device already calibrates; otherwise the device's set with the enable request
// is written.
CalibrationOutcome EnableCalibration(LinkInbox* inbox, ChargerView& view) {
    if (!Usable(inbox, view)) return Refused(CalibrationRefusal::kNotAvailable);
    if (CalibrationEnabled(view)) return Refused(CalibrationRefusal::kEnabled);
    TakeReceivedSet(view, kChrgCalibrationEnabled);
    WriteCalibration(*inbox, view);
    return {};
}

CalibrationOutcome SetDefaultCoefficients(LinkInbox* inbox, ChargerView& view) {
    if (const CalibrationRefusal refusal = CalibrationStepRefusal(inbox, view);
        refusal != CalibrationRefusal::kNone) {
        return Refused(refusal);
    }
    for (std::size_t i = 0; i < kCalibrationCoefficients; ++i)
        view.calibration[kFirstCoefficientIndex + i] = kCoefficientDefault;
    WriteCalibration(*inbox, view);
    // All four marks are set, so each lamp waits for its own read-back.
    view.calibration_marks = kAllCoefficients;
    return {.shown = CalibrationSetCoefficients(view), .lamps_sent = kAllCoefficients};
}

CalibrationOutcome StoreCoefficients(LinkInbox* inbox, ChargerView& view) {
    if (const CalibrationRefusal refusal = CalibrationStepRefusal(inbox, view);
        refusal != CalibrationRefusal::kNone) {
        return Refused(refusal);
    }
    // The store flag is ORed into the existing request, keeping the coefficients edited so far.
    view.calibration[kRequestIndex] |= kChrgCalibrationStore;
    WriteCalibration(*inbox, view);
    return {};
}

CalibrationOutcome DisableCalibration(LinkInbox* inbox, ChargerView& view) {
    if (!Usable(inbox, view)) return Refused(CalibrationRefusal::kNotAvailable);
    // Needs only a usable link, not an enabled device; request 0 also clears calibration_filled.
    TakeReceivedSet(view, 0);
    WriteCalibration(*inbox, view);
    return {};
}

CalibrationOutcome StepCoefficient(LinkInbox* inbox, ChargerView& view, std::size_t index,
                                   int delta) {
    if (const CalibrationRefusal refusal = CalibrationStepRefusal(inbox, view);
        refusal != CalibrationRefusal::kNone) {
        return Refused(refusal);
    }
    // An index beyond the four coefficients does nothing and returns an outcome without refusal.
    if (index >= kCalibrationCoefficients) return {};
    std::uint16_t& coefficient = view.calibration[kFirstCoefficientIndex + index];
    // Widened so that a step past either end is brought back by the write, not wrapped.
    coefficient = static_cast<std::uint16_t>(
        std::clamp<int>(coefficient + delta, kCoefficientMinimum - 1, kCoefficientMaximum + 1));
    // Example: 5000 with delta -6000 gives -1000, clamped to 4999 instead of wrapping to 64536,
    // then raised to 5000 by the write.
    WriteCalibration(*inbox, view);
    // Marks accumulate, so lamps_sent lists every coefficient changed and not yet read back.
    view.calibration_marks |= static_cast<std::uint8_t>(1u << index);
    return {.shown = CalibrationSetCoefficients(view), .lamps_sent = view.calibration_marks};
}

std::optional<CalibrationStateChange> WatchCalibrationState(ChargerView& view) {
    const std::uint16_t state = ReceivedWord(view, kChrgCalibrationState);
    const bool enabled = (state & kChrgCalibrationEnabled) != 0;
    const bool was = (view.last_calibration_state & kChrgCalibrationEnabled) != 0;
    // Updated on every call, so each change is reported once.
    view.last_calibration_state = state;
    if (enabled == was) return std::nullopt;
    return CalibrationStateChange{.enabled = enabled, .positions = ReceivedCoefficients(view)};
}

CalibrationReadBack TakeCalibrationValues(ChargerView& view) {
    // With calibration off the received values are shown and the marks are left as they are.
    if (!CalibrationEnabled(view)) return {.shown = ReceivedCoefficients(view)};
    CalibrationReadBack back;
    // A device that calibrates already (found so when the port opened) gets its own
    // coefficients back from Write, Default and the arrows, not an empty set.
    if (view.calibration_read && !view.calibration_filled) {
        TakeReceivedSet(view, kChrgCalibrationEnabled);
        back.shown = CalibrationSetCoefficients(view);
    }
    // Example: marks 0b0101, coefficient 0 read back equal and coefficient 2 not: lamps_rest is
    // 0b0001 and the marks become 0b0100.
    for (std::size_t i = 0; i < kCalibrationCoefficients; ++i) {
        const std::uint8_t bit = static_cast<std::uint8_t>(1u << i);
        const std::size_t at = kFirstCoefficientIndex + i;
        if ((view.calibration_marks & bit) == 0 ||
            view.received.control[at] != view.calibration[at]) {
            continue;
        }
        back.lamps_rest |= bit;
        view.calibration_marks &= static_cast<std::uint8_t>(~bit);
    }
    return back;
}

std::uint8_t CalibrationWrittenLamps(const BlockWriteState& state, const ChargerView& view) {
    // A refused or unanswered write leaves the lamps as they are.
    if (state.last_result != 0) return 0;
    std::uint8_t lamps = 0;
    // A lamp needs a mark, its register in done_map and the written value still equal to the set,
    // so an edit after the write keeps it off; the marks themselves are not cleared here.
    for (std::size_t i = 0; i < kCalibrationCoefficients; ++i) {
        const std::uint8_t bit = static_cast<std::uint8_t>(1u << i);
        const std::size_t at = kFirstCoefficientIndex + i;
        if ((view.calibration_marks & bit) != 0 && TestBit(state.done_map, at) &&
            view.calibration[at] == view.written.control[at]) {
            lamps |= bit;
        }
    }
    return lamps;
}

}  // namespace veltrona
