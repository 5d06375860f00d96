#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "devices/view_sets.h"
#include "link/block_helpers.h"
#include "link/register_sets.h"
#include "link/transaction_report.h"

namespace veltrona {

// What the settings tool takes from a device's reports into its views: values, never the
// link's model.

// A read's registers into the view's received set of its block. `raw` is the block's values
// with the read's own already in place: a pair's lower register may come from an earlier read.
template <class View>
void TakeReadReport(const TransactionReport& report, std::span<const std::uint16_t> raw,
                    DescriptorOf describe, View& view) {
    if (!FollowReachability(report, view.not_available, view.availability_changed)) return;
    const std::span<std::uint16_t> set = ReceivedSet(view, report.block);
    const std::size_t first = report.first - report.base;
    const std::size_t last = first + report.values.size();
    for (std::size_t i = first; i < last && i < set.size() && i < raw.size(); ++i) {
        if (const RegisterDescriptor* descriptor = describe(report.block, i))
            CopyRegisterToSet(raw, i, *descriptor, set);
    }
}

}  // namespace veltrona
