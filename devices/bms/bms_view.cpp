#include "devices/bms/bms_view.h"

#include "link/block_helpers.h"
#include "link/register_sets.h"

namespace veltrona {

std::optional<ViewRegister> ViewSets<BmsView>::Locate(std::uint16_t address) {
    const auto where = BmsLocate(address);
    if (!where) return std::nullopt;
    return ViewRegister{where->block, where->index};
}

void MarkBmsPortOpened(BmsView& view) {
    view.not_available = true;
    view.availability_changed = 0;
}

void TakeReceivedValues(DeviceModel& model, BmsView& view) {
    if (!FollowReachability(model, view.not_available, view.availability_changed)) return;
    RegisterBlock* block = model.CurrentBlock();
    if (block == nullptr) return;
    TakeFreshRegisters(*block, model.current_block, BmsDescriptor,
                       ReceivedSet(view, model.current_block));
}

}  // namespace veltrona
