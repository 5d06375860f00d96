#include "cli/poll/mqtt/mqtt_discovery.h"

#include <set>
#include <string>
#include <vector>

#include "cli/poll/mqtt/mqtt_discovery_config.h"
#include "cli/poll/mqtt/mqtt_json.h"

namespace veltrona {
namespace {

// The strings of a JSON array of strings as the list below is written; none for anything else.
std::vector<std::string> TopicList(std::string_view json) {
    std::vector<std::string> topics;
    bool in_string = false, escaped = false;
    for (const char c : json) {
        if (!in_string) {
            if (c == '"') in_string = true, topics.emplace_back();
        } else if (escaped || (c != '\\' && c != '"')) {
            topics.back() += c;
            escaped = false;
        } else {
            escaped = c == '\\';
            in_string = c != '"';
        }
    }
    return topics;
}

}  // namespace

// The config topics a run announces stay retained on PREFIX/discovery. Watching that topic
// brings the former run's list first after each connect, this run's own after it; what the
// former run announced and this one does not is cleared with an empty retained payload.
// Subscribing to the whole discovery prefix instead would fetch every other integration's
// configs, with no sign of when the retained ones have all come.
void AnnounceDevices(MqttPublisher& publisher, std::string_view discovery_prefix,
                     std::string_view prefix, const BusDeviceSettings& devices) {
    const DiscoveryPrefixes prefixes{discovery_prefix, prefix};
    std::vector<DiscoveryConfig> configs{PollerDiscoveryConfig(prefixes)};
    for (std::size_t device = 0; device < devices.enabled.size(); ++device) {
        if (!devices.enabled[device]) continue;
        for (DiscoveryConfig& config :
             DeviceDiscoveryConfigs(prefixes, device, devices.address[device]))
            configs.push_back(std::move(config));
    }
    std::set<std::string> announced;
    std::string list = "[";
    for (DiscoveryConfig& config : configs) {
        if (list.size() > 1) list += ',';
        list += JsonString(config.topic);
        announced.insert(config.topic);
        publisher.Offer(config.topic, std::move(config.payload));
    }
    publisher.Watch(std::string(prefix) + "/discovery",
                    [&publisher, announced = std::move(announced)](std::string_view payload) {
                        for (const std::string& topic : TopicList(payload)) {
                            if (!announced.contains(topic)) publisher.Offer(topic, {});
                        }
                    });
    publisher.Offer(std::string(prefix) + "/discovery", list + ']');
}

}  // namespace veltrona
