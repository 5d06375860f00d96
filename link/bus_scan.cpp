/*
 * Searches a serial or network line for devices whose address or speed is unknown. The line is
 * opened at each speed of the plan in turn, and every address in range is asked for the presence
 * register. Each ask goes through the same model, request builder and transaction runner that a
 * normal read uses. A device that answers is then asked each probe's register until one answers
 * normally. Finds and progress go out through callbacks as they happen, and the two parsers turn
 * user text into the plan's speeds and address range.
 */
#include "link/bus_scan.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>
#include <span>
#include <thread>

#include "link/block_engine.h"
#include "link/device_model.h"
#include "link/frame_receiver.h"
#include "link/frames.h"
#include "link/line_transaction.h"
#include "link/network_endpoint.h"

namespace veltrona {
namespace {

constexpr std::uint16_t kPresenceRegister = 0x0000;

// One read of the register at `start`, built and judged as every read of a device is: the
// request's only device has a block of that one register. A late reply to the last request
// must not pass for this one, so what the line still holds goes first. True when the device
// answered; normal gets whether it answered with the register or an exception.
bool Ask(SerialLine& line, FrameReceiver& receiver, std::uint8_t address, std::uint16_t start,
         std::int64_t wait_us, bool echo, bool& normal) {
    std::array<std::uint8_t, 512> buffer{};
    std::size_t received = 0;
    // Reads until nothing is queued or a read yields no bytes, so that a late reply to the
    // previous address is not taken for this one.
    while (line.BytesQueued() > 0 &&
           line.Read(buffer.data(), buffer.size(), received, buffer.size()) && received > 0) {
    }
    receiver.Clear();
    // A layout of one readable block at start, so the model's first read request asks for just
    // that register.
    const BlockLayout one{kAccessRead, kPollReadEvery, start, 1, 1, 1, 1, 1, 1};
    const std::unique_ptr<DeviceModel> model =
        BuildDeviceModel(DeviceLayout{std::span(&one, 1)}, address, true);
    // A model that cannot be built or has no read request counts as no answer.
    if (model == nullptr || !FirstReadBlock(*model) || !FirstReadRequest(*model)) return false;
    FrameSlot request;
    BuildRequest(*model, request);
    const TransactionOutcome outcome =
        RunTransaction(line, receiver, *model, request, wait_us, echo);
    // An exception reply still counts as answered for the return, but leaves normal false.
    normal = outcome == TransactionOutcome::kReply;
    return Answered(outcome);
}

void Rest(std::int64_t micros) {
    // A negative rest sleeps for zero.
    std::this_thread::sleep_for(std::chrono::microseconds(std::max<std::int64_t>(micros, 0)));
}

}  // namespace

ScanResult ScanBus(SerialLine& line, const std::string& path, const ScanPlan& plan,
                   const std::function<void(const ScanFind&)>& found,
                   const std::function<void(const ScanProgress&)>& progress,
                   const std::atomic<bool>& cancel) {
    ScanResult result;
    std::vector<std::int32_t> bauds = plan.bauds;
    // A network line has no speed: it is asked once, at the plan's own.
    if (line.SplitsFrames() || IsNetworkPath(path) || bauds.empty()) {
        // One pass only, at plan.line.Baudrate, whatever speeds the plan lists.
        bauds.assign(1, plan.line.Baudrate);
    }
    // A reversed range gives 0, and no address is asked; the default 1..247 over six speeds gives
    // a total of 1482.
    const std::size_t per_speed = plan.last_address >= plan.first_address
                                      ? std::size_t{plan.last_address} - plan.first_address + 1
                                      : 0;
    ScanProgress step{0, per_speed * bauds.size(), 0, 0};
    FrameReceiver receiver;
    receiver.Configure(kFrameSilenceMicros, true);
    for (const std::int32_t baud : bauds) {
        PortSettings settings = plan.line;
        settings.Baudrate = baud;
        // A speed that fails to open ends the scan with the finds so far and the fault in the
        // result.
        result.fault = line.Open(settings, path);
        if (result.fault.failed()) {
            line.Close();
            return result;
        }
        // address is unsigned and last_address is at most 255, so the loop always ends.
        for (unsigned address = plan.first_address; address <= plan.last_address; ++address) {
            // Checked before each address, so the address under way is finished first.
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
                    // Only a normal reply identifies the kind; after an exception reply the next
                    // probe is asked.
                    if (Ask(line, receiver, unit, probe.start, settings.TimeWait, plan.echo,
                            normal) &&
                        normal) {
                        find.key = probe.key;
                        break;
                    }
                }
                // Added with an empty key when no probe answered normally.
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
    // at <= size lets the field after the last comma be parsed; an empty string or a trailing
    // comma leaves an empty field, which from_chars rejects.
    while (at <= text.size()) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        std::int32_t baud = 0;
        const char* end = text.data() + comma;
        const auto [ptr, ec] = std::from_chars(text.data() + at, end, baud);
        // The whole field must be digits within 50..4000000; spaces or signs fail.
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
    // A single number sets both ends: "5" asks address 5 only.
    if (dash == std::string::npos) return number(all, first) && number(all, last);
    // "20-10" fails because first must not exceed last; "-5" fails on its empty first part.
    return number(all.substr(0, dash), first) && number(all.substr(dash + 1), last) &&
           first <= last;
}

}  // namespace veltrona
