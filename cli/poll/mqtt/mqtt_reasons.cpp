#include "cli/poll/mqtt/mqtt_reasons.h"

#include <mosquitto.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstring>

namespace veltrona {

std::string TlsFailure(mosquitto* client, std::string_view host, std::string_view line) {
    // The library's own check of the name, which it logs before the handshake fails.
    if (line.find("host name verification failed") != std::string_view::npos) {
        return "the broker's certificate is not for " + std::string(host);
    }
    if (line.rfind("OpenSSL Error", 0) != 0) return {};
    // The session is still there while the library logs why it ends.
    if (const auto* ssl = static_cast<const SSL*>(mosquitto_ssl_get(client))) {
        if (const long result = SSL_get_verify_result(ssl); result != X509_V_OK) {
            return std::string("the broker's certificate is not trusted: ") +
                   X509_verify_cert_error_string(result);
        }
    }
    // "OpenSSL Error[0]: error:0A00010B:SSL routines::wrong version number"
    return "TLS: " + std::string(line.substr(line.rfind(':') + 1));
}

std::string DownReason(int code, int error_number, bool was_connected) {
    if (code == MOSQ_ERR_KEEPALIVE || code == MOSQ_ERR_CONN_LOST ||
        (code == MOSQ_ERR_ERRNO && error_number == 0)) {
        return was_connected ? "the connection to the broker was lost"
                             : "the broker did not answer in time";
    }
    return code == MOSQ_ERR_ERRNO ? std::strerror(error_number) : mosquitto_strerror(code);
}

}  // namespace veltrona
