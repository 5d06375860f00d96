// What the poller publishes, composed without a broker, and the --mqtt URL.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "cli/poll/mqtt/mqtt_json.h"
#include "cli/poll/mqtt/mqtt_options.h"

namespace veltrona {
namespace {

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
    EXPECT_EQ(
        StateJson("T", {{0x0000, "type", "2"}, {0x2801, "type", "1.5"}, {0x0A0B, "", "Заряд"}}),
        "{\"time\":\"T\",\"registers\":{\"0x0000 type\":2,\"0x2801 type\":1.5,"
        "\"0x0A0B\":\"Заряд\"}}");

    const char* zone = std::getenv("TZ");
    const std::string saved = zone != nullptr ? zone : "";
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    // 2026-01-15 and 2026-07-15 10:00:00 on the device clock.
    const BmsJournalRecord records[] = {{5, 821786400, 3, 17}, {0, 837424800, 1, 0}};
    EXPECT_EQ(JournalJson(records),
              "[{\"number\":5,\"time\":\"2026-01-15T10:00:00+01:00\",\"code\":3,\"cell\":17},"
              "{\"number\":0,\"time\":\"2026-07-15T10:00:00+02:00\",\"code\":1,\"cell\":0}]");
    zone != nullptr ? setenv("TZ", saved.c_str(), 1) : unsetenv("TZ");
    tzset();

    const Result<MqttTarget> tls = ParseMqttUrl("mqtts://op@[::1]:8884/site/7");
    const Result<MqttTarget> plain = ParseMqttUrl("mqtt://h/");
    ASSERT_TRUE(tls && plain);
    EXPECT_EQ(*tls, (MqttTarget{true, "op", "::1", 8884, "site/7"}));
    EXPECT_EQ(*plain, (MqttTarget{false, "", "h", 1883, "veltrona"}));
    for (const char* bad : {"http://h", "mqtt://:1", "mqtt://h:0", "mqtt://@h", "mqtt://h/#",
                            "mqtt://[::1]x", "mqtt://h/$SYS/site"})
        EXPECT_FALSE(ParseMqttUrl(bad)) << bad;
}

}  // namespace
}  // namespace veltrona
