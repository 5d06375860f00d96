#include "devices/bms/bms_view.h"

#include <algorithm>

#include "link/block_helpers.h"
#include "link/register_sets.h"
#include "link/value_format.h"

namespace veltrona {
namespace {

// One past the highest journal record that the current read delivered; 0 when none came.
std::size_t JournalRecordsDelivered(const DeviceModel& model, const RegisterBlock& journal) {
    const std::size_t first = TransactionFirst(model, kBmsBlockJournal);
    const std::size_t end = std::min<std::size_t>(first + model.transaction.count, journal.count);
    for (std::size_t i = end; i > first; --i) {
        if (TestBit(journal.fresh_map, i - 1)) return (i - 1) / kBmsRecordRegisters + 1;
    }
    return 0;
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
    if (name == kBmsStatusByMeaning[0]) return VersionText(PairInSet(view.status, index));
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

void FollowBmsAnswer(const DeviceModel& model, TransactionOutcome outcome, BmsView& view) {
    if (model.current_block != kBmsBlockStatus || !Answered(outcome)) return;
    view.refusing = outcome == TransactionOutcome::kException;
}

void TakeReceivedValues(DeviceModel& model, BmsView& view) {
    if (!FollowReachability(model, view.not_available, view.availability_changed)) return;
    RegisterBlock* block = model.CurrentBlock();
    if (block == nullptr) return;
    if (model.current_block == kBmsBlockJournal) {
        view.journal_records =
            std::max(view.journal_records, JournalRecordsDelivered(model, *block));
    }
    if (std::any_of(block->fresh_map.begin(), block->fresh_map.end(),
                    [](std::uint8_t bits) { return bits != 0; })) {
        view.blocks_read |= static_cast<std::uint16_t>(1u << model.current_block);
    }
    TakeFreshRegisters(*block, model.current_block, BmsDescriptor,
                       ReceivedSet(view, model.current_block));
}

}  // namespace veltrona
