#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string_view>

#include "devices/inverter/inverter_map.h"
#include "devices/settings_write_step.h"
#include "devices/view_sets.h"
#include "devices/write_track.h"
#include "link/catalogue.h"
#include "link/device_model.h"
#include "link/link_inbox.h"
#include "link/transaction_report.h"

namespace veltrona {

// Typed value sets: element i is register i of the block, a 32-bit pair at the elements of
// its two registers, low half first.
using InverterIdentValues = std::array<std::uint16_t, 13>;
using InverterLiveValues = std::array<std::uint16_t, 26>;
using InverterSettingsValues = std::array<std::uint16_t, kInverterSettingsCount>;
using InverterLinkValues = std::array<std::uint16_t, 3>;
using InverterInnerValues = std::array<std::uint16_t, 18>;
using InverterHiddenValues = std::array<std::uint16_t, 32>;
using InverterBootInfo = std::array<std::uint16_t, kInfo1Size>;

// The device values, kept as read: a state code above its catch-all stays as the device
// sent it, and only the texts lower it (InverterStateText).
struct InverterReceivedSets {
    InverterIdentValues ident{};
    InverterLiveValues live{};
    InverterSettingsValues settings{};
    InverterSettingsValues minimum{};
    InverterSettingsValues maximum{};
    InverterLinkValues link{};
    InverterInnerValues inner{};
    InverterHiddenValues hidden{};
};

// The values of the last write request of each writable block (the table's "Мастер" column).
struct InverterWrittenSets {
    InverterIdentValues ident{};
    InverterSettingsValues settings{};
    InverterLinkValues link{};
    InverterHiddenValues hidden{};
};

// A command given but not yet queued (code, 32-bit parameter).
struct InverterHeldCommand {
    std::uint16_t code = 0;
    std::uint32_t parameter = 0;

    bool operator==(const InverterHeldCommand&) const = default;
};

// Edit flags: a hidden setting was edited since the last Send.
inline constexpr std::uint16_t kInvEditHidden = 0x0080;

struct InverterView {
    InverterReceivedSets received;
    InverterWrittenSets written;
    InverterIdentValues command{};  // slot 10 code, slots 11 and 12 the parameter
    InverterSettingsValues edited{};
    InverterLinkValues link{};
    InverterHiddenValues hidden{};
    InverterSettingsValues file_settings{};
    InverterBootInfo boot_info{};  // the loader's information buffer 1
    // Command page state: the clock fields and the charging set-points in raw units.
    DeviceDateTime clock{0, 0, 0, 0, 0, 0, 0};
    std::uint16_t charging_current = 0;
    std::uint16_t charging_voltage = 0;
    // Commands waiting for the writes ahead of them, oldest first (GiveInverterCommand).
    std::deque<InverterHeldCommand> held_commands;
    std::uint16_t previous_relays = 0;  // relay word of the last TakeRelayChange
    std::uint16_t edit_flags = 0;
    std::uint8_t settings_source = 0;  // 1 after Open from a file, 0 after Receive
    bool settings_defined = false;     // set by the first Receive or Open
    // Bit per block: an answered read has brought its registers at least once.
    std::uint8_t read_blocks = 0;
    bool not_available = false;
    // The loader keeps the inverter's polling off, as its last report said.
    bool loader_holds = false;
    std::uint8_t availability_changed = 0;
    // Bit per block: a write reply of the block carried an exception since the block's last
    // whole-block write was queued.
    std::uint8_t failed_writes = 0;
    WriteTrack writes;
};

// Where the view's sets live; ReceivedSet, WrittenSet, ReceivedWord and ReceivedPair read them.
template <>
struct ViewSets<InverterView> {
    static constexpr ViewSet<InverterView> received[] = {
        {kInverterBlockIdent, SetAt<&InverterView::received, &InverterReceivedSets::ident>},
        {kInverterBlockLive, SetAt<&InverterView::received, &InverterReceivedSets::live>},
        {kInverterBlockSettings, SetAt<&InverterView::received, &InverterReceivedSets::settings>},
        {kInverterBlockSettingsMin, SetAt<&InverterView::received, &InverterReceivedSets::minimum>},
        {kInverterBlockSettingsMax, SetAt<&InverterView::received, &InverterReceivedSets::maximum>},
        {kInverterBlockLink, SetAt<&InverterView::received, &InverterReceivedSets::link>},
        {kInverterBlockInner, SetAt<&InverterView::received, &InverterReceivedSets::inner>},
        {kInverterBlockHidden, SetAt<&InverterView::received, &InverterReceivedSets::hidden>},
    };
    static constexpr ViewSet<InverterView> written[] = {
        {kInverterBlockIdent, SetAt<&InverterView::written, &InverterWrittenSets::ident>},
        {kInverterBlockSettings, SetAt<&InverterView::written, &InverterWrittenSets::settings>},
        {kInverterBlockLink, SetAt<&InverterView::written, &InverterWrittenSets::link>},
        {kInverterBlockHidden, SetAt<&InverterView::written, &InverterWrittenSets::hidden>},
    };
    [[nodiscard]] static std::optional<ViewRegister> Locate(std::uint16_t address);
};

// The port has opened: not available until the first answered read, picture change not
// pending, relay word forgotten (the first live read redraws the relays unless its word is 0).
void MarkInverterPortOpened(InverterView& view);

// The not-available flag follows the unreachable mark, but only an answered transaction
// clears it: the misses before the fifth leave it as it was. Both Take functions apply this
// rule first and copy nothing while the inverter is unreachable.

// After every read transaction of the inverter, answered or not: the registers of a clean
// reply into the received set of its block, which counts as read from then on.
void TakeReceivedValues(const TransactionReport& report, InverterView& view);
// The same after a bootloader transaction, from its report.
void TakeBootReport(const TransactionReport& report, InverterView& view);
// After a write request of block 0, 2, 5 or 7 has been sent: the registers it carried into
// the block's written set.
void TakeWrittenValues(const TransactionReport& sent, InverterView& view);
// A whole-block write of the block's source set (0 command set; 2 edited settings for write
// step 0, file settings for step 1; 5 link set; 7 hidden set). None for any other block.
[[nodiscard]] std::optional<WriteRequest> InverterWriteRequestOf(const InverterView& view,
                                                                 std::uint16_t block,
                                                                 std::uint8_t step = 0);

// After every answered write reply of the inverter, before its write progress is asked: an
// exception marks the block failed. The blocks of one register per request would otherwise
// lose the failure to the next good reply.
void TakeWriteResult(const TransactionReport& report, InverterView& view);

// Queues a write of every register of block 2, 5 or 7 from its source set (write step 0): its
// earlier progress, last result and failure mark forgotten. False for any other block.
[[nodiscard]] bool QueueInverterBlockWrite(LinkInbox& inbox, InverterView& view,
                                           std::uint16_t block);

inline constexpr std::uint16_t kInvWriteProgressDone = 0x01;
inline constexpr std::uint16_t kInvWriteProgressPending = 0x02;
inline constexpr std::uint16_t kInvWriteProgressDataError = 0x04;

struct InverterWriteProgress {
    std::uint16_t result = 0;
    std::uint16_t count = 0;  // complete edit-map bytes, compared with the block's map bytes
};
// Walks the block's edit map byte by byte up to the first byte not yet written; a complete
// byte met while the block has failed (TakeWriteResult) or its last result is an exception
// ends the walk with the data error.
[[nodiscard]] InverterWriteProgress InverterWriteProgressOf(const BlockWriteState& state,
                                                            const InverterView& view,
                                                            std::size_t block);

// The progress of block 2, 5 or 7 for the progress dialog: the complete bytes of the edit map
// out of the block's map bytes, failed on the data error.
[[nodiscard]] SettingsWriteStep InverterSettingsWriteStep(const BlockWriteState& state,
                                                          const InverterView& view,
                                                          std::size_t block);

// Queues one write of the command registers 0x000A..0x000C (one request of 3 registers).
// False, and nothing done, while the inverter is not available (the caller shows its
// message).
[[nodiscard]] bool QueueInverterCommand(LinkInbox& inbox, InverterView& view, std::uint16_t code,
                                        std::uint32_t parameter = 0);
// The same whatever the availability: for a command given while the inverter was available
// and held until the writes ahead of it had gone.
void WriteInverterCommand(LinkInbox& inbox, InverterView& view, std::uint16_t code,
                          std::uint32_t parameter = 0);
// The command the command registers carry: the one queued last.
[[nodiscard]] InverterHeldCommand QueuedInverterCommandOf(const InverterView& view);

// Bit 3 of the device status word: the inverter is switched on.
[[nodiscard]] bool InverterRunning(const InverterView& view);
// Off while the inverter runs, on otherwise.
[[nodiscard]] std::uint16_t InverterOnOffCommand(const InverterView& view);

// Text of a state register (0x0711, 0x0712, 0x0718, 0x071A, 0x071B, 0x071C, 0x0729) from a
// copy of its received value lowered to the catch-all; empty for any other register.
[[nodiscard]] std::string_view InverterStateText(const InverterView& view, std::uint16_t address);

// After a live-block read: whether the relay word differs from the one of the last call; the
// new word is remembered.
[[nodiscard]] bool TakeRelayChange(InverterView& view);

}  // namespace veltrona
