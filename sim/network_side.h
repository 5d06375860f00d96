#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "link/mbap.h"
#include "sim/rtu_slave.h"
#include "sim/sim_options.h"

namespace veltrona::sim {

// True for 127.0.0.0/8 and ::1, written as numbers.
bool IsLoopbackAddress(const std::string& host);

// A request taken off the network: its RTU frame and, over Modbus TCP, its transaction id.
struct NetworkRequest {
    std::vector<std::uint8_t> rtu;
    std::optional<std::uint16_t> transaction;
};

// The stand-ins' bus behind a network converter on the loopback interface: one master's
// connection at a time, carrying RTU frames as they are or as Modbus TCP. A master that
// connects again takes the line over from its old connection. Only the bus thread uses it
// while the stand-ins serve.
class NetworkSide {
  public:
    NetworkSide() = default;
    ~NetworkSide();
    NetworkSide(const NetworkSide&) = delete;
    NetworkSide& operator=(const NetworkSide&) = delete;

    // Takes the address (a free port for port 0) but no connection yet: a master is refused,
    // as by a converter switched off. An empty string or the reason.
    std::string Bind(const NetworkServe& serve, bool modbus_tcp);
    bool Bound() const { return listener_ >= 0; }
    // What a master opens ("tcp://HOST:PORT" or "modbus-tcp://HOST:PORT"); empty until bound.
    std::string Path() const;
    // Connections are taken from now on: an empty string or the reason.
    std::string Plug();
    // The master's connection closes and new ones are refused; the address stays taken.
    void Unplug();

    // What the bus waits on: -1 while there is none.
    int ListenFd() const { return listening_ ? listener_ : -1; }
    int ConnectionFd() const { return connection_; }
    // Takes the master waiting at the listener.
    void Accept();
    // Appends what the connection holds; closes it once the master has gone.
    void Read(std::vector<std::uint8_t>& bytes);
    // The requests the bytes complete. A Modbus TCP stream that cannot be followed any more
    // closes the connection.
    std::vector<NetworkRequest> Take(std::span<const std::uint8_t> bytes);
    // Part of an RTU request waits for its other bytes.
    bool Pending() const { return framer_.Pending(); }
    // A pause this long ends what no length can: a request of unknown length, or the remains
    // of one the master gave up.
    static constexpr std::int64_t kPauseMicros = 500'000;
    std::vector<NetworkRequest> Pause();
    // The bytes a reply to `request` goes out as; empty when a gateway would send nothing.
    std::vector<std::uint8_t> ReplyBytes(std::span<const std::uint8_t> reply,
                                         const NetworkRequest& request) const;
    bool modbus_tcp() const { return modbus_tcp_; }

  private:
    void Drop();

    NetworkServe serve_;
    bool modbus_tcp_ = false;
    int listener_ = -1;
    bool listening_ = false;
    int connection_ = -1;
    RtuFramer framer_;
    MbapReader mbap_;
};

}  // namespace veltrona::sim
