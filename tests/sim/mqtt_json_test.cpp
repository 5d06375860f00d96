// What the poller publishes, composed without a broker, and the --mqtt URL.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "cli/poll/mqtt_json.h"
#include "cli/poll/mqtt_options.h"

namespace veltrona {
namespace {

TEST(MqttJson, ValuesAreNumbersOnlyWhenJsonReadsThemAsTheCsvWrites) {
    const struct {
        const char* text;
        const char* json;
    } rows[] = {
        {"12.50", "12.50"},
        {"-3", "-3"},
        {"0", "0"},
        {"0.05", "0.05"},
        {"1e5", "1e5"},
        {"007", "\"007\""},
        {"1.", "\"1.\""},
        {".5", "\".5\""},
        {"-", "\"-\""},
        {"", "\"\""},
        {"0x1A", "\"0x1A\""},
        {"12:30", "\"12:30\""},
        {"a\"b\\", "\"a\\\"b\\\\\""},
        {"\n", "\"\\u000a\""},
    };
    // Each failure names the input text, since several rows share the same expected shape.
    for (const auto& row : rows)
        EXPECT_EQ(JsonValue(row.text), row.json) << row.text;
    EXPECT_EQ(StateJson("T", {{"U", "1.5"}, {"Mode", "Заряд"}}),
              "{\"time\":\"T\",\"registers\":{\"U\":1.5,\"Mode\":\"Заряд\"}}");
    EXPECT_EQ(DeviceTopic("site/a", "TL_7150", 3, "state"), "site/a/TL_7150-3/state");
}

TEST(MqttJson, JournalTimesCarryTheZoneOffsetOfTheirDate) {
    // TZ is saved so the process environment is restored afterwards; tzset is needed after each
    // change for local-time conversion to see the new zone.
    const char* zone = std::getenv("TZ");
    const std::string saved = zone != nullptr ? zone : "";
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    // 2026-01-15 10:00:00 and 2026-07-15 10:00:00 on the device clock.
    const BmsJournalRecord records[] = {{5, 821786400, 3, 17}, {0, 837424800, 1, 0}};
    EXPECT_EQ(JournalJson(records),
              "[{\"number\":5,\"time\":\"2026-01-15T10:00:00+01:00\",\"code\":3,\"cell\":17},"
              "{\"number\":0,\"time\":\"2026-07-15T10:00:00+02:00\",\"code\":1,\"cell\":0}]");
    // No records still gives a valid JSON array, not an empty string.
    EXPECT_EQ(JournalJson({}), "[]");
    // TZ is put back if it was set, or removed if it was not.
    zone != nullptr ? setenv("TZ", saved.c_str(), 1) : unsetenv("TZ");
    tzset();
}

// Defaults shown: port 1883 for mqtt and 8883 for mqtts, prefix "veltrona" when the path is absent
// or a lone slash, brackets stripped from an IPv6 host. Refused: other schemes, empty host or
// user, ports outside 1..65535 or not numeric, wildcards or empty topic levels, and unbalanced
// brackets.
TEST(MqttUrl, FormsAndRefusals) {
    const struct {
        const char* url;
        std::optional<MqttTarget> target;
    } rows[] = {
        {"mqtt://broker", MqttTarget{false, "", "broker", 1883, "veltrona"}},
        {"mqtt://broker/", MqttTarget{false, "", "broker", 1883, "veltrona"}},
        {"mqtts://op@10.0.0.2:8884/site/7", MqttTarget{true, "op", "10.0.0.2", 8884, "site/7"}},
        {"mqtts://h", MqttTarget{true, "", "h", 8883, "veltrona"}},
        {"mqtt://[::1]:1884/p", MqttTarget{false, "", "::1", 1884, "p"}},
        {"mqtt://[::1]", MqttTarget{false, "", "::1", 1883, "veltrona"}},
        {"http://broker", std::nullopt},
        {"mqtt://", std::nullopt},
        {"mqtt://:1883", std::nullopt},
        {"mqtt://h:0", std::nullopt},
        {"mqtt://h:65536", std::nullopt},
        {"mqtt://h:x", std::nullopt},
        {"mqtt://@h", std::nullopt},
        {"mqtt://h/a/#", std::nullopt},
        {"mqtt://h/a//b", std::nullopt},
        {"mqtt://[::1", std::nullopt},
        {"mqtt://[::1]x", std::nullopt},
    };
    for (const auto& row : rows) {
        std::string error;
        EXPECT_EQ(ParseMqttUrl(row.url, error), row.target) << row.url;
        // The error text is filled exactly when parsing fails and left empty on success.
        EXPECT_EQ(error.empty(), row.target.has_value()) << row.url;
    }
}

}  // namespace
}  // namespace veltrona
