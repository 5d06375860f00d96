/*
 * Moves values between a block's raw registers and a view set in which a 32-bit pair fills the
 * slots of both its registers, as the descriptor's storage code says. Reads go in through
 * TakeReportedRegisters or CopyAllToSet to CopyRegisterToSet, which hands CopyByStorageCode the
 * set's bytes ending at the register's slot. Writes go out through SetWriteRequest and
 * CopySetToValues, which hand CopyToStorageCode the same bytes. A pair is always named by its
 * upper register, so its bytes start one slot lower.
 */
#include "link/register_sets.h"

#include <algorithm>

#include "link/storage_codes.h"

namespace veltrona {
namespace {

// Registers the storage code moves (0 for the lower half of a pair and unknown codes).
std::size_t RegistersOf(const RegisterDescriptor& descriptor) {
    if (descriptor.storage >= 4 && descriptor.storage <= 7) return 1;
    if (descriptor.storage >= 8 && descriptor.storage <= 19) return 2;
    return 0;
}

}  // namespace

void CopyRegisterToSet(std::span<const std::uint16_t> values, std::size_t index,
                       const RegisterDescriptor& descriptor, std::span<std::uint16_t> set) {
    const std::size_t registers = RegistersOf(descriptor);
    // A pair at index 0 would have no lower slot before it, so index + 1 < registers drops it
    // rather than reaching before the set.
    if (registers == 0 || index >= set.size() || index + 1 < registers) return;
    // The span ends at the register's own slot: a pair at index 5 covers slots 4 and 5, 4 bytes.
    const std::span<std::uint8_t> target{
        reinterpret_cast<std::uint8_t*>(set.data() + index + 1 - registers),
        registers * sizeof(std::uint16_t)};
    CopyByStorageCode(values, index, descriptor, target);
}

void CopySetToValues(std::span<const std::uint16_t> set, std::span<const RegisterDescriptor> table,
                     std::span<std::uint16_t> values) {
    // The smallest length bounds i for all three spans, and values.first(count) keeps the callee
    // within that same bound.
    const std::size_t count = std::min({values.size(), set.size(), table.size()});
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t registers = RegistersOf(table[i]);
        if (registers == 0 || i + 1 < registers) continue;
        const std::span<const std::uint8_t> bytes{
            reinterpret_cast<const std::uint8_t*>(set.data() + i + 1 - registers),
            registers * sizeof(std::uint16_t)};
        CopyToStorageCode(bytes, table[i], values.first(count), i);
    }
}

bool CarriesValues(const TransactionReport& report) {
    // first >= base keeps first - base in TakeReportedRegisters from wrapping below zero.
    return report.clean && !report.values.empty() && report.first >= report.base;
}

void TakeReportedRegisters(const TransactionReport& report, DescriptorOf describe,
                           std::span<std::uint16_t> set) {
    if (!CarriesValues(report)) return;
    // The reply's first register as a set index: base 100 and first 103 give 3, so reply value k
    // lands in slot 3 + k.
    const std::size_t first = report.first - report.base;
    if (first >= set.size()) return;
    const std::span<std::uint16_t> from_first = set.subspan(first);
    const std::size_t count = std::min(report.values.size(), from_first.size());
    for (std::size_t k = 0; k < count; ++k) {
        if (const RegisterDescriptor* descriptor = describe(report.block, first + k)) {
            // k counts from the reply's first register, so a pair whose upper register comes first
            // has no lower one here and is skipped.
            CopyRegisterToSet(report.values, k, *descriptor, from_first);
        }
    }
}

void CopyAllToSet(std::span<const std::uint16_t> values, std::span<const RegisterDescriptor> table,
                  std::span<std::uint16_t> set) {
    const std::size_t count = std::min({values.size(), table.size(), set.size()});
    for (std::size_t i = 0; i < count; ++i)
        CopyRegisterToSet(values, i, table[i], set);
}

std::optional<WriteRequest> SetWriteRequest(std::uint16_t block,
                                            std::span<const std::uint16_t> source,
                                            std::span<const RegisterDescriptor> table) {
    if (source.empty()) return std::nullopt;
    WriteRequest request{
        .block = block,
        .values = std::vector<std::uint16_t>(std::min(source.size(), table.size()))};
    CopySetToValues(source, table, request.values);
    return request;
}

std::uint32_t PairInSet(std::span<const std::uint16_t> set, std::size_t upper_index) {
    if (upper_index == 0 || upper_index >= set.size()) return 0;
    // Upper register in the high half: set[3] = 0x0001 and set[2] = 0x0002 give 0x00010002.
    return static_cast<std::uint32_t>(set[upper_index]) << 16 | set[upper_index - 1];
}

}  // namespace veltrona
