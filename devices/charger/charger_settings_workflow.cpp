#include "devices/charger/charger_settings_workflow.h"

#include "devices/charger/charge_profile.h"
#include "devices/charger/charger_blocks.h"
#include "devices/charger/charger_map.h"
#include "link/block_helpers.h"

namespace veltrona {
namespace {

// Every register of the block into the edit and write-request maps, then one write of it.
void QueueWholeBlock(DeviceModel& model, const ChargerView& view, std::uint16_t block_index) {
    if (block_index >= model.blocks.size()) return;
    RegisterBlock& block = model.blocks[block_index];
    model.write_block = block_index;
    model.write_step = 0;
    PutValuesToWrite(model, view);
    RequestWholeBlockWrite(block);
}

}  // namespace

SettingsWorkflowDevice ChargerSettingsWorkflow(ChargerView& view) {
    SettingsWorkflowDevice device;
    device.title = kChargerSettingsTitle;
    device.keys = ChargerSettingsKeys();
    device.edited = view.edited;
    device.received = view.received.settings;
    device.file = view.file_settings;
    device.link = view.link;
    device.received_link = view.received.link;
    device.source = &view.settings_source;
    device.defined = &view.settings_defined;
    device.not_available = view.not_available;
    return device;
}

bool OpenChargerSettings(ChargerView& view, const std::filesystem::path& path,
                         const MessageSink& messages) {
    return OpenWorkflowSettings(ChargerSettingsWorkflow(view), path, messages);
}

bool SaveChargerSettings(ChargerView& view, const std::filesystem::path& chosen,
                         const MessageSink& messages) {
    return SaveWorkflowSettings(ChargerSettingsWorkflow(view), chosen, messages);
}

bool ReceiveChargerSettings(ChargerView& view) {
    return ReceiveWorkflowSettings(ChargerSettingsWorkflow(view));
}

void UndoChargerSettings(ChargerView& view) {
    UndoWorkflowSettings(ChargerSettingsWorkflow(view));
}

bool IsValidChargerLinkSet(const ChargerLinkValues& link) {
    return IsValidLinkSet(link);
}

SendRefusal SendChargerSettings(DeviceModel& model, ChargerView& view) {
    const SendRefusal refusal = SendPrecheck(ChargerSettingsWorkflow(view));
    if (refusal != SendRefusal::kNone) return refusal;
    // Validation corrects the edited settings whether it passes or not.
    if (!ValidateSettings(view.received.capability, view.edited).ok ||
        !IsValidChargerLinkSet(view.link)) {
        return SendRefusal::kInvalidSettings;
    }
    QueueChargerSettingsWrite(model, view);
    QueueChargerLinkWrite(model, view);
    return SendRefusal::kNone;
}

void QueueChargerSettingsWrite(DeviceModel& model, const ChargerView& view) {
    QueueWholeBlock(model, view, kChargerBlockSettings);
}

void QueueChargerLinkWrite(DeviceModel& model, const ChargerView& view) {
    QueueWholeBlock(model, view, kChargerBlockLink);
}

SettingsWriteStep ChargerSettingsWriteStep(const DeviceModel& model, std::size_t block) {
    SettingsWriteStep step;
    if (block >= model.blocks.size()) return step;
    const ChargerWriteProgress progress = ChargerWriteProgressOf(model, block);
    step.maximum = model.blocks[block].map_bytes;
    step.position = progress.count;
    step.failed = (progress.result & kChrgWriteProgressDataError) != 0;
    return step;
}

}  // namespace veltrona
