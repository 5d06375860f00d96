/*
 * Tracks writes per block. Each request gets a rising number, asked keeps the latest number per
 * block, and a bitmask marks the blocks still waiting. Reports of writes older than the latest
 * asked one do not clear a block's bit. sent accumulates the values sent per block.
 */
#include "devices/write_track.h"

#include <algorithm>

namespace veltrona {
namespace {

// Blocks at or past kTrackedBlocks get no bit, so they are never marked waiting; block 3 gives
// 0x08.
std::uint8_t BitOf(std::uint16_t block) {
    return block < kTrackedBlocks ? static_cast<std::uint8_t>(1u << block) : 0;
}

}  // namespace

void AskWrite(LinkInbox& inbox, std::size_t device, WriteTrack& track, WriteRequest request) {
    request.sequence = ++track.numbered;
    if (request.block < kTrackedBlocks) track.asked[request.block] = request.sequence;
    track.waiting |= BitOf(request.block);
    inbox.Write(device, request);
}

void NoteWriteDropped(WriteTrack& track, std::uint16_t block) {
    track.waiting &= static_cast<std::uint8_t>(~BitOf(block));
}

bool WriteWaiting(const WriteTrack& track, std::uint16_t block) {
    return (track.waiting & BitOf(block)) != 0;
}

// With asked[2] equal to 7, a report numbered 5 is earlier, so its finish leaves block 2 waiting
// for write 7.
bool EarlierWrite(const WriteTrack& track, const TransactionReport& report) {
    return report.phase == kPhaseWrite && report.block < kTrackedBlocks &&
           report.write.sequence < track.asked[report.block];
}

void FollowWriteReport(WriteTrack& track, const TransactionReport& report) {
    if (report.phase == kPhaseWrite && !report.write.pending && !EarlierWrite(track, report))
        NoteWriteDropped(track, report.block);
}

// The copy grows to cover this request. Earlier values outside it stay, and the whole block copy
// is returned, not just this slice.
std::span<const std::uint16_t> TakeSentRegisters(WriteTrack& track, const TransactionReport& sent) {
    if (sent.block >= kTrackedBlocks || sent.first < sent.base) return {};
    std::vector<std::uint16_t>& copy = track.sent[sent.block];
    const std::size_t first = sent.first - sent.base;
    if (copy.size() < first + sent.values.size()) copy.resize(first + sent.values.size());
    std::copy(sent.values.begin(), sent.values.end(),
              copy.begin() + static_cast<std::ptrdiff_t>(first));
    return copy;
}

}  // namespace veltrona
