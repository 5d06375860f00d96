/*
 * Adapts the inverter view to the generic settings workflow and adds the inverter's own rules.
 * InverterSettingsWorkflow fills a SettingsWorkflowDevice from the view's settings, link and
 * hidden sets, passing the source and defined flags by address so the workflow can update them.
 * Undo and Send call the workflow and then handle the hidden-edit mark in edit_flags. The limit
 * helpers give the numeric fields their ranges, treating a register as signed when its
 * descriptor's display code says so.
 */
#include "devices/inverter/inverter_settings_workflow.h"

#include "devices/inverter/inverter_map.h"

namespace veltrona {
namespace {

// The one descriptor display code taken as signed; any other code, or no descriptor, counts as
// unsigned.
constexpr std::uint16_t kDisplaySigned16 = 2;
// Mask over view.read_blocks: the published bounds are used only when both the minimum and the
// maximum block have been read.
constexpr std::uint8_t kLimitBlocks =
    1u << kInverterBlockSettingsMin | 1u << kInverterBlockSettingsMax;

bool SignedIn(std::size_t block, std::size_t index) {
    const RegisterDescriptor* descriptor = InverterDescriptor(block, index);
    return descriptor != nullptr && descriptor->display == kDisplaySigned16;
}

// The whole 16-bit range as a field shows it: -32768..32767 signed, 0..65535 unsigned.
FieldLimits FullRange(bool is_signed, std::int32_t increment) {
    return is_signed ? FieldLimits{-32768, 32767, increment} : FieldLimits{0, 65535, increment};
}

// Reinterprets the raw word: 0xFFFF reads as -1 when signed and as 65535 otherwise.
std::int32_t Read(std::uint16_t raw, bool is_signed) {
    return is_signed ? static_cast<std::int16_t>(raw) : raw;
}

}  // namespace

SettingsWorkflowDevice InverterSettingsWorkflow(InverterView& view) {
    SettingsWorkflowDevice device;
    device.title = kInverterSettingsTitle;
    device.keys = InverterSettingsKeys();
    device.edited = view.edited;
    device.received = view.received.settings;
    device.file = view.file_settings;
    device.link = view.link;
    device.received_link = view.received.link;
    device.extra = view.hidden;
    device.received_extra = view.received.hidden;
    device.source = &view.settings_source;
    device.defined = &view.settings_defined;
    device.not_available = view.not_available;
    return device;
}

void UndoInverterSettings(InverterView& view) {
    UndoWorkflowSettings(InverterSettingsWorkflow(view));
    // Clears only the hidden-edit bit and keeps any other bits of edit_flags.
    view.edit_flags &= static_cast<std::uint16_t>(~kInvEditHidden);
}

SendRefusal SendInverterSettings(LinkInbox& inbox, InverterView& view, bool loader_holds) {
    // The generic prechecks run first, and their refusal is returned as it stands, with nothing
    // queued.
    const SendRefusal refusal = SendPrecheck(InverterSettingsWorkflow(view));
    if (refusal != SendRefusal::kNone) return refusal;
    // The writes would wait and go out after the loader, unseen.
    if (loader_holds) return SendRefusal::kNotAvailable;
    // An invalid link set refuses the whole Send, so the settings block is not written either.
    if (!IsValidLinkSet(view.link)) return SendRefusal::kInvalidSettings;
    // Each is a writable block: the queue refuses only the others.
    (void)QueueInverterBlockWrite(inbox, view, kInverterBlockSettings);
    (void)QueueInverterBlockWrite(inbox, view, kInverterBlockLink);
    if ((view.edit_flags & kInvEditHidden) != 0) {
        // The mark is cleared before the hidden block is queued, so the next Send writes that
        // block again only after another hidden edit.
        view.edit_flags &= static_cast<std::uint16_t>(~kInvEditHidden);
        (void)QueueInverterBlockWrite(inbox, view, kInverterBlockHidden);
    }
    return SendRefusal::kNone;
}

FieldLimits InverterSettingLimits(const InverterView& view, std::size_t index,
                                  std::int32_t increment) {
    const bool is_signed = InverterSettingSigned(index);
    // An index past the 55 settings, or a missing bound block, falls back to the full range; the
    // index test also keeps the array reads below in bounds.
    if (index >= kInverterSettingsCount || (view.read_blocks & kLimitBlocks) != kLimitBlocks) {
        return FullRange(is_signed, increment);
    }
    // For a signed register with minimum 0xFF9C and maximum 0x0064, this gives -100..100.
    const std::int32_t minimum = Read(view.received.minimum[index], is_signed);
    const std::int32_t maximum = Read(view.received.maximum[index], is_signed);
    // A device that has not published sane bounds must not lock the field.
    if (minimum > maximum) return FullRange(is_signed, increment);
    return {minimum, maximum, increment};
}

FieldLimits InverterHiddenLimits(std::size_t index) {
    // Hidden registers get no device bounds: always the full range, always step 1.
    return FullRange(SignedIn(kInverterBlockHidden, index), 1);
}

bool InverterSettingSigned(std::size_t index) {
    return SignedIn(kInverterBlockSettings, index);
}

}  // namespace veltrona
