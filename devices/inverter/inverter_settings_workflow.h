#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "devices/inverter/inverter_view.h"
#include "devices/settings_workflow.h"
#include "ui/typed_value.h"

namespace veltrona {

// First line of an inverter settings file.
inline constexpr std::string_view kInverterSettingsTitle = "НАСТРОЙКИ ПРИБОРА ТЛ-7150";

// The inverter's part in the settings workflow: settings block 2 with its 55 keys, link
// block 5, the hidden block 7 as the extra set.
[[nodiscard]] SettingsWorkflowDevice InverterSettingsWorkflow(InverterView& view);

// Undo as the workflow's, and the hidden-edit mark cleared with the hidden set restored.
void UndoInverterSettings(InverterView& view);

// Send: the prechecks, the loader's hold on the inverter (not available) and the link set's
// check (nothing queued on a refusal), then blocks 2 and
// 5 queued for writing, and block 7 when a hidden setting was edited since the last Send (the
// mark is cleared).
[[nodiscard]] SendRefusal SendInverterSettings(LinkInbox& inbox, InverterView& view,
                                               bool loader_holds);

// Range of settings register `index` (0..54) with the field's increment: the device's minimum
// and maximum blocks once both were read and minimum <= maximum (signed registers read
// signed), else the register's full range.
[[nodiscard]] FieldLimits InverterSettingLimits(const InverterView& view, std::size_t index,
                                                std::int32_t increment);
// Range of hidden register `index` (0..31): its full range, increment 1.
[[nodiscard]] FieldLimits InverterHiddenLimits(std::size_t index);
// Whether register `index` of the settings block holds a signed value.
[[nodiscard]] bool InverterSettingSigned(std::size_t index);

}  // namespace veltrona
