/*
 * Turns each interface request into a function on one device's model and runs it through Apply,
 * either handed to the route's owning thread or run at once on the caller's thread. The work
 * closure captures the device list's address, the client and the route rather than the inbox.
 * Loader requests return a BootReport: from routed work it travels back to the interface thread
 * through the route's Tell, otherwise the client gets it directly. ApplyWrite holds the write step
 * itself, so the same change can be made to a model without the inbox.
 */
#include "link/link_inbox.h"

#include <algorithm>
#include <memory>

#include "link/block_helpers.h"

namespace veltrona {

void LinkInbox::Apply(std::size_t device,
                      std::function<std::optional<BootReport>(DeviceModel&)> apply) {
    // Copies, not the inbox: work may run after its owner has let it go.
    auto work = [devices = &devices_, client = client_, route = route_, device,
                 apply = std::move(apply)](bool routed) {
        // When At finds no model for the index, the request is dropped without a report.
        DeviceModel* model = devices->At(device);
        if (model == nullptr) return;
        std::optional<BootReport> report = apply(*model);
        // Only loader requests return a report; the others give nullopt, and with no client nobody
        // is told.
        if (!report || client == nullptr) return;
        // Unrouted work already runs on the interface thread, so the client is called at once.
        if (!routed) {
            client->OnBootReport(device, *report);
            return;
        }
        // Routed work runs on the worker's thread; the report is moved into the closure so the
        // client sees it later on the interface thread.
        route->Tell([client, device, report = std::move(*report)] {
            client->OnBootReport(device, report);
        });
    };
    // The route keeps its own copy of work, which is why everything work captures must be
    // copyable; false from Take means no worker owns the models, so the work runs now.
    if (route_ != nullptr && route_->Take([work] { work(true); })) return;
    work(false);
}

void LinkInbox::Write(std::size_t device, const WriteRequest& request) {
    Apply(device, [request](DeviceModel& model) {
        ApplyWrite(model, request);
        return std::nullopt;
    });
}

void LinkInbox::CancelWrite(std::size_t device, std::uint16_t block) {
    Apply(device, [block](DeviceModel& model) {
        // A block index past the model's blocks is ignored, as in every block request here.
        if (block < model.blocks.size()) veltrona::CancelWrite(model.blocks[block]);
        return std::nullopt;
    });
}

void LinkInbox::Enable(std::size_t device, bool enabled) {
    Apply(device, [enabled](DeviceModel& model) {
        SetEnabled(model, enabled);
        return std::nullopt;
    });
}

void LinkInbox::SetAddress(std::size_t device, std::uint8_t address) {
    Apply(device, [address](DeviceModel& model) {
        SetBusAddress(model, address);
        return std::nullopt;
    });
}

void LinkInbox::ReadOnce(std::size_t device, std::uint16_t block) {
    Apply(device, [block](DeviceModel& model) {
        if (block < model.blocks.size()) model.blocks[block].poll_mode |= kPollReadOnce;
        return std::nullopt;
    });
}

void LinkInbox::StopReads(std::size_t device, std::uint16_t block) {
    Apply(device, [block](DeviceModel& model) {
        if (block < model.blocks.size()) {
            // Clears both read flags; the cast is needed because ~ yields an int.
            model.blocks[block].poll_mode &=
                static_cast<std::uint8_t>(~(kPollReadOnce | kPollReadEvery));
        }
        return std::nullopt;
    });
}

void ApplyWrite(DeviceModel& model, const WriteRequest& request) {
    if (request.block >= model.blocks.size()) return;
    RegisterBlock& block = model.blocks[request.block];
    // The sequence is taken even before the values, so later reports name this request.
    block.write_sequence = request.sequence;
    // At most the block's size is copied: 10 values into an 8-register block copy 8, while 3
    // values leave registers 3 onward as they were.
    const std::size_t n = std::min(request.values.size(), block.values_to_write.size());
    std::copy_n(request.values.begin(), n, block.values_to_write.begin());
    // A count of 0 writes the whole block with its last result reset to 0.
    if (request.count == 0) {
        block.last_write_result = 0;
        RequestWholeBlockWrite(block);
        return;
    }
    RequestRegistersWrite(block, request.first, request.count);
    RequestWriteOnce(block);
}

void LinkInbox::SelectBoot(std::size_t device, BootSelection selection) {
    Apply(device, [selection](DeviceModel& model) -> std::optional<BootReport> {
        // A device without a loader gives no report, so the client hears nothing.
        if (!model.boot) return std::nullopt;
        BootSession& session = model.boot->session;
        SelectBootDevice(session, selection.selected);
        session.headless = selection.headless;
        // A headless run stops the device's polling.
        if (selection.headless) SuspendPolling(model);
        return BootReportOf(model, BootEvent::kSelect);
    });
}

void LinkInbox::Boot(std::size_t device, BootStep step) {
    Apply(device, [step](DeviceModel& model) -> std::optional<BootReport> {
        if (!model.boot) return std::nullopt;
        const BootStepResult result = RequestBootStep(model.boot->session, model, step);
        BootReport report = BootReportOf(model, BootEvent::kStep);
        report.step = result;
        return report;
    });
}

void LinkInbox::LoadImage(std::size_t device, FirmwareImage image) {
    // Shared, so that the work stays copyable; the image is moved into the model once.
    auto held = std::make_shared<FirmwareImage>(std::move(image));
    Apply(device, [held](DeviceModel& model) -> std::optional<BootReport> {
        if (!model.boot) return std::nullopt;
        const bool installed = InstallFirmware(model, std::move(*held));
        BootReport report = BootReportOf(model, BootEvent::kImage);
        // The step reports success only when InstallFirmware accepted the image, otherwise the
        // refusal message.
        report.step = {installed, installed ? BootMessage::kNone : BootMessage::kImageRefused};
        return report;
    });
}

void LinkInbox::AbandonBoot(std::size_t device) {
    Apply(device, [](DeviceModel& model) -> std::optional<BootReport> {
        if (!model.boot) return std::nullopt;
        BootReplyResult result = AbandonBootRun(model.boot->session, model);
        BootReport report = BootReportOf(model, BootEvent::kAbandon);
        report.reply = std::move(result);
        return report;
    });
}

}  // namespace veltrona
