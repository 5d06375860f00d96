#pragma once

#include <span>

#include "devices/device_descriptions.h"

class QWidget;

namespace veltrona {

struct ApplicationWindows;
struct MainWindowPeers;

// What the main window has of one bus device.
struct DeviceWindow {
    // Its toolbar button: object name, caption and picture; the tip is the device's name.
    const char* tool;
    const char* caption;
    const char* picture;
    // Creates the device's window at its place in the fixed start-up order.
    void (*create)(ApplicationWindows& windows);
    // Null until the window is attached.
    QWidget* (*window)(const MainWindowPeers& peers);
};

// In device-list order.
[[nodiscard]] std::span<const DeviceWindow, kDeviceKindCount> DeviceWindows();

}  // namespace veltrona
