#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "link/link_inbox.h"
#include "link/transaction_report.h"

namespace veltrona {

inline constexpr std::size_t kTrackedBlocks = 8;

// A device's writes as the interface knows them: what it asked of the inbox and what the reports
// told since, so that no window needs the device's model to know what still waits.
struct WriteTrack {
    // Bit per block: a write was asked and the reports have not yet shown all of it answered.
    std::uint8_t waiting = 0;
    // Per block, the registers as the requests carried them, from register 0.
    std::array<std::vector<std::uint16_t>, kTrackedBlocks> sent;
    // Per block, the number of the last write asked; and the last number given.
    std::array<std::uint32_t, kTrackedBlocks> asked{};
    std::uint32_t numbered = 0;
};

// The write asked of the inbox for the device, numbered; its block waits from here on.
void AskWrite(LinkInbox& inbox, std::size_t device, WriteTrack& track, WriteRequest request);
void NoteWriteDropped(WriteTrack& track, std::uint16_t block);
[[nodiscard]] bool WriteWaiting(const WriteTrack& track, std::uint16_t block);
// A write report of an earlier write than the block's last one asked: it tells nothing of that.
[[nodiscard]] bool EarlierWrite(const WriteTrack& track, const TransactionReport& report);

// After every write transaction of the last write asked: its block stops waiting once nothing
// of it is pending.
void FollowWriteReport(WriteTrack& track, const TransactionReport& report);

// A write request has gone out: its registers into the block's copy, which is returned (empty
// outside the tracked blocks).
[[nodiscard]] std::span<const std::uint16_t> TakeSentRegisters(WriteTrack& track,
                                                               const TransactionReport& sent);

}  // namespace veltrona
