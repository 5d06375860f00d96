/*
 * Connects the charger's settings to the shared settings workflow. ChargerSettingsWorkflow gathers
 * the view's edited, received and file settings, its link sets, its settings source and its
 * availability into one SettingsWorkflowDevice. Each action builds a fresh device and passes it to
 * the matching generic function. Send adds the charger's own checks and queues the settings block
 * before the link block. ChargerSettingsWriteStep turns a block's write state into the step the
 * workflow shows.
 */
#include "devices/charger/charger_settings_workflow.h"

#include "devices/charger/charge_profile.h"
#include "devices/charger/charger_blocks.h"
#include "devices/charger/charger_map.h"

namespace veltrona {

// source and defined are passed as pointers so the generic functions can change them on the view
// itself.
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

SendRefusal SendChargerSettings(LinkInbox& inbox, ChargerView& view) {
    // The generic checks run first, and their refusal is returned before validation touches the
    // edited settings.
    const SendRefusal refusal = SendPrecheck(ChargerSettingsWorkflow(view));
    if (refusal != SendRefusal::kNone) return refusal;
    // Validation corrects the edited settings whether it passes or not.
    if (!ValidateSettings(view.received.capability, view.edited).ok ||
        !IsValidChargerLinkSet(view.link)) {
        return SendRefusal::kInvalidSettings;
    }
    // Writes are queued only when both checks pass: the settings block first, then the link block.
    QueueChargerSettingsWrite(inbox, view);
    QueueChargerLinkWrite(inbox, view);
    return SendRefusal::kNone;
}

void QueueChargerSettingsWrite(LinkInbox& inbox, ChargerView& view) {
    // The request is dereferenced without a check, so ChargerWriteRequestOf must give one for
    // block 2 here and for block 4 below.
    QueueChargerWrite(inbox, view, *ChargerWriteRequestOf(view, kChargerBlockSettings));
}

void QueueChargerLinkWrite(LinkInbox& inbox, ChargerView& view) {
    QueueChargerWrite(inbox, view, *ChargerWriteRequestOf(view, kChargerBlockLink));
}

SettingsWriteStep ChargerSettingsWriteStep(const BlockWriteState& state) {
    // count is the number of map bytes fully written before the first pending byte or error. The
    // data-error flag of the result becomes the step's error.
    const ChargerWriteProgress progress = ChargerWriteProgressOf(state);
    return SettingsWriteStep{state.map_bytes, progress.count,
                             (progress.result & kChrgWriteProgressDataError) != 0};
}

}  // namespace veltrona
