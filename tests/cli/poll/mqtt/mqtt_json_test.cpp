// What the poller publishes, composed without a broker, and the --mqtt URL.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>

#include "cli/poll/mqtt/mqtt_discovery_config.h"
#include "cli/poll/mqtt/mqtt_json.h"
#include "cli/poll/mqtt/mqtt_options.h"
#include "devices/device_descriptions.h"

namespace veltrona {
namespace {

// The checks share one test, and the TZ change in the middle is undone before the URL checks.
TEST(MqttJson, NumbersAsWrittenTimesWithTheirOffsetAndTheUrlForms) {
    const std::pair<const char*, const char*> values[] = {
        {"12.50", "12.50"},
        {"-3", "-3"},
        {"0", "0"},
        {"1e5", "1e5"},
        {"007", "\"007\""},
        {"1.", "\"1.\""},
        {".5", "\".5\""},
        {"", "\"\""},
        {"0x1A", "\"0x1A\""},
        {"a\"b\\", "\"a\\\"b\\\\\""},
        {"\n", "\"\\u000a\""},
    };
    for (const auto& [text, json] : values)
        EXPECT_EQ(JsonValue(text), json) << text;
    // Each key is the hex address, plus a space and the name when the name is non-empty. Non-ASCII
    // text is kept as is.
    EXPECT_EQ(
        StateJson("T", {{0x0000, "type", "2"}, {0x2801, "type", "1.5"}, {0x0A0B, "", "Заряд"}}),
        "{\"time\":\"T\",\"registers\":{\"0x0000 type\":2,\"0x2801 type\":1.5,"
        "\"0x0A0B\":\"Заряд\"}}");

    const char* zone = std::getenv("TZ");
    const std::string saved = zone != nullptr ? zone : "";
    setenv("TZ", "Europe/Berlin", 1);
    // tzset makes the new zone take effect. The winter record then gets +01:00 and the summer one
    // +02:00.
    tzset();
    // 2026-01-15 and 2026-07-15 10:00:00 on the device clock.
    const BmsJournalRecord records[] = {{5, 821786400, 3, 17}, {0, 837424800, 1, 0}};
    EXPECT_EQ(JournalJson(records),
              "[{\"number\":5,\"time\":\"2026-01-15T10:00:00+01:00\",\"code\":3,\"cell\":17},"
              "{\"number\":0,\"time\":\"2026-07-15T10:00:00+02:00\",\"code\":1,\"cell\":0}]");
    // Put back the earlier zone, or unset it if none was set, so other tests see the real one.
    zone != nullptr ? setenv("TZ", saved.c_str(), 1) : unsetenv("TZ");
    tzset();

    const Result<MqttTarget> tls = ParseMqttUrl("mqtts://op@[::1]:8884/site/7");
    const Result<MqttTarget> plain = ParseMqttUrl("mqtt://h/");
    ASSERT_TRUE(tls && plain);
    // The user comes before @. The IPv6 host loses its brackets, and the path without its leading
    // slash becomes the prefix.
    EXPECT_EQ(*tls, (MqttTarget{true, "op", "::1", 8884, "site/7"}));
    // A bare "/" path falls back to prefix "veltrona", and the port falls back to 1883.
    EXPECT_EQ(*plain, (MqttTarget{false, "", "h", 1883, "veltrona"}));
    // These are, in order: the wrong scheme, no host, port 0, an empty user, a wildcard, text
    // after the bracket, and a topic level starting with $.
    for (const char* bad : {"http://h", "mqtt://:1", "mqtt://h:0", "mqtt://@h", "mqtt://h/#",
                            "mqtt://[::1]x", "mqtt://h/$SYS/site"})
        EXPECT_FALSE(ParseMqttUrl(bad)) << bad;
}

TEST(MqttDiscovery, UnitsGiveTheirClassOnlyWhereItFitsAndOnlyValuesAndAlarmsHaveConfigs) {
    std::map<std::string, std::string> configs;
    // The 3 appears in every node id, such as veltrona_TL_7150_3.
    for (const std::size_t device : {kChargerIndex, kInverterIndex, kBmsIndex})
        for (DiscoveryConfig& c : DeviceDiscoveryConfigs({"ha", "site"}, device, 3))
            configs[c.topic] = c.payload;
    // Each row is a topic and a fragment its payload must contain. A fragment ending in "} means
    // that key comes last, with no device_class after it.
    const std::pair<const char*, const char*> rows[] = {
        {"sensor/veltrona_TL_7150_3/0x0700",
         R"("unit_of_measurement":"V","device_class":"voltage")"},
        {"sensor/veltrona_TL_7150_3/0x0702", R"("unit_of_measurement":"Hz","device_class":"freq)"},
        {"sensor/veltrona_TL_7150_3/0x0710",
         R"("state_class":"measurement","unit_of_measurement":"%"})"},
        {"sensor/veltrona_TL_7150_3/0x0700", R"x("name":"ТЛ-7150 (3)","model":"ТЛ-7150")x"},
        {"sensor/veltrona_BMS_3/0x0017", R"("unit_of_measurement":"%","device_class":"battery")"},
        {"sensor/veltrona_BMS_3/0x0013",
         R"("unit_of_measurement":"°C","device_class":"temperature")"},
        {"sensor/veltrona_BMS_3/0x001B", R"("unit_of_measurement":"А*ч"})"},
        {"sensor/veltrona_TARVOLEN_3/0x0633",
         R"("unit_of_measurement":"W","device_class":"power")"},
        {"sensor/veltrona_TARVOLEN_3/0x0618", R"("veltrona_poll"},"state_class":"measurement"})"},
    };
    // operator[] inserts an empty payload for a missing topic, so the find fails and the topic is
    // printed.
    for (const auto& [object, piece] : rows)
        EXPECT_NE(configs["ha/" + std::string(object) + "/config"].find(piece), std::string::npos)
            << object << ": " << configs["ha/" + std::string(object) + "/config"];
    // A pair's lower half, a register without a name and a flag of a normal state have none.
    for (const char* none :
         {"sensor/veltrona_TARVOLEN_3/0x0628", "sensor/veltrona_TARVOLEN_3/0x0601",
          "binary_sensor/veltrona_BMS_3/0x0022_bit1"})
        EXPECT_FALSE(configs.contains("ha/" + std::string(none) + "/config")) << none;
}

}  // namespace
}  // namespace veltrona
