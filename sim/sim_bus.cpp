/*
 * Owns the three simulated devices and the thread that serves them. The constructor attaches
 * charger, inverter and BMS to the RTU slave, shows their addresses in their link registers, and
 * applies the start-time pins and loader faults. Start opens the serial side, the network side and
 * a wake pipe, then runs Run on its own thread. Stop raises stop_, wakes that thread through the
 * pipe, joins it and closes everything. The command methods take mutex_ because the serving thread
 * answers requests under the same lock, and the getters hand out copies for the same reason.
 */
#include "sim/sim_bus.h"

#include <unistd.h>

#include <fstream>

#include "sim/link_set.h"

namespace veltrona::sim {
namespace {

using Clock = std::chrono::steady_clock;

// The charger's and inverter's link registers (address, baud code, format) begin here.
constexpr std::uint16_t kLinkBlock = 0x2000;
// The BMS's link block names the address it is served at.
constexpr std::uint16_t kBmsLinkAddress = 0x6800;

// Seconds since `started`, the time base of the stand-ins; 0 before the first start.
double Elapsed(Clock::time_point started) {
    // A default time point means Start has not yet stamped started_, so a command given before
    // serving acts at time 0.
    if (started == Clock::time_point{}) return 0;
    return std::chrono::duration<double>(Clock::now() - started).count();
}

}  // namespace

SimBus::SimBus(const SimOptions& options) : options_(options) {
    // addresses[0], [1] and [2] belong to the charger, inverter and BMS; ShowLinks reads them back
    // from the slave, so it has to come after the attaching.
    slave_.Attach(DeviceId::kCharger, charger_, options.addresses[0]);
    slave_.Attach(DeviceId::kInverter, inverter_, options.addresses[1]);
    slave_.Attach(DeviceId::kBms, bms_, options.addresses[2]);
    ShowLinks();
    charger_.SetTimeScale(options.switches.time_scale, 0);
    for (const RegisterCommand& command : options.registers) {
        // Only the first refused pin is kept and the pins after it are skipped; Start then returns
        // this reason on every call.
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
    // The network address is bound once, even when starting unplugged, so NetworkPath can name the
    // port before any plug.
    if (options_.tcp && !network_.Bound()) {
        std::lock_guard lock(mutex_);
        const std::string error = network_.Bind(*options_.tcp, options_.modbus_tcp);
        if (!error.empty()) return error;
    }
    // The first call fixes the start settings, because StartSettings returns null from here on.
    // After an unplug switch it stops before opening anything; a later Plug(true) calls Start
    // again, skips this block with running_ set, and opens the line.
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
    // Each failure after the line opened undoes the network plug and the link, and the local line
    // is dropped with it, so nothing stays half open.
    if (error.empty() && pipe(wake_) != 0) error = "pipe failed";
    if (!error.empty()) {
        network_.Unplug();
        if (!link_path_.empty()) unlink(link_path_.c_str());
        link_path_.clear();
        return error;
    }
    // line_ and stop_ are set before the thread starts, because Run reads line_'s descriptor at
    // once and would end at once on a stop_ left true by an earlier Stop.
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
        // The byte ends the thread's ppoll wait, so the thread sees stop_ without waiting for
        // traffic or a timeout.
        [[maybe_unused]] const ssize_t n = write(wake_[1], &byte, 1);
        thread_.join();
    }
    // Setting both ends to -1 means a second Stop, such as the destructor's after an unplug,
    // closes nothing twice.
    for (int& fd : wake_) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    // The lock is taken only after the join, because the serving thread takes it while answering.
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
    // TakeHelp clears the flag, so the help text goes out once, ahead of the "ok" of the command
    // that asked for it.
    return TakeHelp() ? Usage() + "ok" : "ok";
}

SimOptions* SimBus::StartSettings() {
    return running_ ? nullptr : &options_;
}

std::string SimBus::ChangeSwitches(const std::function<std::string(SimSwitches&)>& change) {
    std::lock_guard lock(mutex_);
    // The change works on a copy, so a refused command leaves every switch as it was.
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
        // The three link registers are decoded as they stand, and the start speed fills in when
        // they do not decode. Only the address is replaced, so a speed a master wrote still shows.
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
    // A restart can bring back a saved link set. The slave then answers at its address, and only a
    // real serial device is switched to its format.
    if (const auto link = inverter_.TakeLinkChange()) {
        slave_.SetAddress(DeviceId::kInverter, link->address);
        if (line_ && !options_.port.empty()) line_->SetFormat(*link);
    }
}

std::string SimBus::DumpFlash(const std::string& path) {
    std::lock_guard lock(mutex_);
    const std::vector<std::uint8_t>& flash = inverter_.flash_loader().Flash();
    // Truncating means a shorter flash leaves no old tail behind; a failed open or write shows as
    // a bad stream.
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
    // A joinable thread stands for plugged, so unplugging twice or plugging twice only reports the
    // state.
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
        // A one-register lookup checks that the address lies in one of the device's blocks, so a
        // pin never lands outside them.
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
    // Answer caps each log at kRequestLog entries; copying under the lock lets the serving thread
    // keep appending.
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

}  // namespace veltrona::sim
