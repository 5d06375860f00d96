/*
 * Small operations on a register block's bit maps and on transaction reports, used when queuing
 * writes and when finding where a transaction landed in a block. Registers reach the write-request
 * map through the edit map. The write-once bit in poll_mode is what lets a block without
 * write-every be chosen for writing.
 */
#include "link/block_helpers.h"

#include <algorithm>
#include <vector>

namespace veltrona {

void MergeMap(std::span<std::uint8_t> target, std::span<const std::uint8_t> source) {
    const std::size_t n = std::min(target.size(), source.size());
    for (std::size_t i = 0; i < n; ++i)
        target[i] |= source[i];
}

void ClearMap(std::span<std::uint8_t> map) {
    std::fill(map.begin(), map.end(), 0);
}

void RequestWriteOnce(RegisterBlock& block) {
    block.poll_mode |= kPollWriteOnce;
}

void RequestRegistersWrite(RegisterBlock& block, std::size_t first, std::size_t count) {
    // Bits already in edit_map are requested too, since the whole edit map is merged and then
    // emptied.
    for (std::size_t i = first; i < first + count; ++i)
        SetBit(block.edit_map, i);
    MergeMap(block.write_request_map, block.edit_map);
    ClearMap(block.edit_map);
}

void RequestWholeBlockWrite(RegisterBlock& block) {
    // Unlike RequestRegistersWrite, this leaves the edit map holding every bit afterwards.
    std::vector<std::uint8_t> all(block.map_bytes, 0);
    for (std::size_t i = 0; i < block.count; ++i)
        SetBit(all, i);
    MergeMap(block.edit_map, all);
    MergeMap(block.write_request_map, all);
    ClearMap(block.write_done_map);
    RequestWriteOnce(block);
}

void CancelWrite(RegisterBlock& block) {
    ClearMap(block.write_request_map);
    block.poll_mode &= static_cast<std::uint8_t>(~kPollWriteOnce);
}

void CopyWords(const std::uint16_t* source, std::uint16_t* target, std::size_t count) {
    // With a zero count neither pointer is touched.
    if (count != 0) std::copy_n(source, count, target);
}

std::size_t TransactionFirst(const DeviceModel& model, std::size_t block) {
    if (block >= model.blocks.size()) return 0;
    const std::uint32_t base = model.blocks[block].base;
    // A start below the base gives 0 instead of wrapping; base 0x0100 and start 0x0105 give 5.
    return model.transaction.start >= base ? model.transaction.start - base : 0;
}

std::size_t TransactionFirst(const TransactionReport& report) {
    return report.first >= report.base ? report.first - report.base : 0;
}

bool FollowReachability(const TransactionReport& report, bool& not_available,
                        std::uint8_t& changed) {
    // A view that is available becomes unavailable only when the device is unreachable, and an
    // unavailable one stays so while failures are counted. For example, not_available true with
    // failures 2 stays true, while failures 0 clears it and sets changed to 1.
    const bool now = !report.reachable || (not_available && report.failures != 0);
    changed = not_available != now ? 1 : 0;
    not_available = now;
    return report.reachable;
}

}  // namespace veltrona
