/*
 * Formats the poller's MQTT payloads and topics. It builds JSON strings and values, a device's
 * state object keyed by register address and name, and BMS journal records. Device clock times are
 * written in ISO 8601 with the local offset, and topic paths are joined from their parts.
 * JsonValue writes a value bare only when IsJsonNumber accepts the whole text, and quotes it
 * otherwise.
 */
#include "cli/poll/mqtt/mqtt_json.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "link/catalogue.h"

namespace veltrona {
namespace {

bool IsDigit(char c) {
    // Cast to unsigned char, because isdigit is undefined for negative char values.
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// Skips one or more digits from `at`; false when there is none.
bool Digits(std::string_view text, std::size_t& at) {
    const std::size_t start = at;
    while (at < text.size() && IsDigit(text[at]))
        ++at;
    return at > start;
}

bool IsJsonNumber(std::string_view text) {
    std::size_t at = 0;
    if (at < text.size() && text[at] == '-') ++at;
    // No leading zeros: "007" is a code, not a number.
    if (at < text.size() && text[at] == '0') {
        ++at;
    } else if (!Digits(text, at)) {
        return false;
    }
    // A dot must be followed by a digit, so "1." is quoted as a string.
    if (at < text.size() && text[at] == '.' && !Digits(text, ++at)) return false;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
        // An exponent needs digits, so "1e" and "1e+" are rejected.
        if (!Digits(text, at)) return false;
    }
    // Trailing text such as "12 V" fails the test, and the value is written as a string.
    return at == text.size();
}

}  // namespace

std::string StateKey(std::uint16_t address, std::string_view name) {
    char key[8];
    // Eight bytes hold "0x", four hex digits and the terminator: address 42 gives 0x002A.
    std::snprintf(key, sizeof key, "0x%04X", static_cast<unsigned>(address));
    return name.empty() ? key : std::string(key).append(1, ' ').append(name);
}

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out.append(1, '\\').append(1, c);
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            out += escape;
        } else {
            out += c;
        }
    }
    return out + '"';
}

std::string JsonValue(std::string_view text) {
    return IsJsonNumber(text) ? std::string(text) : JsonString(text);
}

std::string StateJson(std::string_view time, const TurnRegisters& registers) {
    std::string out = "{\"time\":" + JsonString(time) + ",\"registers\":{";
    for (std::size_t i = 0; i < registers.size(); ++i) {
        if (i != 0) out += ',';
        out.append(JsonString(StateKey(registers[i].address, registers[i].name)));
        out.append(1, ':').append(JsonValue(registers[i].value));
    }
    return out + "}}";
}

std::string DeviceClockIso(std::uint32_t seconds) {
    const DeviceDateTime when = DeviceSecondsToDateTime(seconds);
    std::tm local{};
    local.tm_year = when.year - 1900;
    local.tm_mon = when.month - 1;
    local.tm_mday = when.day;
    local.tm_hour = when.hour;
    local.tm_min = when.minute;
    local.tm_sec = when.second;
    // -1 lets mktime work out whether daylight time applies at that local time.
    local.tm_isdst = -1;
    // mktime fills in the zone's offset for that local time.
    std::mktime(&local);
    // tm_gmtoff is seconds east of UTC: 10800 gives 180 minutes, written +03:00, and -16200 gives
    // -270, written -04:30.
    const long offset = local.tm_gmtoff / 60;
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", when.year,
                  when.month, when.day, when.hour, when.minute, when.second, offset < 0 ? '-' : '+',
                  std::labs(offset) / 60, std::labs(offset) % 60);
    return text;
}

std::string JournalJson(std::span<const BmsJournalRecord> records) {
    std::string out = "[";
    for (const BmsJournalRecord& r : records) {
        if (out.size() > 1) out += ',';
        // Every field is a bare number except time, which is quoted.
        out += "{\"number\":" + std::to_string(r.number) +
               ",\"time\":" + JsonString(DeviceClockIso(r.time)) +
               ",\"code\":" + std::to_string(r.code) + ",\"cell\":" + std::to_string(r.cell) + "}";
    }
    return out + ']';
}

std::string DeviceTopic(std::string_view prefix, std::string_view key, unsigned address,
                        std::string_view leaf) {
    std::string topic(prefix);
    // Example: prefix p, key x, address 7 and leaf state give p/x-7/state.
    topic.append(1, '/').append(key).append(1, '-').append(std::to_string(address));
    return topic.append(1, '/').append(leaf);
}

std::string PollerStatusTopic(std::string_view prefix) {
    return std::string(prefix) + "/status";
}

}  // namespace veltrona
