#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

struct MHD_Daemon;

namespace veltrona {

// Where the metrics are served: "http://HOST:PORT", or "http://:PORT" for 127.0.0.1 (an IPv6
// host in brackets; port 0 for any free port).
struct HttpEndpoint {
    std::string host;
    std::uint16_t port = 0;
};
[[nodiscard]] std::optional<HttpEndpoint> ParseHttpEndpoint(std::string_view text);

// "http://HOST:PORT/metrics"
[[nodiscard]] std::string MetricsUrl(const HttpEndpoint& endpoint);

// Serves GET /metrics from `page` on libmicrohttpd's own thread: a scrape only calls `page`,
// so a slow client or many of them never reach the bus or hold up the poller.
class MetricsServer {
  public:
    using Page = std::function<std::string()>;
    // Connections beyond this are refused; one silent this long is closed.
    static constexpr unsigned kMaxClients = 32;
    static constexpr unsigned kTimeoutSeconds = 10;

    explicit MetricsServer(Page page) : page_(std::move(page)) {}
    ~MetricsServer() { Stop(); }
    MetricsServer(const MetricsServer&) = delete;
    MetricsServer& operator=(const MetricsServer&) = delete;

    // Listens (a free port for port 0) and serves, or says why not.
    Result<void> Start(const HttpEndpoint& endpoint);
    [[nodiscard]] std::uint16_t port() const { return port_; }
    void Stop();

  private:
    Page page_;
    MHD_Daemon* daemon_ = nullptr;
    std::uint16_t port_ = 0;
};

}  // namespace veltrona
