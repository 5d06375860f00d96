/*
 * Renders device metrics in the Prometheus text format. First comes one register_value family,
 * with a sample for each numeric register of each reachable device. Then come the fixed families
 * in kDeviceFamilies, each a HELP and TYPE header followed by one line per device whose figure is
 * present. Label values pass through AppendLabel, which escapes them, and figures are printed
 * through to_chars.
 */
#include "cli/serve/metrics/metrics_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

namespace veltrona {
namespace {

using Figure = std::optional<double> (*)(const DeviceMetrics&);

// A family with one sample per device, none where the figure is absent.
struct DeviceFamily {
    std::string_view name;
    std::string_view type;
    std::string_view help;
    // Returns nullopt to leave this device's line out of the family; the family's header is
    // written all the same.
    Figure figure;
};

// The order here is the order of the families in the output. The traffic counters read whatever
// the worker filled into DeviceMetrics.
constexpr DeviceFamily kDeviceFamilies[] = {
    {"veltrona_requests_total", "counter",
     "Requests written to the line since the port last opened.",
     [](const DeviceMetrics& d) -> std::optional<double> { return d.traffic.requests; }},
    {"veltrona_replies_total", "counter",
     "Replies taken into the device's registers, exceptions included.",
     [](const DeviceMetrics& d) -> std::optional<double> { return d.traffic.replies; }},
    {"veltrona_timeouts_total", "counter", "Transactions that ended without a reply frame.",
     [](const DeviceMetrics& d) -> std::optional<double> { return d.traffic.timed_out; }},
    {"veltrona_dropped_frames_total", "counter",
     "Frames refused: bad CRC, wrong address, too short or unasked.",
     [](const DeviceMetrics& d) -> std::optional<double> { return d.traffic.dropped; }},
    {"veltrona_exceptions_total", "counter", "Replies that carried a Modbus exception code.",
     [](const DeviceMetrics& d) -> std::optional<double> { return d.traffic.exceptions; }},
    {"veltrona_device_reachable", "gauge",
     "1 while the device is not marked unreachable, 0 when it is.",
     [](const DeviceMetrics& d) -> std::optional<double> { return d.reachable ? 1 : 0; }},
    {"veltrona_last_reply_age_seconds", "gauge", "Seconds since the device's last reply.",
     [](const DeviceMetrics& d) { return d.last_reply_age; }},
    {"veltrona_turn_period_seconds", "gauge",
     "Seconds between the starts of the device's last two turns of the cycle.",
     [](const DeviceMetrics& d) { return d.turn_period; }},
};

void AppendHeader(std::string& out, std::string_view name, std::string_view type,
                  std::string_view help) {
    // The help text is written as it stands, so it must hold no newline.
    out.append("# HELP ").append(name).append(1, ' ').append(help).append(1, '\n');
    out.append("# TYPE ").append(name).append(1, ' ').append(type).append(1, '\n');
}

// name="value" with the value escaped as the format asks: backslash, quote, newline.
void AppendLabel(std::string& out, std::string_view name, std::string_view value) {
    // The first label directly follows '{' and each later one needs a comma. `out` is never empty
    // here, because AppendDeviceLabels always writes the name and '{' first.
    if (out.back() != '{') out += ',';
    out.append(name).append("=\"");
    for (const char c : value) {
        if (c == '\\' || c == '"') {
            // For example, the value say "hi" becomes say \"hi\".
            out.append(1, '\\').append(1, c);
        } else if (c == '\n') {
            out.append("\\n");
        } else {
            out += c;
        }
    }
    out += '"';
}

void AppendDeviceLabels(std::string& out, std::string_view name, const DeviceMetrics& device) {
    out.append(name).append(1, '{');
    AppendLabel(out, "device", device.key);
    // The device address label is decimal (17 becomes "17"), while the register label is hex.
    AppendLabel(out, "address", std::to_string(device.address));
}

// A value text the format reads as a finite number.
bool IsNumber(std::string_view text) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // For example, "21.5" passes, while "", "on", "12 V", "+3" and "inf" fail: the last because it
    // is not finite, the others because the parse stops early or fails.
    return !text.empty() && ec == std::errc{} && ptr == end && std::isfinite(value);
}

void AppendNumber(std::string& out, double value) {
    char text[32];
    // to_chars gives the shortest text that reads back to the same double, for example 2.5 becomes
    // "2.5" and 3.0 becomes "3".
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    out.append(text, end);
}

}  // namespace

std::string MetricsText(std::span<const DeviceMetrics> devices) {
    std::string out;
    AppendHeader(out, "veltrona_register_value", "gauge",
                 "A register's value as last read, as its CSV row shows it; none while the "
                 "device is unreachable.");
    for (const DeviceMetrics& device : devices) {
        // Values of a device that no longer answers would pass for live ones.
        if (!device.reachable) continue;
        for (const RegisterValue& sample : device.registers) {
            // A register whose CSV text is not a plain number has no sample line at all.
            if (!IsNumber(sample.value)) continue;
            char address[8];
            // For example, address 16 becomes "0x0010"; six characters plus the terminator fit in
            // eight bytes.
            std::snprintf(address, sizeof address, "0x%04X", sample.address);
            AppendDeviceLabels(out, "veltrona_register_value", device);
            AppendLabel(out, "register", address);
            AppendLabel(out, "name", sample.name);
            // The value goes out as the CSV text itself, already checked by IsNumber, rather than
            // being reformatted.
            out.append("} ").append(sample.value).append(1, '\n');
        }
    }
    for (const DeviceFamily& family : kDeviceFamilies) {
        AppendHeader(out, family.name, family.type, family.help);
        for (const DeviceMetrics& device : devices) {
            const std::optional<double> figure = family.figure(device);
            // For example, a device with no reply yet has no line under last_reply_age_seconds.
            if (!figure) continue;
            AppendDeviceLabels(out, family.name, device);
            out.append("} ");
            AppendNumber(out, *figure);
            out += '\n';
        }
    }
    return out;
}

}  // namespace veltrona
