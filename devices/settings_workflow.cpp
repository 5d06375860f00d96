/*
 * Moves a device's settings between the received blocks, the last file load, the edited copy, the
 * link set and the extra set, all spans over the device's view. Open and Receive record where the
 * edited set came from in source and set defined. Undo reads source to pick its origin, and
 * SendPrecheck reads defined.
 */
#include "devices/settings_workflow.h"

#include <algorithm>
#include <vector>

namespace veltrona {
namespace {

constexpr std::uint16_t kLastBusAddress = 247;
constexpr std::uint16_t kLastBaudCode = 5;
constexpr std::uint16_t kLastFrameCode = 2;

// Copies only the shorter length; a longer target keeps its tail, and a size mismatch is no error.
void CopySet(std::span<const std::uint16_t> from, std::span<std::uint16_t> to) {
    std::copy_n(from.begin(), std::min(from.size(), to.size()), to.begin());
}

// Null flag pointers are skipped.
void Mark(const SettingsWorkflowDevice& device, std::uint8_t source) {
    if (device.source != nullptr) *device.source = source;
    if (device.defined != nullptr) *device.defined = true;
}

}  // namespace

bool OpenWorkflowSettings(const SettingsWorkflowDevice& device, const std::filesystem::path& path,
                          const MessageSink& messages) {
    // The load starts from the current file values, so keys absent from the file keep them. It is
    // taken over only if the load succeeds.
    std::vector<std::uint16_t> loaded(device.file.begin(), device.file.end());
    if (!LoadDeviceSettings(path, device.title, device.keys, loaded, messages)) return false;
    CopySet(loaded, device.file);
    // The file set must be updated first, because the edited set is copied from it.
    CopySet(device.file, device.edited);
    // The file holds no link settings.
    CopySet(device.received_link, device.link);
    Mark(device, 1);
    return true;
}

bool SaveWorkflowSettings(const SettingsWorkflowDevice& device, const std::filesystem::path& chosen,
                          const MessageSink& messages) {
    return SaveDeviceSettings(chosen, device.title, device.keys, device.edited, messages);
}

bool ReceiveWorkflowSettings(const SettingsWorkflowDevice& device) {
    if (device.not_available) return false;
    CopySet(device.received, device.edited);
    CopySet(device.received_link, device.link);
    CopySet(device.received_extra, device.extra);
    Mark(device, 0);
    return true;
}

void UndoWorkflowSettings(const SettingsWorkflowDevice& device) {
    // A null source counts as received.
    const bool from_file = device.source != nullptr && *device.source == 1;
    CopySet(from_file ? std::span<const std::uint16_t>(device.file) : device.received,
            device.edited);
    CopySet(device.received_link, device.link);
    CopySet(device.received_extra, device.extra);
}

bool IsValidLinkSet(std::span<const std::uint16_t> link) {
    if (link.size() < 3) return false;
    // For example, a frame word of 0x0102 gives parity 1 and stop bits 2, which is valid. A word
    // of 0x0300 gives parity 3, which is refused.
    const std::uint16_t parity = link[2] >> 8;
    const std::uint16_t stop_bits = link[2] & 0xFF;
    // Address 0 is refused.
    return link[0] >= 1 && link[0] <= kLastBusAddress && link[1] <= kLastBaudCode &&
           parity <= kLastFrameCode && stop_bits <= kLastFrameCode;
}

std::string_view SendRefusalText(SendRefusal refusal) {
    switch (refusal) {
        case SendRefusal::kNotAvailable:
            return kSettingsNotAvailable;
        case SendRefusal::kUndefined:
            return kSettingsUndefined;
        case SendRefusal::kInvalidSettings:
            return kSettingsInvalid;
        case SendRefusal::kNone:
            break;
    }
    // kNone has no text.
    return {};
}

SendRefusal SendPrecheck(const SettingsWorkflowDevice& device) {
    if (device.not_available) return SendRefusal::kNotAvailable;
    // kInvalidSettings is never returned here; that check is left to each device.
    if (device.defined == nullptr || !*device.defined) return SendRefusal::kUndefined;
    return SendRefusal::kNone;
}

}  // namespace veltrona
