#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "cli/settings/settings_reports.h"
#include "devices/bms/bms_map.h"
#include "devices/bms/bms_settings_file.h"
#include "devices/bms/bms_view.h"
#include "devices/bus_devices.h"
#include "devices/charger/charger_blocks.h"
#include "devices/charger/charger_map.h"
#include "devices/charger/charger_settings_workflow.h"
#include "devices/charger/charger_view.h"
#include "devices/inverter/inverter_blocks.h"
#include "devices/inverter/inverter_map.h"
#include "devices/inverter/inverter_settings_workflow.h"
#include "devices/inverter/inverter_texts.h"
#include "devices/inverter/inverter_view.h"
#include "devices/settings_workflow.h"
#include "link/device_model.h"
#include "link/link_inbox.h"
#include "link/transaction_report.h"

namespace veltrona {

// The views of the devices with settings; a run uses its device's alone.
struct SettingsViews {
    ChargerView charger;
    InverterView inverter;
    BmsView bms;
};

// What the settings tool needs of one device kind: the monitor's model, view and workflow
// for it, the blocks it reads and writes, and how it keeps settings over a power cycle.
struct SettingsDevice {
    std::size_t index = 0;  // in the device list; its --device key
    std::string_view name;  // in messages
    std::span<const BlockLayout> blocks;
    std::uint16_t settings_block = 0;
    // What the check before a write needs from the device, read first, and what the log
    // calls that read.
    std::span<const std::uint16_t> check_blocks;
    std::string_view check_read;
    // The command that copies the settings from RAM to EEPROM, and its block; 0 when the
    // device keeps what it is sent.
    std::uint16_t save_command = 0;
    std::uint16_t command_block = 0;
    // Builds the model at `index` of the list, not yet enabled; false when it cannot be built.
    bool (*build)(DeviceList& list, std::uint8_t address) = nullptr;
    SettingsWorkflowDevice (*workflow)(SettingsViews& views) = nullptr;
    void (*port_opened)(SettingsViews& views) = nullptr;
    // After every read report, answered or not; `raw` is the block's values read so far.
    void (*take_received)(const TransactionReport& report, std::span<const std::uint16_t> raw,
                          SettingsViews& views) = nullptr;
    // After every answered write of the settings block: its progress so far.
    SettingsWriteStep (*write_step)(const TransactionReport& report,
                                    SettingsViews& views) = nullptr;
    // The edited settings as the write of the settings block.
    WriteRequest (*settings_write)(SettingsViews& views) = nullptr;
    // Nothing when the device cannot take the command now.
    std::optional<WriteRequest> (*command_write)(SettingsViews& views,
                                                 std::uint16_t code) = nullptr;
    // Whether the edited settings may be sent exactly as they stand; the log names each value
    // refused.
    bool (*check)(SettingsViews& views, std::ostream& log) = nullptr;
    // A device whose settings can only be read has no workflow: read takes these blocks and
    // saves the file compose makes of them.
    std::span<const std::uint16_t> file_blocks;
    std::optional<std::string> (*compose)(SettingsViews& views) = nullptr;
};

// The inverter's command with no parameter as a write of its registers; nothing while the
// inverter is not available (settings_actions.cpp).
[[nodiscard]] std::optional<WriteRequest> InverterCommandWrite(InverterView& view,
                                                               std::uint16_t code);

// The checks before a write (settings_actions.cpp): the monitor's validation for the charger,
// the limits the inverter publishes for the inverter.
bool CheckChargerSettings(SettingsViews& views, std::ostream& log);
bool CheckInverterSettings(SettingsViews& views, std::ostream& log);

inline constexpr std::uint16_t kChargerCheckBlocks[] = {kChargerBlockCapability};
inline constexpr std::uint16_t kInverterCheckBlocks[] = {kInverterBlockSettingsMin,
                                                         kInverterBlockSettingsMax};

inline constexpr SettingsDevice kSettingsDevices[] = {
    {
        kChargerIndex,
        "charger",
        kChargerBlocks,
        kChargerBlockSettings,
        kChargerCheckBlocks,
        "capability read",
        0,
        0,
        CreateChargerModel,
        [](SettingsViews& views) { return ChargerSettingsWorkflow(views.charger); },
        [](SettingsViews& views) { MarkChargerPortOpened(views.charger); },
        [](const TransactionReport& report, std::span<const std::uint16_t> raw,
           SettingsViews& views) { TakeReadReport(report, raw, ChargerDescriptor, views.charger); },
        [](const TransactionReport& report, SettingsViews&) {
            return ChargerSettingsWriteStep(report.write);
        },
        [](SettingsViews& views) {
            return *ChargerWriteRequestOf(views.charger, kChargerBlockSettings);
        },
        [](SettingsViews&, std::uint16_t) { return std::optional<WriteRequest>{}; },
        CheckChargerSettings,
        {},
        nullptr,
    },
    {
        kInverterIndex,
        "inverter",
        kInverterBlocks,
        kInverterBlockSettings,
        kInverterCheckBlocks,
        "limits read",
        kInvCmdSaveSettings,
        kInverterBlockIdent,
        CreateInverterModel,
        [](SettingsViews& views) { return InverterSettingsWorkflow(views.inverter); },
        [](SettingsViews& views) { MarkInverterPortOpened(views.inverter); },
        [](const TransactionReport& report, std::span<const std::uint16_t> raw,
           SettingsViews& views) {
            TakeReadReport(report, raw, InverterDescriptor, views.inverter);
        },
        // A refusal must be kept before the next good reply of a one-register request hides it.
        [](const TransactionReport& report, SettingsViews& views) {
            TakeWriteResult(report, views.inverter);
            return InverterSettingsWriteStep(report.write, views.inverter, kInverterBlockSettings);
        },
        [](SettingsViews& views) {
            // A result left by an earlier write must not count against this one.
            views.inverter.failed_writes &=
                static_cast<std::uint8_t>(~(1u << kInverterBlockSettings));
            return *InverterWriteRequestOf(views.inverter, kInverterBlockSettings);
        },
        [](SettingsViews& views, std::uint16_t code) {
            return InverterCommandWrite(views.inverter, code);
        },
        CheckInverterSettings,
        {},
        nullptr,
    },
    {
        kBmsIndex,
        "BMS",
        kBmsBlocks,
        0,
        {},
        {},
        0,
        0,
        CreateBmsModel,
        nullptr,
        [](SettingsViews& views) { MarkBmsPortOpened(views.bms); },
        [](const TransactionReport& report, std::span<const std::uint16_t> raw,
           SettingsViews& views) { TakeReadReport(report, raw, BmsDescriptor, views.bms); },
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        kBmsSettingsBlocks,
        [](SettingsViews& views) { return ComposeBmsSettings(views.bms); },
    },
};

// The device of list index `index` that has settings; null for one without.
inline const SettingsDevice* FindSettingsDevice(std::size_t index) {
    for (const SettingsDevice& device : kSettingsDevices) {
        if (device.index == index) return &device;
    }
    return nullptr;
}

}  // namespace veltrona
