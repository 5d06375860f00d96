/*
 * Keeps a broker connection in the background and sends the newest payload of each topic with QoS
 * 1 and the retain flag. Offer stores a payload in latest_ and marks it pending; the sender thread
 * takes pending entries in batches while connected and while fewer than kMaxInFlight
 * acknowledgements are awaited. The network thread connects, runs the library loop and reconnects
 * after a doubling delay. The library callbacks update connected_, in_flight_ and refused_ under
 * mutex_ and wake both threads through wake_; each connect marks every stored topic pending again,
 * so a reconnect resends them all.
 */
#include "cli/poll/mqtt_publisher.h"

#include <mosquitto.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace veltrona {
namespace {

constexpr int kKeepAliveSeconds = 30;
constexpr int kQos = 1;
// Acknowledgements awaited at once; more would only queue stale states inside the library.
constexpr int kMaxInFlight = 32;
// Reconnect waits go 1, 2, 4, 8, 16, then 30 seconds from there on.
constexpr int kFirstDelaySeconds = 1;
constexpr int kLastDelaySeconds = 30;

std::string ErrorText(int code) {
    // MOSQ_ERR_ERRNO puts the reason in errno, so the system's text for it is used.
    return code == MOSQ_ERR_ERRNO ? std::strerror(errno) : mosquitto_strerror(code);
}

}  // namespace

MqttPublisher::MqttPublisher(MqttTarget target, std::string password, std::string cafile,
                             std::ostream& log)
    : target_(std::move(target)),
      password_(std::move(password)),
      cafile_(std::move(cafile)),
      log_(log),
      status_topic_(target_.prefix + "/status") {}

MqttPublisher::~MqttPublisher() {
    // A zero flush waits for nothing; Stop returns at once if Start never got as far as the
    // threads.
    Stop(std::chrono::milliseconds(0));
    if (client_ != nullptr) mosquitto_destroy(client_);
    mosquitto_lib_cleanup();
}

bool MqttPublisher::Start(std::string& error) {
    mosquitto_lib_init();
    client_ = mosquitto_new(nullptr, true, this);
    if (client_ == nullptr) {
        error = "cannot set up the MQTT client";
        return false;
    }
    // Our own threads call the library: it must wake its loop rather than write itself.
    mosquitto_threaded_set(client_, true);
    mosquitto_connect_callback_set(client_, OnConnect);
    mosquitto_disconnect_callback_set(client_, OnDisconnect);
    mosquitto_publish_callback_set(client_, OnPublish);
    // If the connection drops without a disconnect, the broker publishes a retained "offline" on
    // PREFIX/status; 7 is the length of "offline".
    int code = mosquitto_will_set(client_, status_topic_.c_str(), 7, "offline", kQos, true);
    if (code == MOSQ_ERR_SUCCESS && !target_.user.empty()) {
        code = mosquitto_username_pw_set(client_, target_.user.c_str(),
                                         password_.empty() ? nullptr : password_.c_str());
    }
    if (code == MOSQ_ERR_SUCCESS && target_.tls) {
        // Without a CA file the system certificate directory is used.
        code = mosquitto_tls_set(client_, cafile_.empty() ? nullptr : cafile_.c_str(),
                                 cafile_.empty() ? "/etc/ssl/certs" : nullptr, nullptr, nullptr,
                                 nullptr);
    }
    if (code != MOSQ_ERR_SUCCESS) {
        error = "MQTT client: " + ErrorText(code);
        return false;
    }
    network_ = std::thread([this] { RunNetwork(); });
    sender_ = std::thread([this] { RunSender(); });
    return true;
}

void MqttPublisher::Offer(const std::string& topic, std::string payload) {
    {
        const std::lock_guard lock(mutex_);
        // Only the newest payload per topic is kept; an older one not yet sent is replaced.
        Entry& entry = latest_[topic];
        entry.payload = std::move(payload);
        entry.pending = true;
    }
    wake_.notify_all();
}

bool MqttPublisher::Flushed() const {
    // Called with mutex_ held, from Stop's wait; while disconnected it counts as flushed, so Stop
    // does not wait for a broker that is not there.
    return !connected_ ||
           (in_flight_ == 0 && std::none_of(latest_.begin(), latest_.end(),
                                            [](const auto& e) { return e.second.pending; }));
}

void MqttPublisher::Stop(std::chrono::milliseconds flush) {
    if (!network_.joinable()) return;
    Offer(status_topic_, "offline");
    {
        std::unique_lock lock(mutex_);
        wake_.wait_for(lock, flush, [this] { return Flushed(); });
        // stopping_ is set only after the flush wait, so the sender can still send during it.
        stopping_ = true;
    }
    wake_.notify_all();
    sender_.join();
    // The sender is joined first, so no publish follows the disconnect; OnDisconnect then sets
    // ended_, which ends the network loop.
    mosquitto_disconnect(client_);
    network_.join();
}

void MqttPublisher::RunSender() {
    std::unique_lock lock(mutex_);
    while (true) {
        const auto pending = std::find_if(latest_.begin(), latest_.end(),
                                          [](const auto& e) { return e.second.pending; });
        // Entries still pending when stopping_ is set are not sent.
        if (stopping_) return;
        if (!connected_ || in_flight_ >= kMaxInFlight || pending == latest_.end()) {
            wake_.wait(lock);
            continue;
        }
        std::vector<std::pair<std::string, std::string>> batch;
        // Entries are marked sent and counted in flight before the lock is released, so an Offer
        // made while they go out marks its topic pending again.
        for (auto it = pending; it != latest_.end() && in_flight_ < kMaxInFlight; ++it) {
            if (!it->second.pending) continue;
            it->second.pending = false;
            ++in_flight_;
            batch.emplace_back(it->first, it->second.payload);
        }
        // The lock is released while publishing so Offer and the callbacks are not held up.
        lock.unlock();
        for (const auto& [topic, payload] : batch) {
            // A refusal here means the connection has just gone; the next connect sends it all.
            mosquitto_publish(client_, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                              payload.data(), kQos, true);
        }
        lock.lock();
    }
}

void MqttPublisher::RunNetwork() {
    int delay = kFirstDelaySeconds;
    bool first = true;
    while (true) {
        {
            const std::lock_guard lock(mutex_);
            if (stopping_) return;
            refused_ = false;
        }
        // The first attempt connects with the target; later ones reconnect with the same settings,
        // and first stays true until a connect call succeeds.
        int code = first ? mosquitto_connect(client_, target_.host.c_str(), target_.port,
                                             kKeepAliveSeconds)
                         : mosquitto_reconnect(client_);
        // errno is saved at once because later calls can overwrite it; it is restored before
        // ErrorText reads it.
        int error_number = errno;
        if (code == MOSQ_ERR_SUCCESS) first = false;
        while (code == MOSQ_ERR_SUCCESS) {
            code = mosquitto_loop(client_, 500, 1);
            error_number = errno;
            const std::lock_guard lock(mutex_);
            // The thread ends here only once Stop has begun and the disconnect callback has run; a
            // drop during stop ends at the check below instead.
            if (stopping_ && ended_) return;
            // Once connected, the delay starts over at one second for the next outage.
            if (connected_) delay = kFirstDelaySeconds;
        }
        bool refused = false;
        {
            const std::lock_guard lock(mutex_);
            if (stopping_) return;
            connected_ = false;
            refused = refused_;
        }
        // A refusal was already logged by OnConnect with the broker's reason, so it is not logged
        // again as down.
        if (!refused) {
            errno = error_number;
            Report(Link::kDown,
                   code == MOSQ_ERR_ERRNO && errno == 0 ? "connection lost" : ErrorText(code));
        }
        std::unique_lock lock(mutex_);
        // The wait ends early when Stop sets stopping_ and notifies.
        wake_.wait_for(lock, std::chrono::seconds(delay), [this] { return stopping_; });
        delay = std::min(delay * 2, kLastDelaySeconds);
    }
}

void MqttPublisher::Report(Link link, const std::string& reason) {
    // A line is written only when the state changes, so a broker that stays unreachable across
    // retries is logged once.
    if (link == reported_) return;
    reported_ = link;
    std::string line =
        "veltrona-poll: MQTT broker " + target_.host + ':' + std::to_string(target_.port);
    if (link == Link::kConnected) line += " connected";
    if (link == Link::kDown) line += " unreachable (" + reason + "); trying again";
    if (link == Link::kRefused) line += " refused the login (" + reason + "); trying again";
    log_ << line + '\n' << std::flush;
}

void MqttPublisher::OnConnect(mosquitto*, void* self, int code) {
    auto* p = static_cast<MqttPublisher*>(self);
    if (code != 0) {
        {
            const std::lock_guard lock(p->mutex_);
            p->refused_ = true;
        }
        p->Report(Link::kRefused, mosquitto_connack_string(code));
        return;
    }
    {
        const std::lock_guard lock(p->mutex_);
        p->connected_ = true;
        // Acknowledgements awaited on the old connection will not come, so the count starts over
        // and every entry is sent again.
        p->in_flight_ = 0;
        // During a stop the status keeps the "offline" that Stop offered.
        if (!p->stopping_) p->latest_[p->status_topic_].payload = "online";
        for (auto& entry : p->latest_)
            entry.second.pending = true;
    }
    p->wake_.notify_all();
    p->Report(Link::kConnected, {});
}

void MqttPublisher::OnDisconnect(mosquitto*, void* self, int) {
    auto* p = static_cast<MqttPublisher*>(self);
    {
        const std::lock_guard lock(p->mutex_);
        p->connected_ = false;
        // ended_ is set only by a disconnect that comes while stopping.
        p->ended_ = p->stopping_;
    }
    p->wake_.notify_all();
}

void MqttPublisher::OnPublish(mosquitto*, void* self, int) {
    auto* p = static_cast<MqttPublisher*>(self);
    {
        const std::lock_guard lock(p->mutex_);
        // Clamped at zero, since in_flight_ is reset on connect and a later acknowledgement could
        // otherwise take it below zero.
        p->in_flight_ = std::max(0, p->in_flight_ - 1);
    }
    p->wake_.notify_all();
}

}  // namespace veltrona
