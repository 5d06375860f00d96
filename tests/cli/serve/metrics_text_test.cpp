// The metrics page of a snapshot, and the --serve http:// endpoints.

#include <gtest/gtest.h>

#include "cli/serve/metrics/metrics_server.h"
#include "cli/serve/metrics/metrics_text.h"

namespace veltrona {
namespace {

TEST(MetricsTextTest, EscapesNamesSkipsTextAndUnreachableValuesAndAbsentFigures) {
    // The five counters come out in order as requests, replies, time-outs, dropped frames and
    // exceptions, and the last two fields as the reply age and the turn period.
    DeviceMetrics charger{0, "TARVOLEN", 1, {}, {10, 9, 1, 2, 3}, true, 0.25, 1.5};
    // A name holding a quote, backslash and newline must be written escaped; the values "n/a" and
    // "inf" drop their registers, while an empty name and a negative value stay.
    charger.registers = {{0x0600, "U \"bat\"\\\n", "12.34"},
                         {0x0601, "mode", "n/a"},
                         {0x0602, "", "-5"},
                         {0x0603, "x", "inf"}};
    // The BMS is unreachable with empty age and period: its register and those two series must be
    // absent, and reachable reads 0.
    DeviceMetrics bms{2, "BMS", 4, {{0x0000, "type", "2"}}, {}, false, {}, {}};
    const std::vector<DeviceMetrics> devices{charger, bms};
    const std::string text = MetricsText(devices);
    const std::string tarvolen = "{device=\"TARVOLEN\",address=\"1\"";
    for (const std::string& line :
         {"veltrona_register_value" + tarvolen +
              R"(,register="0x0600",name="U \"bat\"\\\n"} 12.34)",
          "veltrona_register_value" + tarvolen + R"(,register="0x0602",name=""} -5)",
          "veltrona_requests_total" + tarvolen + "} 10",
          "veltrona_replies_total" + tarvolen + "} 9", "veltrona_timeouts_total" + tarvolen + "} 1",
          "veltrona_dropped_frames_total" + tarvolen + "} 2",
          "veltrona_exceptions_total" + tarvolen + "} 3",
          "veltrona_device_reachable" + tarvolen + "} 1",
          "veltrona_last_reply_age_seconds" + tarvolen + "} 0.25",
          "veltrona_turn_period_seconds" + tarvolen + "} 1.5",
          std::string(R"(veltrona_device_reachable{device="BMS",address="4"} 0)"),
          std::string("# TYPE veltrona_timeouts_total counter")}) {
        // The appended newline means each line must end with the expected value.
        EXPECT_NE(text.find(line + "\n"), std::string::npos) << line << "\n" << text;
    }
    // The bare addresses are searched as plain text, so they may appear nowhere on the page.
    for (const char* absent : {"0x0601", "0x0603", R"(register="0x0000")",
                               R"(veltrona_last_reply_age_seconds{device="BMS")",
                               R"(veltrona_turn_period_seconds{device="BMS")"}) {
        EXPECT_EQ(text.find(absent), std::string::npos) << absent;
    }
}

TEST(MetricsTextTest, ParsesTheServeEndpoints) {
    const std::pair<const char*, std::string> rows[] = {
        {"http://:0", "http://127.0.0.1:0/metrics"},
        {"http://0.0.0.0:9105/", "http://0.0.0.0:9105/metrics"},
        {"http://[::1]:80", "http://[::1]:80/metrics"},
        {"http://::1:80", ""},
        {"http://host:65536", ""}};
    for (const auto& [text, url] : rows) {
        const auto endpoint = ParseHttpEndpoint(text);
        EXPECT_EQ(endpoint ? MetricsUrl(*endpoint) : "", url) << text;
    }
}

}  // namespace
}  // namespace veltrona
