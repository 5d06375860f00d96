/*
 * Holds one fixed entry per device kind, in device-list order: its toolbar button's object name,
 * caption and picture, a function that creates its window in the matching ApplicationWindows slot,
 * and one that reads that window back from the main window's peers. DeviceWindows hands out this
 * static table as a fixed-size span.
 */
#include "shell/device_windows.h"

#include <array>
#include <memory>

#include "devices/bms/bms_window.h"
#include "devices/charger/charger_window.h"
#include "devices/inverter/inverter_window.h"
#include "shell/application_windows.h"

namespace veltrona {
namespace {

constexpr std::array<DeviceWindow, kDeviceKindCount> kWindows{{
    {"tbtnChrgNet", "Тарволен", "tb_chrgnet",
     [](ApplicationWindows& windows) { windows.chrgNet = std::make_unique<TFormChrgNet>(); },
     [](const MainWindowPeers& peers) -> QWidget* { return peers.chrgNet; }},
    {"tbtnDcacBox", "ТЛ", "tb_dcacbox",
     [](ApplicationWindows& windows) { windows.dcacBox = std::make_unique<TFormDcacBox>(); },
     [](const MainWindowPeers& peers) -> QWidget* { return peers.dcacBox; }},
    {"tbtnSku", "СКУ", "tb_sku",
     [](ApplicationWindows& windows) { windows.sku = std::make_unique<TFormSku>(); },
     [](const MainWindowPeers& peers) -> QWidget* { return peers.sku; }},
}};

}  // namespace

std::span<const DeviceWindow, kDeviceKindCount> DeviceWindows() {
    return kWindows;
}

}  // namespace veltrona
