#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "link/device_model.h"
#include "link/link_inbox.h"
#include "link/transaction_report.h"

namespace veltrona {

// A view record keeps one typed slot per register: a 32-bit pair fills the slots of both its
// registers. These move values between a block's raw registers and such a set.

// The register at index of values (a pair by its upper register) into its slots of set;
// registers that are the lower half of a pair, or of an unknown code, move nothing.
void CopyRegisterToSet(std::span<const std::uint16_t> values, std::size_t index,
                       const RegisterDescriptor& descriptor, std::span<std::uint16_t> set);

// Every register of a set into the raw values to write, rearranged by its storage code.
void CopySetToValues(std::span<const std::uint16_t> set, std::span<const RegisterDescriptor> table,
                     std::span<std::uint16_t> values);

// Every register of values (from register 0) into its slots of set, as CopyRegisterToSet.
void CopyAllToSet(std::span<const std::uint16_t> values, std::span<const RegisterDescriptor> table,
                  std::span<std::uint16_t> set);

// A write of the block's source set, its registers rearranged by the block's table; none
// when the block has no source set.
[[nodiscard]] std::optional<WriteRequest> SetWriteRequest(
    std::uint16_t block, std::span<const std::uint16_t> source,
    std::span<const RegisterDescriptor> table);

// A device map's descriptor of a block's register; null outside the map.
using DescriptorOf = const RegisterDescriptor* (*)(std::size_t block, std::size_t index);

// The report brings registers of its block: only a reply the line showed clean does.
[[nodiscard]] bool CarriesValues(const TransactionReport& report);

// The registers a read report carries into `set`, the set of the report's block; a pair by
// its upper register, when its lower one came in the same reply.
void TakeReportedRegisters(const TransactionReport& report, DescriptorOf describe,
                           std::span<std::uint16_t> set);

// The 32-bit value of a set's pair named by its upper register; 0 without a lower one.
std::uint32_t PairInSet(std::span<const std::uint16_t> set, std::size_t upper_index);

}  // namespace veltrona
