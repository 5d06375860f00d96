#include "sim/sim_bus.h"

#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>

#include "sim/link_set.h"

namespace veltrona::sim {
namespace {

using Clock = std::chrono::steady_clock;

// The charger's and inverter's link registers (address, baud code, format) begin here.
constexpr std::uint16_t kLinkBlock = 0x2000;
// The BMS's link block names the address it is served at.
constexpr std::uint16_t kBmsLinkAddress = 0x6800;

// Sleeps until `when` on the monotonic clock, which steady_clock is on Linux.
void SleepUntil(Clock::time_point when) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch());
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(ns.count() / 1'000'000'000);
    ts.tv_nsec = static_cast<long>(ns.count() % 1'000'000'000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

// A socket whose master has gone must not raise SIGPIPE in a program that embeds the bus.
ssize_t Put(int fd, const std::uint8_t* bytes, std::size_t count) {
    const ssize_t n = send(fd, bytes, count, MSG_NOSIGNAL);
    return n < 0 && errno == ENOTSOCK ? write(fd, bytes, count) : n;
}

void WriteAll(int fd, std::span<const std::uint8_t> bytes) {
    while (fd >= 0 && !bytes.empty()) {
        const ssize_t n = Put(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            // A client that reads nothing: wait a little for room, never block the bus.
            pollfd p{fd, POLLOUT, 0};
            if (poll(&p, 1, 50) > 0) continue;
            return;
        }
        if (n <= 0) return;
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
}

// Whole, or a byte at a time `dribble_us` apart; a stop does not wait for a slow reply's end.
void Transmit(int fd, std::span<const std::uint8_t> bytes, std::optional<std::uint32_t> dribble_us,
              const std::atomic<bool>& stop) {
    if (!dribble_us) {
        WriteAll(fd, bytes);
        return;
    }
    Clock::time_point next = Clock::now();
    for (std::size_t i = 0; i < bytes.size() && !stop; ++i) {
        SleepUntil(next);
        WriteAll(fd, bytes.subspan(i, 1));
        next += std::chrono::microseconds(*dribble_us);
    }
}

// The wait until `due` for ppoll: null, to wait for ever, without one.
timespec* Timeout(std::optional<Clock::time_point> due, timespec& out) {
    if (!due) return nullptr;
    const auto ns = std::max<std::int64_t>(
        0, std::chrono::duration_cast<std::chrono::nanoseconds>(*due - Clock::now()).count());
    out.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
    out.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    return &out;
}

// The earlier of two times that may not be due at all.
std::optional<Clock::time_point> Earlier(std::optional<Clock::time_point> a,
                                         std::optional<Clock::time_point> b) {
    if (!a || !b) return a ? a : b;
    return std::min(*a, *b);
}

// Seconds since `started`, the time base of the stand-ins; 0 before the first start.
double Elapsed(Clock::time_point started) {
    if (started == Clock::time_point{}) return 0;
    return std::chrono::duration<double>(Clock::now() - started).count();
}

}  // namespace

SimBus::SimBus(const SimOptions& options) : options_(options) {
    slave_.Attach(DeviceId::kCharger, charger_, options.addresses[0]);
    slave_.Attach(DeviceId::kInverter, inverter_, options.addresses[1]);
    slave_.Attach(DeviceId::kBms, bms_, options.addresses[2]);
    ShowLinks();
    charger_.SetTimeScale(options.switches.time_scale, 0);
    for (const RegisterCommand& command : options.registers) {
        if (const std::string error = ApplyRegister(command); !error.empty()) {
            setup_error_ = "--set: " + error;
            break;
        }
    }
    for (const LoaderFault& fault : options.loader_faults)
        inverter_.flash_loader().Apply(fault);
}

SimBus::~SimBus() {
    Stop();
}

std::string SimBus::Start() {
    if (thread_.joinable()) return "already started";
    if (!setup_error_.empty()) return setup_error_;
    if (options_.tcp && !network_.Bound()) {
        std::lock_guard lock(mutex_);
        const std::string error = network_.Bind(*options_.tcp, options_.modbus_tcp);
        if (!error.empty()) return error;
    }
    if (!running_) {
        running_ = true;
        ShowLinks();  // at the line speed a switch may have given since
        if (!plug_at_start_) return {};
    }
    std::string error;
    std::unique_ptr<SerialLine> line;
    if (ServesSerial()) {
        line = options_.port.empty() ? SerialLine::OpenPty(error)
                                     : SerialLine::OpenDevice(options_.port, options_.baud, error);
        if (!line) return error;
        if (options_.port.empty() && !options_.folder.empty()) {
            link_path_ = CreatePortLink(options_.folder, options_.com, line->ClientPath(), error);
            if (link_path_.empty()) return error;
        }
    }
    if (options_.tcp) error = network_.Plug();
    if (error.empty() && pipe(wake_) != 0) error = "pipe failed";
    if (!error.empty()) {
        network_.Unplug();
        if (!link_path_.empty()) unlink(link_path_.c_str());
        link_path_.clear();
        return error;
    }
    line_ = std::move(line);
    started_ = Clock::now();
    stop_ = false;
    thread_ = std::thread(&SimBus::Run, this);
    return {};
}

void SimBus::Stop() {
    if (thread_.joinable()) {
        stop_ = true;
        const char byte = 0;
        [[maybe_unused]] const ssize_t n = write(wake_[1], &byte, 1);
        thread_.join();
    }
    for (int& fd : wake_) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    std::lock_guard lock(mutex_);
    line_.reset();
    network_.Unplug();
    if (!link_path_.empty()) unlink(link_path_.c_str());
    link_path_.clear();
}

std::string SimBus::ClientPath() const {
    std::lock_guard lock(mutex_);
    return line_ ? line_->ClientPath() : std::string();
}

std::string SimBus::NetworkPath() const {
    std::lock_guard lock(mutex_);
    return network_.Path();
}

std::string SimBus::Command(const std::string& line) {
    const std::string error = RunCommand(line, *this);
    if (!error.empty()) return "error: " + error;
    return TakeHelp() ? Usage() + "ok" : "ok";
}

SimOptions* SimBus::StartSettings() {
    return running_ ? nullptr : &options_;
}

std::string SimBus::ChangeSwitches(const std::function<std::string(SimSwitches&)>& change) {
    std::lock_guard lock(mutex_);
    SimSwitches changed = options_.switches;
    std::string error = change(changed);
    if (!error.empty()) return error;
    options_.switches = std::move(changed);
    charger_.SetTimeScale(options_.switches.time_scale, Elapsed(started_));
    return {};
}

void SimBus::MoveDevice(DeviceId id, std::uint8_t address) {
    std::lock_guard lock(mutex_);
    slave_.SetAddress(id, address);
    // The line settings the block shows stay as they are.
    auto relink = [&](auto& device) {
        const auto shown = DecodeLinkSet(device.Get(kLinkBlock), device.Get(kLinkBlock + 1),
                                         device.Get(kLinkBlock + 2));
        LinkSettings link = shown.value_or(LinkSettings{address, options_.baud});
        link.address = address;
        device.SetLink(link);
    };
    switch (id) {
        case DeviceId::kCharger:
            relink(charger_);
            break;
        case DeviceId::kInverter:
            relink(inverter_);
            break;
        case DeviceId::kBms:
            bms_.Set(kBmsLinkAddress, address);
            break;
    }
}

std::string SimBus::PinRegister(const RegisterCommand& command) {
    std::lock_guard lock(mutex_);
    return ApplyRegister(command);
}

void SimBus::FaultLoader(const LoaderFault& fault) {
    std::lock_guard lock(mutex_);
    inverter_.flash_loader().Apply(fault);
}

void SimBus::InjectChargerError(const ChargerErrorCommand& error) {
    std::lock_guard lock(mutex_);
    charger_.InjectError(error, Elapsed(started_));
}

void SimBus::PowerCycle() {
    std::lock_guard lock(mutex_);
    inverter_.PowerCycle(Elapsed(started_));
    if (const auto link = inverter_.TakeLinkChange()) {
        slave_.SetAddress(DeviceId::kInverter, link->address);
        if (line_ && !options_.port.empty()) line_->SetFormat(*link);
    }
}

std::string SimBus::DumpFlash(const std::string& path) {
    std::lock_guard lock(mutex_);
    const std::vector<std::uint8_t>& flash = inverter_.flash_loader().Flash();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(flash.data()),
              static_cast<std::streamsize>(flash.size()));
    return out.good() ? "" : "cannot write " + path;
}

std::string SimBus::Plug(bool plugged) {
    if (!running_) {
        plug_at_start_ = plugged;
        return {};
    }
    if (plugged == thread_.joinable()) return plugged ? "plugged" : "not plugged";
    if (plugged) return Start();  // a new pseudo-terminal behind the same COM link
    Stop();
    return {};
}

SimSwitches SimBus::Switches() const {
    std::lock_guard lock(mutex_);
    return options_.switches;
}

void SimBus::ShowLinks() {
    charger_.SetLink({slave_.Address(DeviceId::kCharger), options_.baud});
    inverter_.SetLink({slave_.Address(DeviceId::kInverter), options_.baud});
    bms_.Set(kBmsLinkAddress, slave_.Address(DeviceId::kBms));
}

std::string SimBus::ApplyRegister(const RegisterCommand& command) {
    auto apply = [&](auto& device) -> std::string {
        if (device.FindBlock(command.address, 1) == nullptr) {
            return std::string(DeviceName(command.device)) + " has no such register";
        }
        if (command.value) {
            device.Pin(command.address, *command.value);
        } else {
            device.Unpin(command.address);
        }
        return {};
    };
    switch (command.device) {
        case DeviceId::kCharger:
            return apply(charger_);
        case DeviceId::kInverter:
            return apply(inverter_);
        case DeviceId::kBms:
            return apply(bms_);
    }
    return "unknown device";
}

std::uint8_t SimBus::Address(DeviceId id) const {
    std::lock_guard lock(mutex_);
    return slave_.Address(id);
}

std::uint16_t SimBus::Register(DeviceId id, std::uint16_t address) const {
    std::lock_guard lock(mutex_);
    switch (id) {
        case DeviceId::kCharger:
            return charger_.Get(address);
        case DeviceId::kInverter:
            return inverter_.Get(address);
        case DeviceId::kBms:
            return bms_.Get(address);
    }
    return 0;
}

std::size_t SimBus::RequestCount() const {
    std::lock_guard lock(mutex_);
    return request_count_;
}

std::vector<Clock::time_point> SimBus::RequestTimes() const {
    std::lock_guard lock(mutex_);
    return {request_times_.begin(), request_times_.end()};
}

std::vector<RequestHead> SimBus::RequestHeads() const {
    std::lock_guard lock(mutex_);
    return {request_heads_.begin(), request_heads_.end()};
}

std::vector<std::vector<std::uint8_t>> SimBus::RequestFrames() const {
    std::lock_guard lock(mutex_);
    return {request_frames_.begin(), request_frames_.end()};
}

std::vector<std::uint8_t> SimBus::Flash() const {
    std::lock_guard lock(mutex_);
    return inverter_.flash_loader().Flash();
}

bool SimBus::LoaderOpen() const {
    std::lock_guard lock(mutex_);
    return inverter_.flash_loader().open();
}

void SimBus::Run() {
    int line_fd = line_ ? line_->Fd() : -1;
    Clock::time_point last_byte = Clock::now();
    Clock::time_point last_network_byte = last_byte;
    while (!stop_) {
        pollfd fds[4] = {{wake_[0], POLLIN, 0},
                         {line_fd, POLLIN, 0},
                         {network_.ConnectionFd(), POLLIN, 0},
                         {network_.ListenFd(), POLLIN, 0}};
        const std::int64_t silence_us = line_ ? FrameSilenceUs(line_->Timing()) : 0;
        const auto silence = std::chrono::microseconds(silence_us);
        const auto pause = std::chrono::microseconds(NetworkSide::kPauseMicros);
        std::optional<Clock::time_point> due;
        if (framer_.Pending()) due = last_byte + silence;
        if (network_.Pending()) due = Earlier(due, last_network_byte + pause);
        timespec timeout{};
        const int ready = ppoll(fds, 4, Timeout(due, timeout), nullptr);
        if (ready < 0 && errno != EINTR) return;
        if ((fds[1].revents & (POLLERR | POLLNVAL)) != 0 ||
            ((fds[1].revents & (POLLIN | POLLHUP)) != 0 && !HearSerial(last_byte))) {
            line_fd = -1;  // the device went away
        }
        // What the old connection brought is served before a new one takes over.
        if ((fds[2].revents & (POLLIN | POLLHUP | POLLERR)) != 0) HearNetwork(last_network_byte);
        if ((fds[3].revents & POLLIN) != 0) network_.Accept();
        if (framer_.Pending() && Clock::now() - last_byte >= silence) {
            const std::vector<std::uint8_t> request = framer_.Silence();
            if (!request.empty()) ServeSerial(request, last_byte);
        }
        if (network_.Pending() && Clock::now() - last_network_byte >= pause) {
            for (const NetworkRequest& request : network_.Pause())
                ServeNetwork(request, last_network_byte);
        }
    }
}

bool SimBus::HearSerial(Clock::time_point& last_byte) {
    std::uint8_t buffer[512];
    const ssize_t n = read(line_->Fd(), buffer, sizeof buffer);
    if (n <= 0) return n < 0 && (errno == EAGAIN || errno == EINTR);
    const std::span<const std::uint8_t> bytes(buffer, static_cast<std::size_t>(n));
    last_byte = Clock::now();
    const SimSwitches s = Switches();
    // The master's own adapter echoes what it sends, whoever listens.
    if (s.echo) WriteAll(line_->Fd(), bytes);
    // At a speed other than their own the stand-ins hear only noise.
    if (s.strict_baud && options_.port.empty() && line_->Timing().baud != options_.baud) {
        return true;
    }
    for (const auto& request : framer_.Push(bytes))
        ServeSerial(request, last_byte);
    return true;
}

void SimBus::HearNetwork(Clock::time_point& last_byte) {
    std::vector<std::uint8_t> bytes;
    network_.Read(bytes);
    if (bytes.empty()) return;
    last_byte = Clock::now();
    // A gateway ends the echo at its serial side; a transparent converter passes it on.
    if (Switches().echo && !network_.modbus_tcp()) WriteAll(network_.ConnectionFd(), bytes);
    for (const NetworkRequest& request : network_.Take(bytes))
        ServeNetwork(request, last_byte);
}

void SimBus::ServeSerial(std::span<const std::uint8_t> request, Clock::time_point received) {
    const Outgoing out = Answer(request, received, line_->Timing());
    Deliver(line_->Fd(), out.reply, out);
    // A pseudo-terminal's speed is the client's to choose.
    if (out.line_change && !options_.port.empty()) line_->SetFormat(*out.line_change);
}

void SimBus::ServeNetwork(const NetworkRequest& request, Clock::time_point received) {
    // The converter's serial side runs at the stand-ins' own speed, 8N1.
    const Outgoing out = Answer(request.rtu, received, {options_.baud, 10});
    Deliver(network_.ConnectionFd(), network_.ReplyBytes(out.reply, request), out);
}

SimBus::Outgoing SimBus::Answer(std::span<const std::uint8_t> request, Clock::time_point received,
                                const LineTiming& timing) {
    const double seconds = std::chrono::duration<double>(received - started_).count();
    Outgoing out;
    std::lock_guard lock(mutex_);
    ++request_count_;
    request_times_.push_back(received);
    if (request_times_.size() > kRequestLog) request_times_.pop_front();
    RequestHead head{request[0], request[1]};
    if (request.size() >= 6) {
        head.start = static_cast<std::uint16_t>(request[2] << 8 | request[3]);
        head.count = static_cast<std::uint16_t>(request[4] << 8 | request[5]);
    }
    request_heads_.push_back(head);
    if (request_heads_.size() > kRequestLog) request_heads_.pop_front();
    request_frames_.emplace_back(request.begin(), request.end());
    if (request_frames_.size() > kRequestLog) request_frames_.pop_front();
    out.reply = slave_.Handle(request, options_.switches, seconds);
    out.line_change = slave_.TakeLineChange();
    SimSwitches& s = options_.switches;
    std::int64_t delay_us = s.turnaround_us + WireTimeUs(out.reply.size(), timing);
    if (s.wire_time) delay_us += WireTimeUs(request.size(), timing);
    if (ReplyFaultDue(s.late_reply)) delay_us += s.late_reply.delay_us;
    if (ReplyFaultDue(s.repeat_reply)) out.repeat_us = s.repeat_reply.delay_us;
    out.at = received + std::chrono::microseconds(delay_us);
    out.dribble_us = s.dribble_us;
    return out;
}

void SimBus::Deliver(int fd, std::span<const std::uint8_t> bytes, const Outgoing& out) {
    if (bytes.empty()) return;
    SleepUntil(out.at);
    Transmit(fd, bytes, out.dribble_us, stop_);
    if (out.repeat_us) {
        // The bus is held meanwhile: the next request waits, as behind a busy device.
        SleepUntil(Clock::now() + std::chrono::microseconds(*out.repeat_us));
        Transmit(fd, bytes, out.dribble_us, stop_);
    }
}

}  // namespace veltrona::sim
