#include "link/bus_scan.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <thread>

#include "link/frame_receiver.h"
#include "link/frames.h"
#include "link/monotonic_clock.h"
#include "link/network_endpoint.h"

namespace veltrona {
namespace {

constexpr std::uint16_t kPresenceRegister = 0x0000;
constexpr std::uint8_t kRead = 0x03;
constexpr std::size_t kNormalReply = 7;     // address, 0x03, 2, value, CRC
constexpr std::size_t kExceptionReply = 5;  // address, 0x83, code, CRC

// One request, and the first frame the line brings back before the wait ends, cut as every
// transaction's replies are: the adapter's echo taken out, the reply ended at its length or by
// silence. True when that frame is the whole reply of this address.
bool Ask(SerialLine& line, FrameReceiver& receiver, std::uint8_t address, std::uint16_t start,
         std::int64_t wait_us, bool echo, bool& normal) {
    // A late reply to the last request must not pass for this one.
    std::array<std::uint8_t, 512> buffer{};
    std::size_t received = 0;
    while (line.BytesQueued() > 0 &&
           line.Read(buffer.data(), buffer.size(), received, buffer.size()) && received > 0) {
    }
    receiver.Clear();
    FrameSlot request;
    const std::vector<std::uint8_t> bytes = ScanRequest(address, start);
    std::copy(bytes.begin(), bytes.end(), request.data);
    request.length = static_cast<std::uint16_t>(bytes.size());
    if (!line.Write(request.data, request.length)) return false;
    if (echo) receiver.ExpectEcho(request.length);
    const std::int64_t deadline = MonotonicMicros() + wait_us;
    for (;;) {
        const std::int64_t now = MonotonicMicros();
        if (receiver.arriving()) receiver.EndBySilence(now, std::chrono::system_clock::now());
        if (const FrameSlot* frame = receiver.Front()) {
            return !frame->overflowed && IsScanReply(frame->data, frame->length, address, normal);
        }
        if (now >= deadline) return false;
        std::uint32_t status = 0;
        std::uint16_t mask = 0;
        int error = 0;
        const std::int64_t wait = receiver.silence().Within(now, deadline - now);
        if (!line.WaitEvent(status, mask, error, std::max<std::int64_t>(wait, 1))) {
            if (error != 0) return false;
            continue;
        }
        if ((mask & kEvRxChar) == 0) continue;
        const std::size_t queued = line.BytesQueued();
        if (queued == 0 || !line.Read(buffer.data(), queued, received, buffer.size())) continue;
        (void)receiver.Take(buffer.data(), received, request, MonotonicMicros(),
                            std::chrono::system_clock::now());
    }
}

void Rest(std::int64_t micros) {
    std::this_thread::sleep_for(std::chrono::microseconds(std::max<std::int64_t>(micros, 0)));
}

}  // namespace

std::vector<std::uint8_t> ScanRequest(std::uint8_t address, std::uint16_t start) {
    std::vector<std::uint8_t> frame{address,
                                    kRead,
                                    static_cast<std::uint8_t>(start >> 8),
                                    static_cast<std::uint8_t>(start & 0xFF),
                                    0,
                                    1};
    const std::uint16_t crc = Crc16(frame.data(), frame.size());
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    return frame;
}

bool IsScanReply(const std::uint8_t* frame, std::size_t length, std::uint8_t address,
                 bool& normal) {
    if (length < kExceptionReply || frame[0] != address) return false;
    if (frame[1] == (kRead | 0x80)) {
        normal = false;
        // A gateway's word for the device that did not answer finds nothing.
        return length == kExceptionReply && !IsGatewayException(frame[2]) &&
               CheckCrc(frame, length);
    }
    normal = true;
    return frame[1] == kRead && frame[2] == 2 && length == kNormalReply && CheckCrc(frame, length);
}

ScanResult ScanBus(SerialLine& line, const std::string& path, const ScanPlan& plan,
                   const std::function<void(const ScanFind&)>& found,
                   const std::function<void(const ScanProgress&)>& progress,
                   const std::atomic<bool>& cancel) {
    ScanResult result;
    std::vector<std::int32_t> bauds = plan.bauds;
    // A network line has no speed: it is asked once, at the plan's own.
    if (line.SplitsFrames() || IsNetworkPath(path) || bauds.empty()) {
        bauds.assign(1, plan.line.Baudrate);
    }
    const std::size_t per_speed = plan.last_address >= plan.first_address
                                      ? std::size_t{plan.last_address} - plan.first_address + 1
                                      : 0;
    ScanProgress step{0, per_speed * bauds.size(), 0, 0};
    FrameReceiver receiver;
    receiver.Configure(kFrameSilenceMicros, true);
    for (const std::int32_t baud : bauds) {
        PortSettings settings = plan.line;
        settings.Baudrate = baud;
        result.fault = line.Open(settings, path);
        if (result.fault.failed()) {
            line.Close();
            return result;
        }
        for (unsigned address = plan.first_address; address <= plan.last_address; ++address) {
            if (cancel.load()) {
                result.cancelled = true;
                line.Close();
                return result;
            }
            const auto unit = static_cast<std::uint8_t>(address);
            bool normal = false;
            if (Ask(line, receiver, unit, kPresenceRegister, settings.TimeWait, plan.echo,
                    normal)) {
                ScanFind find{baud, unit, {}};
                for (const ScanProbe& probe : plan.probes) {
                    Rest(settings.TimeRest);
                    if (Ask(line, receiver, unit, probe.start, settings.TimeWait, plan.echo,
                            normal) &&
                        normal) {
                        find.key = probe.key;
                        break;
                    }
                }
                result.finds.push_back(find);
                found(find);
            }
            Rest(settings.TimeRest);
            ++result.asked;
            step.done = result.asked;
            step.baud = baud;
            step.address = unit;
            progress(step);
        }
        line.Close();
    }
    return result;
}

bool ParseScanBauds(const std::string& text, std::vector<std::int32_t>& bauds) {
    bauds.clear();
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        std::int32_t baud = 0;
        const char* end = text.data() + comma;
        const auto [ptr, ec] = std::from_chars(text.data() + at, end, baud);
        if (ec != std::errc{} || ptr != end || baud < 50 || baud > 4000000) return false;
        bauds.push_back(baud);
        at = comma + 1;
    }
    return !bauds.empty();
}

bool ParseScanAddresses(const std::string& text, std::uint8_t& first, std::uint8_t& last) {
    const std::size_t dash = text.find('-');
    const auto number = [](std::string_view part, std::uint8_t& out) {
        unsigned value = 0;
        const char* end = part.data() + part.size();
        const auto [ptr, ec] = std::from_chars(part.data(), end, value);
        if (ec != std::errc{} || ptr != end || value < 1 || value > 247) return false;
        out = static_cast<std::uint8_t>(value);
        return true;
    };
    const std::string_view all(text);
    if (dash == std::string::npos) return number(all, first) && number(all, last);
    return number(all.substr(0, dash), first) && number(all.substr(dash + 1), last) &&
           first <= last;
}

}  // namespace veltrona
