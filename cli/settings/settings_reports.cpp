/*
 * Helpers the settings tool applies to reports: following whether a device answers, measuring how
 * far a settings write has got, and building a write of a whole block.
 */
#include "cli/settings/settings_reports.h"

#include <algorithm>

namespace veltrona {

// not_available is set by an unreachable report, stays set while reports carry failures, and is
// cleared only by a reachable report with none; changed is 1 when it flipped.
bool FollowReportReachability(const TransactionReport& report, bool& not_available,
                              std::uint8_t& changed) {
    const bool unreachable = !report.reachable;
    const bool now = unreachable || (not_available && report.failures != 0);
    changed = not_available != now ? 1 : 0;
    not_available = now;
    return !unreachable;
}

SettingsWriteStep WriteStepOf(const BlockWriteState& write, bool failed) {
    SettingsWriteStep step;
    step.maximum = write.map_bytes;
    const std::size_t bytes =
        std::min({std::size_t{write.map_bytes}, write.edit_map.size(), write.done_map.size()});
    for (std::size_t i = 0; i < bytes; ++i) {
        const std::uint8_t edited = write.edit_map[i];
        if (edited == 0) continue;
        // Position counts the leading edited bytes fully done, e.g. edit {1,0,3}, done {1,0,1}
        // gives 1; with failed, the first done edited byte sets failed instead.
        if ((edited & write.done_map[i]) != edited) break;
        if (failed) {
            step.failed = true;
            break;
        }
        ++step.position;
    }
    return step;
}

WriteRequest WholeBlockWrite(std::uint16_t block, std::size_t registers,
                             std::span<const std::uint16_t> set,
                             std::span<const RegisterDescriptor> table) {
    WriteRequest request;
    request.block = block;
    request.values.assign(registers, 0);
    CopySetToValues(set, table, request.values);
    return request;
}

}  // namespace veltrona
