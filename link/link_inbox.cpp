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

void LinkInbox::SelectBoot(std::size_t device, BootSelection selection) {
    DeviceModel* model = devices_.At(device);
    if (model == nullptr || !model->boot) return;
    BootSession& session = model->boot->session;
    SelectBootDevice(session, selection.selected);
    session.headless = selection.headless;
    if (selection.headless) SuspendPolling(*model);
    TellBoot(device, BootReportOf(*model, BootEvent::kSelect));
}

void LinkInbox::Boot(std::size_t device, BootStep step) {
    DeviceModel* model = devices_.At(device);
    if (model == nullptr || !model->boot) return;
    const BootStepResult result = RequestBootStep(model->boot->session, *model, step);
    BootReport report = BootReportOf(*model, BootEvent::kStep);
    report.step = result;
    TellBoot(device, report);
}

void LinkInbox::LoadImage(std::size_t device, FirmwareImage image) {
    DeviceModel* model = devices_.At(device);
    if (model == nullptr || !model->boot) return;
    const bool installed = InstallFirmware(*model, std::move(image));
    BootReport report = BootReportOf(*model, BootEvent::kImage);
    report.step = {installed, installed ? std::string_view{} : kImageRefused};
    TellBoot(device, report);
}

void LinkInbox::AbandonBoot(std::size_t device) {
    DeviceModel* model = devices_.At(device);
    if (model == nullptr || !model->boot) return;
    BootReplyResult result = AbandonBootRun(model->boot->session, *model);
    BootReport report = BootReportOf(*model, BootEvent::kAbandon);
    report.reply = std::move(result);
    TellBoot(device, report);
}

void LinkInbox::TellBoot(std::size_t device, const BootReport& report) {
    if (client_ != nullptr) client_->OnBootReport(device, report);
}

}  // namespace veltrona
