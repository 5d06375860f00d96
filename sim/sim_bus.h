#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sim/bms_sim.h"
#include "sim/charger_sim.h"
#include "sim/inverter_sim.h"
#include "sim/network_side.h"
#include "sim/pty_line.h"
#include "sim/rtu_slave.h"
#include "sim/sim_commands.h"
#include "sim/sim_options.h"

namespace veltrona::sim {

// A stand-in whose registers pinned by a "set" line command read as set, whatever its model
// computes, until unset; a master's write to a pinned register takes over from the pin.
template <typename Device>
class Pinned : public Device {
  public:
    void Pin(std::uint16_t address, std::uint16_t value) {
        pins_[address] = value;
        this->Set(address, value);
    }
    void Unpin(std::uint16_t address) { pins_.erase(address); }
    void Advance(double seconds) override {
        Device::Advance(seconds);
        Reapply();
    }
    void Written(std::uint16_t start, std::uint16_t count, double seconds) override {
        std::erase_if(pins_, [&](const auto& pin) {
            return pin.first >= start && pin.first - start < count;
        });
        Device::Written(start, count, seconds);
        Reapply();
    }

  private:
    void Reapply() {
        for (const auto& [address, value] : pins_)
            this->Set(address, value);
    }
    std::map<std::uint16_t, std::uint16_t> pins_;
};

// What a framed request asked for: its address, function and, for reads and writes, the
// registers.
struct RequestHead {
    std::uint8_t address = 0;
    std::uint8_t function = 0;
    std::uint16_t start = 0;
    std::uint16_t count = 0;
    bool operator==(const RequestHead&) const = default;
};

// The three stand-ins on one bus, served by a thread of their own through a pseudo-terminal or
// serial device, a network side on the loopback interface, or both. The switches and line
// commands act on them (see CommandTarget); only Start fixes the start settings.
class SimBus : public CommandTarget {
  public:
    explicit SimBus(const SimOptions& options);
    ~SimBus() override;
    SimBus(const SimBus&) = delete;
    SimBus& operator=(const SimBus&) = delete;

    // Opens the line (and the COM link when a folder is given) and the network side, and starts
    // serving, or only marks them started after an unplug switch (the network side's address
    // is taken even then). Returns an empty string on success, else the reason.
    std::string Start();
    // Stops serving, closes the line and the master's connection, and removes the link.
    void Stop();

    // Whether a pseudo-terminal or serial device is served, not only the network side.
    bool ServesSerial() const { return ServesSerialSide(options_); }
    // The path a client opens; empty before Start and after an unplug.
    std::string ClientPath() const;
    // The path a master opens over the network (tcp://HOST:PORT or modbus-tcp://HOST:PORT), the
    // port the one taken at start; empty without a network side.
    std::string NetworkPath() const;
    const std::string& LinkPath() const { return link_path_; }

    // A line command (see Commands()): "ok" or "error: reason"; after help, the help text
    // comes first.
    std::string Command(const std::string& line);
    // Whether a quit command or switch came; the program's to carry out.
    bool QuitAsked() const { return quit_; }
    // Whether a help command or switch came since the last call.
    bool TakeHelp() { return std::exchange(help_, false); }

    SimOptions* StartSettings() override;
    std::string ChangeSwitches(const std::function<std::string(SimSwitches&)>& change) override;
    void MoveDevice(DeviceId id, std::uint8_t address) override;
    std::string PinRegister(const RegisterCommand& command) override;
    void FaultLoader(const LoaderFault& fault) override;
    void InjectChargerError(const ChargerErrorCommand& error) override;
    void PowerCycle() override;
    std::string DumpFlash(const std::string& path) override;
    std::string Plug(bool plugged) override;
    void Quit() override { quit_ = true; }
    void Help() override { help_ = true; }

    SimSwitches Switches() const;

    // The address a stand-in answers at now: the charger's follows the link sets it takes.
    std::uint8_t Address(DeviceId id) const;
    // A register of a stand-in as it holds it now (0 outside its blocks).
    std::uint16_t Register(DeviceId id, std::uint16_t address) const;

    // Requests framed since construction, muted ones too, and when the latest kRequestLog of
    // them arrived, oldest first; any thread.
    static constexpr std::size_t kRequestLog = 4096;
    std::size_t RequestCount() const;
    std::vector<std::chrono::steady_clock::time_point> RequestTimes() const;
    // The heads of the same requests.
    std::vector<RequestHead> RequestHeads() const;
    // The same requests byte for byte, CRC included.
    std::vector<std::vector<std::uint8_t>> RequestFrames() const;
    // Until the stand-ins have taken, framed and answered every byte sent to them before the
    // call: a client that has exited may have left requests unread. False after a minute.
    [[nodiscard]] bool Settle();

    // The inverter's application flash from its base address on, as its loader holds it.
    std::vector<std::uint8_t> Flash() const;
    bool LoaderOpen() const;

  private:
    // Under the mutex once serving; an empty string on success, else the reason.
    std::string ApplyRegister(const RegisterCommand& command);
    // The link blocks show each stand-in's address, the charger's and inverter's the line speed.
    void ShowLinks();
    // A reply as it is to go out: when, how, and what the device's line does after it.
    struct Outgoing {
        std::vector<std::uint8_t> reply;  // with its CRC; empty for none
        std::chrono::steady_clock::time_point at;
        std::optional<std::uint32_t> repeat_us;
        std::optional<std::uint32_t> dribble_us;
        std::optional<LinkSettings> line_change;
    };

    void Run();
    // Takes what the serial line holds; false once the device has gone.
    bool HearSerial(std::chrono::steady_clock::time_point& last_byte);
    void HearNetwork(std::chrono::steady_clock::time_point& last_byte);
    // The stand-ins' answer to a request that came in over a line of this timing.
    Outgoing Answer(std::span<const std::uint8_t> request,
                    std::chrono::steady_clock::time_point received, const LineTiming& timing);
    // Sends the reply's bytes (as the line carries them) on fd, as the reply asks.
    void Deliver(int fd, std::span<const std::uint8_t> bytes, const Outgoing& out);
    void ServeSerial(std::span<const std::uint8_t> request,
                     std::chrono::steady_clock::time_point received);
    void ServeNetwork(const NetworkRequest& request,
                      std::chrono::steady_clock::time_point received);

    SimOptions options_;
    Pinned<ChargerSim> charger_;
    Pinned<InverterSim> inverter_;
    Pinned<BmsSim> bms_;
    std::string setup_error_;  // a --set the devices refused, reported by Start
    RtuSlave slave_;
    RtuFramer framer_;
    std::unique_ptr<SerialLine> line_;
    NetworkSide network_;
    std::string link_path_;
    std::chrono::steady_clock::time_point started_;
    bool running_ = false;  // started once: the start settings no longer change
    bool plug_at_start_ = true;
    bool quit_ = false;
    bool help_ = false;

    // Guards options_.switches, slave_, line_, the network side's address and the request log.
    mutable std::mutex mutex_;
    std::size_t request_count_ = 0;
    std::deque<std::chrono::steady_clock::time_point> request_times_;
    std::deque<RequestHead> request_heads_;
    std::deque<std::vector<std::uint8_t>> request_frames_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    int wake_[2] = {-1, -1};
    // Passes of the serving loop, and the latest that ended with nothing unread or unframed.
    std::atomic<std::uint64_t> passes_{0};
    std::atomic<std::uint64_t> idle_pass_{0};
};

}  // namespace veltrona::sim
