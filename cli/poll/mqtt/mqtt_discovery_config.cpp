/*
 * Builds home-automation MQTT discovery configs as JSON assembled by hand. For one bus device,
 * ContextOf works out once the node id, state topic, device object and availability list that its
 * entities share. Entity puts them into each entity's JSON, and Sensor and Problem add the members
 * of their kind and the config topic. DeviceDiscoveryConfigs walks the device's live block and
 * flag words. PollerDiscoveryConfig describes the poller itself, which every device object names
 * as its via_device.
 */
#include "cli/poll/mqtt/mqtt_discovery_config.h"

#include "cli/poll/mqtt/mqtt_json.h"
#include "devices/bms/bms_flags.h"
#include "devices/device_descriptions.h"

namespace veltrona {
namespace {

// Serves as the poller's identifier, as the via_device of every bus device and as the node of its
// config topic.
constexpr std::string_view kPollerId = "veltrona_poll";

// The units that home automation knows a class of: it then draws and converts them as such.
struct UnitClass {
    std::string_view unit;
    std::string_view shown;
    std::string_view device_class;
};

// Two temperature entries hold different spellings of the unit text, and both map to the same
// shown unit and class.
constexpr UnitClass kUnitClasses[] = {
    {"В", "V", "voltage"},       {"А", "A", "current"},       {"Вт", "W", "power"},
    {"°C", "°C", "temperature"}, {"°С", "°C", "temperature"}, {"Гц", "Hz", "frequency"},
};

// A JSON object built a member at a time.
class JsonObject {
  public:
    JsonObject& Raw(std::string_view key, std::string_view json) {
        // The first member opens the brace and each later one is preceded by a comma.
        text_ += text_.empty() ? '{' : ',';
        // `json` goes in unescaped, so the caller must pass valid JSON.
        text_.append(JsonString(key)).append(1, ':').append(json);
        return *this;
    }
    JsonObject& Text(std::string_view key, std::string_view text) {
        return Raw(key, JsonString(text));
    }
    // Returns a closed copy and leaves text_ as it is.
    [[nodiscard]] std::string Close() const { return text_ + '}'; }

  private:
    std::string text_;
};

// What every entity of one bus device shares.
struct DeviceContext {
    std::string node;
    std::string state_topic;
    std::string device;        // the "device" object
    std::string availability;  // the "availability" list
};

DeviceContext ContextOf(const DiscoveryPrefixes& prefixes, std::size_t device, unsigned address) {
    const std::string_view key = DeviceKindKey(device);
    const std::string_view name = DeviceKindName(device);
    DeviceContext context;
    // Example: key x at address 7 gives node veltrona_x_7, stable across runs for the same key and
    // address.
    context.node = "veltrona_" + std::string(key) + '_' + std::to_string(address);
    context.state_topic = DeviceTopic(prefixes.topics, key, address, "state");
    // The node in identifiers groups all of the device's entities, and via_device points to the
    // poller's identifier.
    context.device = JsonObject()
                         .Raw("identifiers", '[' + JsonString(context.node) + ']')
                         .Text("name", std::string(name) + " (" + std::to_string(address) + ')')
                         .Text("model", name)
                         .Text("via_device", kPollerId)
                         .Close();
    // Unavailable while either the device is unreachable or the poller is gone.
    std::string list = "[";
    // Two availability entries, the device's own and the poller's status.
    for (const std::string& topic : {DeviceTopic(prefixes.topics, key, address, "availability"),
                                     PollerStatusTopic(prefixes.topics)}) {
        if (list.size() > 1) list += ',';
        list += JsonObject()
                    .Text("topic", topic)
                    .Text("payload_available", "online")
                    .Text("payload_not_available", "offline")
                    .Close();
    }
    context.availability = list + ']';
    return context;
}

// The members every entity of a bus device has, `object` naming it within the device.
JsonObject Entity(const DeviceContext& context, std::string_view name, std::string_view object,
                  std::string_view value_template) {
    // Example: node veltrona_x_7 and object 0x1000 give unique_id veltrona_x_7_0x1000.
    const std::string unique_id = context.node + '_' + std::string(object);
    JsonObject entity;
    entity.Text("name", name)
        .Text("unique_id", unique_id)
        .Text("object_id", unique_id)
        .Text("state_topic", context.state_topic)
        .Text("value_template", value_template)
        .Raw("availability", context.availability)
        .Text("availability_mode", "all")
        .Raw("device", context.device);
    return entity;
}

std::string ConfigTopic(const DiscoveryPrefixes& prefixes, std::string_view component,
                        std::string_view node, std::string_view object) {
    // Topic form: discovery prefix, component, node, object, then "config".
    std::string topic(prefixes.discovery);
    topic.append(1, '/').append(component).append(1, '/').append(node).append(1, '/');
    return topic.append(object).append("/config");
}

DiscoveryConfig Sensor(const DiscoveryPrefixes& prefixes, const DeviceContext& context,
                       std::uint16_t address, const std::string& name, RegisterUnit unit) {
    // With an empty name the key is the bare address, e.g. address 4096 gives 0x1000.
    const std::string object = StateKey(address, {});
    JsonObject config = Entity(context, name, object,
                               "{{ value_json.registers['" + StateKey(address, name) + "'] }}");
    config.Text("state_class", "measurement");
    if (!unit.text.empty()) {
        std::string_view shown = unit.text;
        // A charge unit gets the battery class unless a known unit below matches the text.
        std::string_view device_class = unit.of_charge ? "battery" : "";
        for (const UnitClass& known : kUnitClasses) {
            // A matching known unit replaces both the shown unit and the class.
            if (known.unit == unit.text) shown = known.shown, device_class = known.device_class;
        }
        config.Text("unit_of_measurement", shown);
        if (!device_class.empty()) config.Text("device_class", device_class);
    }
    return {ConfigTopic(prefixes, "sensor", context.node, object), config.Close()};
}

DiscoveryConfig Problem(const DiscoveryPrefixes& prefixes, const DeviceContext& context,
                        std::uint16_t address, const std::string& word, const BmsFlag& flag) {
    // Example: word address 0x1000 and bit 3 give object 0x1000_bit3.
    const std::string object = StateKey(address, {}) + "_bit" + std::to_string(flag.bit);
    const std::string value_template = "{{ 'ON' if value_json.registers['" +
                                       StateKey(address, word) + "'] | int | bitwise_and(" +
                                       std::to_string(1ul << flag.bit) + ") else 'OFF' }}";
    JsonObject config = Entity(context, flag.name, object, value_template);
    config.Text("device_class", "problem");
    return {ConfigTopic(prefixes, "binary_sensor", context.node, object), config.Close()};
}

}  // namespace

std::vector<DiscoveryConfig> DeviceDiscoveryConfigs(const DiscoveryPrefixes& prefixes,
                                                    std::size_t device, unsigned address) {
    std::vector<DiscoveryConfig> configs;
    const DeviceDescription* d = FindDescription(device);
    // A device without a description gets no configs.
    if (d == nullptr) return configs;
    const DeviceContext context = ContextOf(prefixes, device, address);
    const BlockLayout& live = d->layout->blocks[d->live_block];
    // The state carries a pair's value once, on its upper register; a register without a name
    // is a reserve.
    for (std::size_t index = 0; index < live.count; ++index) {
        const RegisterDescriptor* descriptor = d->descriptor(d->live_block, index);
        const std::string name = d->register_name(d->live_block, index);
        if (descriptor == nullptr || descriptor->display == 0 || name.empty()) continue;
        // Example: base 0x100 and index 5 give register 0x105.
        const auto at = static_cast<std::uint16_t>(live.base + index);
        configs.push_back(
            Sensor(prefixes, context, at, name, d->register_unit(d->live_block, index)));
    }
    for (const BmsFlagWord& word : d->flag_words) {
        // The word's name is looked up as an index into the live block, offset from its base.
        const std::string name = d->register_name(d->live_block, word.address - live.base);
        for (const BmsFlag& flag : word.flags) {
            // Only alarm flags become problem sensors.
            if (flag.kind == BmsFlagKind::kAlarm)
                configs.push_back(Problem(prefixes, context, word.address, name, flag));
        }
    }
    return configs;
}

DiscoveryConfig PollerDiscoveryConfig(const DiscoveryPrefixes& prefixes) {
    const std::string unique_id = std::string(kPollerId) + "_status";
    const std::string payload =
        JsonObject()
            .Text("name", "Status")
            .Text("unique_id", unique_id)
            .Text("object_id", unique_id)
            .Text("state_topic", PollerStatusTopic(prefixes.topics))
            .Text("payload_on", "online")
            .Text("payload_off", "offline")
            .Text("device_class", "connectivity")
            .Raw("device", JsonObject()
                               .Raw("identifiers", '[' + JsonString(kPollerId) + ']')
                               .Text("name", "veltrona-poll")
                               .Close())
            .Close();
    // Topic: the discovery prefix, then binary_sensor/veltrona_poll/status/config.
    return {ConfigTopic(prefixes, "binary_sensor", kPollerId, "status"), payload};
}

}  // namespace veltrona
