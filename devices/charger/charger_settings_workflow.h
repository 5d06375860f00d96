#pragma once

#include <filesystem>
#include <string_view>

#include "devices/charger/charger_view.h"
#include "devices/settings_workflow.h"
#include "devices/settings_write_step.h"
#include "files/file_messages.h"
#include "link/device_model.h"
#include "link/link_inbox.h"
#include "link/transaction_report.h"

namespace veltrona {

// First line of a charger settings file.
inline constexpr std::string_view kChargerSettingsTitle = "НАСТРОЙКИ ПРИБОРА ТАРВОЛЕН";

// The charger's part in the settings workflow: settings block 2 with its 256 keys, link
// block 4, no extra set.
[[nodiscard]] SettingsWorkflowDevice ChargerSettingsWorkflow(ChargerView& view);

// Open: loads the file into a copy of the file settings and takes it over only when the whole
// file was read, so a failed load changes nothing. On success the edited settings are the file
// settings, the link set is the received one and the source is 1.
[[nodiscard]] bool OpenChargerSettings(ChargerView& view, const std::filesystem::path& path,
                                       const MessageSink& messages);

// Save: the edited settings as they stand, without validation.
bool SaveChargerSettings(ChargerView& view, const std::filesystem::path& chosen,
                         const MessageSink& messages);

// Receive: the values polled last become the edited settings and the link set; source 0.
// False (nothing done) while the charger is not available.
[[nodiscard]] bool ReceiveChargerSettings(ChargerView& view);

// Undo: back to the file settings (source 1) or the received settings (source 0); the link set
// back to the received one.
void UndoChargerSettings(ChargerView& view);

// A link set the device can take: address 1..247, baud code 0..5, parity and stop-bit codes
// 0..2 (high and low byte of the frame format).
[[nodiscard]] bool IsValidChargerLinkSet(const ChargerLinkValues& link);

// Send: the checks, then validation of the edited settings (corrections stay, passed or not),
// then the settings block and the link block queued for writing. The text of a refusal is
// SendRefusalText.
[[nodiscard]] SendRefusal SendChargerSettings(LinkInbox& inbox, ChargerView& view);

// The write of one block as Send queues it: every register of the block, from the edited
// settings (block 2) or the link set (block 4), the block's earlier progress and result
// forgotten.
void QueueChargerSettingsWrite(LinkInbox& inbox, ChargerView& view);
void QueueChargerLinkWrite(LinkInbox& inbox, ChargerView& view);

// The write progress of block 2 or 4 from a write report's state.
[[nodiscard]] SettingsWriteStep ChargerSettingsWriteStep(const BlockWriteState& state);

}  // namespace veltrona
