#pragma once

#include <string_view>

#include "cli/poll/mqtt/mqtt_publisher.h"
#include "devices/bus_devices.h"

namespace veltrona {

// Offers the discovery configs of the poller and of every enabled device, and clears those a
// former run announced that this one does not. Before the publisher starts.
void AnnounceDevices(MqttPublisher& publisher, std::string_view discovery_prefix,
                     std::string_view prefix, const BusDeviceSettings& devices);

}  // namespace veltrona
