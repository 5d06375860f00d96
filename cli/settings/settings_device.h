#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "devices/bms/bms_settings_file.h"
#include "devices/bms/bms_view.h"
#include "devices/bus_devices.h"
#include "devices/charger/charger_blocks.h"
#include "devices/charger/charger_settings_workflow.h"
#include "devices/charger/charger_view.h"
#include "devices/inverter/inverter_blocks.h"
#include "devices/inverter/inverter_map.h"
#include "devices/inverter/inverter_settings_workflow.h"
#include "devices/inverter/inverter_texts.h"
#include "devices/inverter/inverter_view.h"
#include "devices/settings_workflow.h"
#include "link/device_model.h"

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
    // Builds the model at `index` of the list, enabled; false when it cannot be built.
    bool (*build)(DeviceList& list, std::uint8_t address) = nullptr;
    SettingsWorkflowDevice (*workflow)(SettingsViews& views) = nullptr;
    void (*port_opened)(SettingsViews& views) = nullptr;
    // After every read transaction, answered or not.
    void (*take_received)(DeviceModel& model, SettingsViews& views) = nullptr;
    // After every answered write reply of the settings block: its progress so far.
    SettingsWriteStep (*write_step)(const DeviceModel& model, SettingsViews& views) = nullptr;
    void (*queue_write)(DeviceModel& model, SettingsViews& views) = nullptr;
    // False, and nothing queued, when the device cannot take the command now.
    bool (*queue_command)(DeviceModel& model, SettingsViews& views, std::uint16_t code) = nullptr;
    // Whether the edited settings may be sent exactly as they stand; the log names each value
    // refused.
    bool (*check)(SettingsViews& views, std::ostream& log) = nullptr;
    // A device whose settings can only be read has no workflow: read takes these blocks and
    // saves the file compose makes of them.
    std::span<const std::uint16_t> file_blocks;
    std::optional<std::string> (*compose)(SettingsViews& views) = nullptr;
};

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
        [](DeviceList& list, std::uint8_t address) {
            list.models[kChargerIndex] = BuildDeviceModel(kChargerLayout, address, true);
            return list.models[kChargerIndex] != nullptr;
        },
        [](SettingsViews& views) { return ChargerSettingsWorkflow(views.charger); },
        [](SettingsViews& views) { MarkChargerPortOpened(views.charger); },
        [](DeviceModel& model, SettingsViews& views) { TakeReceivedValues(model, views.charger); },
        [](const DeviceModel& model, SettingsViews&) {
            return ChargerSettingsWriteStep(model, kChargerBlockSettings);
        },
        [](DeviceModel& model, SettingsViews& views) {
            QueueChargerSettingsWrite(model, views.charger);
        },
        [](DeviceModel&, SettingsViews&, std::uint16_t) { return false; },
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
        [](DeviceList& list, std::uint8_t address) {
            if (!CreateInverterModel(list, address)) return false;
            SetEnabled(*list.models[kInverterIndex], true);
            return true;
        },
        [](SettingsViews& views) { return InverterSettingsWorkflow(views.inverter); },
        [](SettingsViews& views) { MarkInverterPortOpened(views.inverter); },
        [](DeviceModel& model, SettingsViews& views) { TakeReceivedValues(model, views.inverter); },
        // A refusal must be taken before the next good reply of a one-register request hides it.
        [](const DeviceModel& model, SettingsViews& views) {
            TakeWriteResult(model, views.inverter);
            return InverterSettingsWriteStep(model, views.inverter, kInverterBlockSettings);
        },
        [](DeviceModel& model, SettingsViews& views) {
            QueueInverterBlockWrite(model, views.inverter, kInverterBlockSettings);
        },
        [](DeviceModel& model, SettingsViews& views, std::uint16_t code) {
            return QueueInverterCommand(model, views.inverter, code);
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
        [](DeviceList& list, std::uint8_t address) {
            if (!CreateBmsModel(list, address)) return false;
            SetEnabled(*list.models[kBmsIndex], true);
            return true;
        },
        nullptr,
        [](SettingsViews& views) { MarkBmsPortOpened(views.bms); },
        [](DeviceModel& model, SettingsViews& views) { TakeReceivedValues(model, views.bms); },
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
