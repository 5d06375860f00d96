#include "devices/write_track.h"

#include <algorithm>

namespace veltrona {
namespace {

std::uint8_t BitOf(std::uint16_t block) {
    return block < kTrackedBlocks ? static_cast<std::uint8_t>(1u << block) : 0;
}

}  // namespace

void NoteWriteAsked(WriteTrack& track, std::uint16_t block) {
    track.waiting |= BitOf(block);
}

void NoteWriteDropped(WriteTrack& track, std::uint16_t block) {
    track.waiting &= static_cast<std::uint8_t>(~BitOf(block));
}

bool WriteWaiting(const WriteTrack& track, std::uint16_t block) {
    return (track.waiting & BitOf(block)) != 0;
}

void FollowWriteReport(WriteTrack& track, const TransactionReport& report) {
    if (report.phase == kPhaseWrite && !report.write.pending) NoteWriteDropped(track, report.block);
}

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
