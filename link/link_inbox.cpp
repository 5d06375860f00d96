#include "link/link_inbox.h"

#include <algorithm>

#include "link/block_helpers.h"

namespace veltrona {

void LinkInbox::Write(std::size_t device, const WriteRequest& request) {
    if (DeviceModel* model = devices_.At(device)) ApplyWrite(*model, request);
}

void LinkInbox::CancelWrite(std::size_t device, std::uint16_t block) {
    DeviceModel* model = devices_.At(device);
    if (model != nullptr && block < model->blocks.size())
        veltrona::CancelWrite(model->blocks[block]);
}

void LinkInbox::Enable(std::size_t device, bool enabled) {
    if (DeviceModel* model = devices_.At(device)) SetEnabled(*model, enabled);
}

void LinkInbox::SetAddress(std::size_t device, std::uint8_t address) {
    if (DeviceModel* model = devices_.At(device)) SetBusAddress(*model, address);
}

void LinkInbox::ReadOnce(std::size_t device, std::uint16_t block) {
    DeviceModel* model = devices_.At(device);
    if (model != nullptr && block < model->blocks.size())
        model->blocks[block].poll_mode |= kPollReadOnce;
}

void LinkInbox::StopReads(std::size_t device, std::uint16_t block) {
    DeviceModel* model = devices_.At(device);
    if (model != nullptr && block < model->blocks.size()) {
        model->blocks[block].poll_mode &=
            static_cast<std::uint8_t>(~(kPollReadOnce | kPollReadEvery));
    }
}

void ApplyWrite(DeviceModel& model, const WriteRequest& request) {
    if (request.block >= model.blocks.size()) return;
    RegisterBlock& block = model.blocks[request.block];
    const std::size_t n = std::min(request.values.size(), block.values_to_write.size());
    std::copy_n(request.values.begin(), n, block.values_to_write.begin());
    if (request.count == 0) {
        block.last_write_result = 0;
        RequestWholeBlockWrite(block);
        return;
    }
    RequestRegistersWrite(block, request.first, request.count);
    RequestWriteOnce(block);
}

}  // namespace veltrona
