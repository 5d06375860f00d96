#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "devices/settings_write_step.h"
#include "devices/view_sets.h"
#include "link/link_inbox.h"
#include "link/register_sets.h"
#include "link/transaction_report.h"

namespace veltrona {

// What the settings tool takes from a device's reports into its views, and the writes it asks
// of the device, built from them: values, never the link's model.

// The unreachable mark and the misses in a row the report tells of, into a view's flags; false
// while the device is marked unreachable.
[[nodiscard]] bool FollowReportReachability(const TransactionReport& report, bool& not_available,
                                            std::uint8_t& changed);

// A read's registers into the view's received set of its block. `raw` is the block's values
// with the read's own already in place: a pair's lower register may come from an earlier read.
template <class View>
void TakeReadReport(const TransactionReport& report, std::span<const std::uint16_t> raw,
                    DescriptorOf describe, View& view) {
    if (!FollowReportReachability(report, view.not_available, view.availability_changed)) return;
    const std::span<std::uint16_t> set = ReceivedSet(view, report.block);
    const std::size_t first = report.first - report.base;
    const std::size_t last = first + report.values.size();
    for (std::size_t i = first; i < last && i < set.size() && i < raw.size(); ++i) {
        if (const RegisterDescriptor* descriptor = describe(report.block, i))
            CopyRegisterToSet(raw, i, *descriptor, set);
    }
}

// The progress of a block's write: its complete bytes up to the first one still pending; none
// counts once `failed` and the first complete byte is met.
[[nodiscard]] SettingsWriteStep WriteStepOf(const BlockWriteState& write, bool failed);

// Every register of the block, from a view's set, as one write.
[[nodiscard]] WriteRequest WholeBlockWrite(std::uint16_t block, std::size_t registers,
                                           std::span<const std::uint16_t> set,
                                           std::span<const RegisterDescriptor> table);

}  // namespace veltrona
