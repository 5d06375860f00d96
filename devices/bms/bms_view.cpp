/*
 * Keeps a BmsView in step with the read transactions of the BMS. `TakeReceivedValues` first
 * follows reachability, then copies a clean reply's registers into its block's set, marks the
 * block read and advances the journal count. `FollowBmsAnswer` tracks exception answers to status
 * reads, and `MarkBmsPortOpened` resets the flags when the port opens. `BmsStatusText` formats
 * status registers for display, treating the version and unset times apart.
 */
#include "devices/bms/bms_view.h"

#include <algorithm>

#include "link/block_helpers.h"
#include "link/register_sets.h"
#include "link/value_format.h"

namespace veltrona {
namespace {

// One past the highest journal record that a journal read delivered; 0 when none came.
std::size_t JournalRecordsDelivered(const TransactionReport& report) {
    const std::size_t first = TransactionFirst(report);
    // The end is capped at the block's size. Were records 8 registers long, a reply starting at
    // register 16 with 8 values gives end 24, and (23 / 8) + 1 = 3 records.
    const std::size_t end =
        std::min<std::size_t>(first + report.values.size(), kBmsBlocks[kBmsBlockJournal].count);
    return end > first ? (end - 1) / kBmsRecordRegisters + 1 : 0;
}

constexpr std::uint16_t kTimeNotSet = 0xFFFF;

// Major, minor and build in the three low bytes; the top byte leads only when set.
std::string VersionText(std::uint32_t version) {
    std::string text = std::to_string(version >> 16 & 0xFF) + '.' +
                       std::to_string(version >> 8 & 0xFF) + '.' + std::to_string(version & 0xFF);
    if (version >> 24 != 0) text.insert(0, std::to_string(version >> 24) + '.');
    return text;
}

}  // namespace

std::string BmsStatusText(const BmsView& view, std::size_t index, char separator) {
    const RegisterDescriptor* descriptor = BmsDescriptor(kBmsBlockStatus, index);
    if (descriptor == nullptr) return {};
    const std::string name = BmsRegisterName(kBmsBlockStatus, index);
    // The first meaning name is the firmware version, read as a 32-bit pair.
    if (name == kBmsStatusByMeaning[0]) return VersionText(PairInSet(view.status, index));
    // For the time registers only the word at `index` is compared with the unset value.
    if (std::ranges::find(kBmsStatusByMeaning, name) != std::end(kBmsStatusByMeaning) &&
        view.status[index] == kTimeNotSet)
        return "—";
    return FormatRegister(*descriptor, view.status, index, separator);
}

std::optional<ViewRegister> ViewSets<BmsView>::Locate(std::uint16_t address) {
    const auto where = BmsLocate(address);
    if (!where) return std::nullopt;
    return ViewRegister{where->block, where->index};
}

void MarkBmsPortOpened(BmsView& view) {
    view.not_available = true;
    view.refusing = false;
    view.availability_changed = 0;
}

void FollowBmsAnswer(const TransactionReport& report, BmsView& view) {
    // Only an answered status read changes the mark: an exception sets it, and an answer with
    // values clears it.
    if (report.block != kBmsBlockStatus || !Answered(report.outcome)) return;
    view.refusing = report.outcome == TransactionOutcome::kException;
}

void TakeReceivedValues(const TransactionReport& report, BmsView& view) {
    // Nothing more is done while the unit is unreachable or the reply carries no values.
    if (!FollowReachability(report, view.not_available, view.availability_changed)) return;
    if (!CarriesValues(report)) return;
    if (report.block == kBmsBlockJournal) {
        // `max` keeps the count from going down when a restarted read delivers fewer records.
        view.journal_records = std::max(view.journal_records, JournalRecordsDelivered(report));
    }
    // One bit per block, so block numbers must stay below 16.
    view.blocks_read |= static_cast<std::uint16_t>(1u << report.block);
    TakeReportedRegisters(report, BmsDescriptor, ReceivedSet(view, report.block));
}

}  // namespace veltrona
