#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/result.h"
#include "cli/serve/latest_values.h"
#include "link/mbap.h"
#include "link/network_endpoint.h"

namespace veltrona {

// "modbus-tcp://HOST:PORT", or "modbus-tcp://:PORT" for 127.0.0.1.
std::optional<NetworkEndpoint> ParseServeEndpoint(std::string_view text);

// A Modbus TCP server answering from the latest values, on a thread of its own that never
// touches the bus: a client cannot cause a request on the line, nor slow the poller beyond
// the moment a read takes the values' lock.
class ModbusServer {
  public:
    // A connection beyond this closes the one idle longest: leaked or half-open connections
    // never lock a new client out.
    static constexpr std::size_t kMaxClients = 32;
    // A connection that neither sends nor takes a byte for this long is closed.
    static constexpr std::chrono::seconds kIdleTimeout{60};
    // Replies a client leaves unread beyond this stop its requests being read until it reads.
    static constexpr std::size_t kMaxUnsent = 16 * 1024;

    explicit ModbusServer(const LatestValues& latest) : latest_(latest) {}
    ~ModbusServer();
    ModbusServer(const ModbusServer&) = delete;
    ModbusServer& operator=(const ModbusServer&) = delete;

    // Binds and listens (a free port for port 0); a failure says where and why it cannot.
    Result<void> Listen(const std::string& host, std::uint16_t port);
    std::uint16_t port() const { return port_; }
    void Start();
    void Stop();

  private:
    using Clock = std::chrono::steady_clock;
    struct Client {
        int fd = -1;
        MbapReader reader;
        std::vector<std::uint8_t> unsent;
        Clock::time_point active;  // the last byte received or sent
    };

    void Run();
    void Accept();
    [[nodiscard]] std::vector<Client>::iterator IdleLongest();
    // Milliseconds until the next connection's idle time-out, or -1 for none.
    [[nodiscard]] int UntilIdleTimeout(Clock::time_point now);
    // False once the client is to be dropped.
    [[nodiscard]] bool Receive(Client& client);
    [[nodiscard]] bool Send(Client& client);

    const LatestValues& latest_;
    int listener_ = -1;
    int wake_ = -1;
    std::uint16_t port_ = 0;
    std::vector<Client> clients_;
    std::thread thread_;
};

}  // namespace veltrona
