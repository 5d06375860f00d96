#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "link/register_sets.h"

namespace veltrona {

// A view record keeps, per block it mirrors, a set of typed slots for the values received and
// for those last written. Each device describes where its sets live in one table beside its
// view record; these functions are the same for every device.

// Block and register index of an address in a device's map.
struct ViewRegister {
    std::size_t block = 0;
    std::size_t index = 0;
};

// One set of a view record: the block it mirrors and the member that holds it.
template <class View>
struct ViewSet {
    std::size_t block;
    std::span<std::uint16_t> (*of)(View&);
};

// Specialised beside each view record with
//   static constexpr ViewSet<View> received[], and written[] for a device the program writes
//   to;
//   static std::optional<ViewRegister> Locate(std::uint16_t address).
template <class View>
struct ViewSets;

// Entries of such tables: the set at `set` of the view record, or at `set` of its member
// `group` (received or written).
template <auto Set, class View>
[[nodiscard]] std::span<std::uint16_t> SetAt(View& view) {
    return view.*Set;
}

template <auto Group, auto Set, class View>
[[nodiscard]] std::span<std::uint16_t> SetAt(View& view) {
    return (view.*Group).*Set;
}

namespace view_sets_detail {

template <class View, std::size_t N>
[[nodiscard]] std::span<std::uint16_t> Find(const ViewSet<View> (&table)[N], View& view,
                                            std::size_t block) {
    for (const ViewSet<View>& entry : table) {
        if (entry.block == block) return entry.of(view);
    }
    return {};
}

}  // namespace view_sets_detail

// The sets of a block; empty for a block without such a set.
template <class View>
[[nodiscard]] std::span<std::uint16_t> ReceivedSet(View& view, std::size_t block) {
    return view_sets_detail::Find(ViewSets<View>::received, view, block);
}

template <class View>
[[nodiscard]] std::span<const std::uint16_t> ReceivedSet(const View& view, std::size_t block) {
    return ReceivedSet(const_cast<View&>(view), block);
}

template <class View>
[[nodiscard]] std::span<std::uint16_t> WrittenSet(View& view, std::size_t block) {
    if constexpr (requires { ViewSets<View>::written; }) {
        return view_sets_detail::Find(ViewSets<View>::written, view, block);
    } else {
        return {};
    }
}

template <class View>
[[nodiscard]] std::span<const std::uint16_t> WrittenSet(const View& view, std::size_t block) {
    return WrittenSet(const_cast<View&>(view), block);
}

// Received value of a 16-bit register, and of the 32-bit pair named by its upper register;
// 0 outside the blocks.
template <class View>
[[nodiscard]] std::uint16_t ReceivedWord(const View& view, std::uint16_t address) {
    const std::optional<ViewRegister> where = ViewSets<View>::Locate(address);
    if (!where) return 0;
    const std::span<const std::uint16_t> set = ReceivedSet(view, where->block);
    return where->index < set.size() ? set[where->index] : 0;
}

template <class View>
[[nodiscard]] std::uint32_t ReceivedPair(const View& view, std::uint16_t upper_address) {
    const std::optional<ViewRegister> where = ViewSets<View>::Locate(upper_address);
    return where ? PairInSet(ReceivedSet(view, where->block), where->index) : 0;
}

}  // namespace veltrona
