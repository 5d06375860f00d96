/*
 * Parses the metrics endpoint text, builds its URL, and runs a libmicrohttpd daemon on a socket
 * opened by ListenOn. The daemon calls Answer on its own thread with &page_ as the closure, so
 * each scrape of /metrics is served from whatever page_ returns. Start must succeed before port()
 * means anything, and Stop, which the destructor also runs, ends the daemon before page_ can go
 * away.
 */
#include "cli/serve/metrics/metrics_server.h"

#include <microhttpd.h>
#include <unistd.h>

#include <charconv>
#include <cstring>

#include "cli/serve/listen_socket.h"
#include "cli/serve/metrics/metrics_text.h"

namespace veltrona {
namespace {

constexpr std::string_view kScheme = "http://";

MHD_Result Answer(void* cls, MHD_Connection* connection, const char* url, const char* method,
                  const char* /*version*/, const char* /*upload_data*/,
                  std::size_t* /*upload_data_size*/, void** /*request*/) {
    // cls is &page_ from Start. The server object must outlive the daemon, which the destructor
    // ensures by calling Stop.
    const auto& page = *static_cast<const MetricsServer::Page*>(cls);
    unsigned status = MHD_HTTP_OK;
    std::string body;
    // Only this exact path is served; any other gets 404 with a hint at the right path.
    if (std::strcmp(url, "/metrics") != 0) {
        status = MHD_HTTP_NOT_FOUND;
        body = "the metrics are at /metrics\n";
    } else if (std::strcmp(method, MHD_HTTP_METHOD_GET) != 0 &&
               std::strcmp(method, MHD_HTTP_METHOD_HEAD) != 0) {
        status = MHD_HTTP_METHOD_NOT_ALLOWED;
        body = "only GET\n";
    } else {
        // HEAD also builds the whole page.
        body = page();
    }
    MHD_Response* response =
        MHD_create_response_from_buffer(body.size(), body.data(), MHD_RESPMEM_MUST_COPY);
    // Returning MHD_NO makes the library close the connection.
    if (response == nullptr) return MHD_NO;
    const std::string type(status == MHD_HTTP_OK ? kMetricsContentType
                                                 : "text/plain; charset=utf-8");
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, type.c_str());
    if (status == MHD_HTTP_METHOD_NOT_ALLOWED) {
        MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
    }
    const MHD_Result queued = MHD_queue_response(connection, status, response);
    // The queued response holds its own reference, so this only drops the one made here.
    MHD_destroy_response(response);
    return queued;
}

}  // namespace

std::optional<HttpEndpoint> ParseHttpEndpoint(std::string_view text) {
    if (!text.starts_with(kScheme)) return std::nullopt;
    std::string_view rest = text.substr(kScheme.size());
    if (rest.ends_with('/')) rest.remove_suffix(1);
    // rfind takes the last colon, so the colons of a bracketed IPv6 host stay in the host part.
    const std::size_t colon = rest.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view host = rest.substr(0, colon);
    const std::string_view port_text = rest.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    } else if (host.find_first_of(":[]") != std::string_view::npos) {
        return std::nullopt;
    }
    unsigned port = 0;
    const char* end = port_text.data() + port_text.size();
    const auto [ptr, ec] = std::from_chars(port_text.data(), end, port);
    // Rejects an empty port, a sign or trailing text such as "80x", and values above 65535 such as
    // 70000.
    if (port_text.empty() || ec != std::errc{} || ptr != end || port > 65535) return std::nullopt;
    return HttpEndpoint{host.empty() ? "127.0.0.1" : std::string(host),
                        static_cast<std::uint16_t>(port)};
}

std::string MetricsUrl(const HttpEndpoint& endpoint) {
    // A colon marks an IPv6 host, which the URL needs in brackets again.
    const bool v6 = endpoint.host.find(':') != std::string::npos;
    return std::string(kScheme) + (v6 ? "[" + endpoint.host + "]" : endpoint.host) + ":" +
           std::to_string(endpoint.port) + "/metrics";
}

Result<void> MetricsServer::Start(const HttpEndpoint& endpoint) {
    const Result<int> listening = ListenOn(endpoint.host, endpoint.port);
    if (!listening) return listening.failure();
    const int listener = *listening;
    // Read before the daemon starts, so both the failure text and port() show the real port when
    // port 0 was asked for.
    port_ = BoundPort(listener);
    // The wake-up channel ends the server at once, also while clients hold connections open.
    daemon_ = MHD_start_daemon(
        MHD_USE_AUTO_INTERNAL_THREAD | MHD_USE_ITC, 0, nullptr, nullptr, &Answer, &page_,
        MHD_OPTION_LISTEN_SOCKET, static_cast<MHD_socket>(listener), MHD_OPTION_CONNECTION_LIMIT,
        kMaxClients, MHD_OPTION_CONNECTION_TIMEOUT, kTimeoutSeconds, MHD_OPTION_END);
    if (daemon_ == nullptr) {
        // On this failing path the listener opened above is closed here.
        close(listener);
        return Failure{.text = endpoint.host + ":" + std::to_string(port_) +
                               ": the HTTP server did not start"};
    }
    return {};
}

void MetricsServer::Stop() {
    // Also closes the listening socket.
    if (daemon_ != nullptr) MHD_stop_daemon(daemon_);
    // Reset so that a second Stop, or the destructor after an explicit Stop, does nothing.
    daemon_ = nullptr;
}

}  // namespace veltrona
