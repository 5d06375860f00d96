#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "devices/charger/charger_blocks.h"
#include "devices/view_sets.h"
#include "devices/write_track.h"
#include "link/catalogue.h"
#include "link/device_model.h"
#include "link/link_inbox.h"
#include "link/transaction_report.h"

namespace veltrona {

// Typed value sets: element i is register i of the block, a 32-bit pair at the elements of
// its two registers, low half first.
using ChargerIdentValues = std::array<std::uint16_t, 16>;
using ChargerLiveValues = std::array<std::uint16_t, 64>;
using ChargerSettingsValues = std::array<std::uint16_t, 256>;
using ChargerControlValues = std::array<std::uint16_t, 32>;
using ChargerLinkValues = std::array<std::uint16_t, 3>;
using ChargerCapabilityValues = std::array<std::uint16_t, 32>;

struct ChargerReceivedSets {
    ChargerIdentValues ident{};
    ChargerLiveValues live{};
    ChargerSettingsValues settings{};
    ChargerControlValues control{};
    ChargerLinkValues link{};
    ChargerCapabilityValues capability{};
};

struct ChargerWrittenSets {
    ChargerIdentValues ident{};
    ChargerSettingsValues settings{};
    ChargerControlValues control{};
    ChargerLinkValues link{};
};

// Error registers in the order their changes are detected, which is also the kind code of
// ErrorKindLabel.
inline constexpr std::size_t kChargerErrorKinds = 4;

struct ChargerView {
    ChargerReceivedSets received;
    ChargerWrittenSets written;
    ChargerIdentValues command{};
    ChargerSettingsValues edited{};
    ChargerControlValues calibration{};
    ChargerLinkValues link{};
    ChargerSettingsValues file_settings{};
    std::uint8_t settings_source = 0;  // 1 after Open from a file, 0 after Receive
    // Set once Receive or Open has filled the edited settings; until then Send refuses.
    bool settings_defined = false;
    bool not_available = false;
    std::uint8_t availability_changed = 0;
    std::uint8_t calibration_marks = 0;  // bit 0 0x290A .. bit 3 0x290D
    // Set by a read of 0x2908..0x290D since the port opened: until then the calibration set
    // may not hold the device's coefficients, and the calibration page refuses.
    bool calibration_read = false;
    // The calibration set holds a request to calibrate (Enable, or taken from a read while the
    // device calibrates); cleared by Disable and when the port opens.
    bool calibration_filled = false;
    std::uint16_t last_answer = 0;
    std::uint16_t last_calibration_state = 0;
    std::array<std::uint16_t, kChargerErrorKinds> remembered_errors{};
    WriteTrack writes;
};

// Where the view's sets live; ReceivedSet, WrittenSet, ReceivedWord and ReceivedPair read them.
template <>
struct ViewSets<ChargerView> {
    static constexpr ViewSet<ChargerView> received[] = {
        {kChargerBlockIdent, SetAt<&ChargerView::received, &ChargerReceivedSets::ident>},
        {kChargerBlockLive, SetAt<&ChargerView::received, &ChargerReceivedSets::live>},
        {kChargerBlockSettings, SetAt<&ChargerView::received, &ChargerReceivedSets::settings>},
        {kChargerBlockControl, SetAt<&ChargerView::received, &ChargerReceivedSets::control>},
        {kChargerBlockLink, SetAt<&ChargerView::received, &ChargerReceivedSets::link>},
        {kChargerBlockCapability, SetAt<&ChargerView::received, &ChargerReceivedSets::capability>},
    };
    static constexpr ViewSet<ChargerView> written[] = {
        {kChargerBlockIdent, SetAt<&ChargerView::written, &ChargerWrittenSets::ident>},
        {kChargerBlockSettings, SetAt<&ChargerView::written, &ChargerWrittenSets::settings>},
        {kChargerBlockControl, SetAt<&ChargerView::written, &ChargerWrittenSets::control>},
        {kChargerBlockLink, SetAt<&ChargerView::written, &ChargerWrittenSets::link>},
    };
    [[nodiscard]] static std::optional<ViewRegister> Locate(std::uint16_t address);
};

// Builds the charger model (kind 2, six blocks, disabled) at device list index 0, growing
// the list when it is shorter. False, and no model there, when building fails.
[[nodiscard]] bool CreateChargerModel(DeviceList& list, std::uint8_t address);
void DestroyChargerModel(DeviceList& list);

// The port has opened: not available until the first good read, picture change not pending,
// calibration refused until its registers have been read.
void MarkChargerPortOpened(ChargerView& view);

// After a read: availability follows the report's unreachable mark, and the registers of a
// clean reply go into the set of its block.
void TakeReceivedValues(const TransactionReport& report, ChargerView& view);
// After a write request of block 0, 2, 3 or 4 has been sent: the registers it carried.
void TakeWrittenValues(const TransactionReport& sent, ChargerView& view);
// A whole-block write of the block's source set (0 command set; 2 edited settings for write
// step 0, file settings for step 1; 3 calibration set; 4 link set). None for any other block.
[[nodiscard]] std::optional<WriteRequest> ChargerWriteRequestOf(const ChargerView& view,
                                                                std::uint16_t block,
                                                                std::uint8_t step = 0);
// Asks the inbox for the write, which waits in the view's track until the reports end it.
void QueueChargerWrite(LinkInbox& inbox, ChargerView& view, const WriteRequest& request);

inline constexpr std::uint16_t kChrgWriteProgressDone = 0x01;
inline constexpr std::uint16_t kChrgWriteProgressPending = 0x02;
inline constexpr std::uint16_t kChrgWriteProgressDataError = 0x04;

struct ChargerWriteProgress {
    std::uint16_t result = 0;
    std::uint16_t count = 0;  // complete edit-map bytes
};
[[nodiscard]] ChargerWriteProgress ChargerWriteProgressOf(const BlockWriteState& state);

// Parameter a command goes out with: 0x2000 for clear errors, 0 otherwise.
[[nodiscard]] std::uint16_t ChargerCommandParameter(std::uint16_t code);

// Queues one write of the command registers of block 0. False, and nothing done, while the
// charger is not available (the caller shows its message).
[[nodiscard]] bool QueueChargerCommand(LinkInbox& inbox, ChargerView& view, std::uint16_t code);
[[nodiscard]] bool QueueChargerCommand(LinkInbox& inbox, ChargerView& view, std::uint16_t code,
                                       std::uint16_t parameter);

// After every live-block read: when the answered command changed to a non-zero code, the
// status-bar text for it, and command 0 is queued to clear the command register.
[[nodiscard]] std::optional<std::string> TakeCommandAnswer(LinkInbox& inbox, ChargerView& view);

// "Команда" + " " + command text + " " + result text, codes clamped as the status bar shows.
[[nodiscard]] std::string CommandStatusText(std::uint16_t answer, std::uint16_t result);

struct ChargerErrorChange {
    std::size_t kind = 0;  // ErrorKindLabel code
    std::uint16_t code = 0;
};

// After every read reply: the error registers whose received value differs from the one
// remembered, in detection order; each is remembered.
[[nodiscard]] std::vector<ChargerErrorChange> DetectErrorChanges(ChargerView& view);

// Error text of a code by the table of its kind.
[[nodiscard]] std::string_view ChargerErrorText(std::size_t kind, std::uint16_t code);

// "dd.mm.yyyy hh:nn.ss" of a local time.
[[nodiscard]] std::string FormatErrorTime(const DeviceDateTime& when);
// "%-24s%-16s%-s" of the time text, the kind's label and the error text.
[[nodiscard]] std::string FormatErrorLine(std::string_view time_text, std::size_t kind,
                                          std::string_view error_text);

// Error-log lines of the changes found now (DetectErrorChanges, then FormatErrorLine).
[[nodiscard]] std::vector<std::string> TakeErrorLines(ChargerView& view, const DeviceDateTime& now);

}  // namespace veltrona
