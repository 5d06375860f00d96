/*
 * Keeps one latest payload per topic and sends them to the broker from two threads of its own,
 * while the polling side only calls Offer. Start sets up the mosquitto client and then starts a
 * network thread, which connects and runs the library loop, and a sender thread, which publishes
 * pending entries in batches limited by unacknowledged publishes. The library callbacks change the
 * shared state under mutex_: connection flags, the in-flight count, the watch answer and the TLS
 * cause. They then wake both threads through wake_. Stop queues "offline", waits for the flush,
 * ends the sender, disconnects and, when the loop does not end in time, cancels the network
 * thread.
 */
#include "cli/poll/mqtt/mqtt_publisher.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <mosquitto.h>
#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "cli/poll/mqtt/mqtt_json.h"
#include "cli/poll/mqtt/mqtt_reasons.h"

namespace veltrona {
namespace {

constexpr int kKeepAliveSeconds = 30;
constexpr int kQos = 1;
// Acknowledgements awaited at once; more would only queue stale states inside the library.
constexpr int kMaxInFlight = 32;
// With the backoff flag set, the library's delay between retries grows from the first value up to
// the last. The last value is also the pause after the loop gives up for good.
constexpr unsigned kFirstDelaySeconds = 1;
constexpr unsigned kLastDelaySeconds = 30;
// How long a stop lets the library's loop see the disconnect before cutting it off.
constexpr auto kStopGrace = std::chrono::milliseconds(500);

// A report is never cut off half written: the log stays usable after a stop.
class NoCancel {
  public:
    // The previous state is saved so that the destructor restores it rather than enabling
    // cancellation outright.
    NoCancel() { pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &old_); }
    ~NoCancel() { pthread_setcancelstate(old_, nullptr); }
    NoCancel(const NoCancel&) = delete;
    NoCancel& operator=(const NoCancel&) = delete;

  private:
    int old_ = 0;
};

}  // namespace

MqttPublisher::MqttPublisher(MqttTarget target, std::string password, std::string cafile,
                             std::ostream& log)
    : target_(std::move(target)),
      password_(std::move(password)),
      cafile_(std::move(cafile)),
      log_(log),
      status_topic_(PollerStatusTopic(target_.prefix)) {}

// A zero flush still checks Flushed once but never waits for the broker.
MqttPublisher::~MqttPublisher() {
    Stop(std::chrono::milliseconds(0));
    // A thread cut off may have left the client half changed: the process's end frees it.
    if (cut_off_) {
#if defined(__SANITIZE_ADDRESS__)
        __lsan_ignore_object(client_);
#endif
        return;
    }
    if (client_ != nullptr) mosquitto_destroy(client_);
    mosquitto_lib_cleanup();
}

Result<void> MqttPublisher::Start() {
    mosquitto_lib_init();
    // `this` becomes the `self` argument of every callback below.
    client_ = mosquitto_new(nullptr, true, this);
    if (client_ == nullptr) {
        return Failure{.text = "cannot set up the MQTT client"};
    }
    // Our own threads call the library: it must wake its loop rather than write itself.
    mosquitto_threaded_set(client_, true);
    mosquitto_connect_callback_set(client_, OnConnect);
    mosquitto_disconnect_callback_set(client_, OnDisconnect);
    mosquitto_publish_callback_set(client_, OnPublish);
    mosquitto_message_callback_set(client_, OnMessage);
    mosquitto_log_callback_set(client_, OnLog);
    int code = mosquitto_reconnect_delay_set(client_, kFirstDelaySeconds, kLastDelaySeconds, true);
    if (code == MOSQ_ERR_SUCCESS) {
        // The will makes the broker itself publish a retained "offline" when the connection drops
        // without a disconnect; 7 is the length of "offline".
        code = mosquitto_will_set(client_, status_topic_.c_str(), 7, "offline", kQos, true);
    }
    if (code == MOSQ_ERR_SUCCESS && !target_.user.empty()) {
        // A null password sends the user name alone.
        code = mosquitto_username_pw_set(client_, target_.user.c_str(),
                                         password_.empty() ? nullptr : password_.c_str());
    }
    if (code == MOSQ_ERR_SUCCESS && target_.tls) {
        // The given CA file or the system certificate directory, never both.
        code = mosquitto_tls_set(client_, cafile_.empty() ? nullptr : cafile_.c_str(),
                                 cafile_.empty() ? "/etc/ssl/certs" : nullptr, nullptr, nullptr,
                                 nullptr);
    }
    if (code != MOSQ_ERR_SUCCESS) {
        // On failure no thread has started, so Stop and the destructor find nothing to join.
        return Failure{.text = "MQTT client: " + DownReason(code, errno, false)};
    }
    // The threads start last: Stop's joinable check relies on their existence meaning setup
    // succeeded.
    network_ = std::thread([this] { RunNetwork(); });
    sender_ = std::thread([this] { RunSender(); });
    return {};
}

// A payload still pending for this topic is overwritten, so a slow broker receives the newest
// value rather than a backlog.
void MqttPublisher::Offer(const std::string& topic, std::string payload) {
    {
        const std::lock_guard lock(mutex_);
        Entry& entry = latest_[topic];
        entry.payload = std::move(payload);
        entry.pending = true;
    }
    wake_.notify_all();
}

void MqttPublisher::Watch(std::string topic,
                          std::function<void(std::string_view payload)> on_message) {
    watch_topic_ = std::move(topic);
    on_watched_ = std::move(on_message);
}

// Runs under mutex_. While disconnected nothing can go out, so that counts as flushed. Otherwise
// all acknowledgements must be in, the watched topic answered if one is set, and nothing pending.
bool MqttPublisher::Flushed() const {
    return !connected_ || (in_flight_ == 0 && (watch_topic_.empty() || watch_answered_) &&
                           std::none_of(latest_.begin(), latest_.end(),
                                        [](const auto& e) { return e.second.pending; }));
}

void MqttPublisher::Stop(std::chrono::milliseconds flush) {
    if (!network_.joinable()) return;
    // Goes through the same queue, so when connected it is sent within the flush; the will covers
    // the case when it is not.
    Offer(status_topic_, "offline");
    {
        std::unique_lock lock(mutex_);
        // stopping_ is set even when the flush ran out, and entries still pending are dropped.
        wake_.wait_for(lock, flush, [this] { return Flushed(); });
        stopping_ = true;
    }
    wake_.notify_all();
    // The sender is joined first so that no publish overlaps the disconnect.
    sender_.join();
    mosquitto_disconnect(client_);
    {
        // A loop in a handshake, a blocking connect or a wait between tries does not see the
        // disconnect soon, if ever.
        std::unique_lock lock(mutex_);
        // loop_ended_ is set by RunNetwork as it leaves. When it is not set in time, cut_off_
        // tells the destructor to leave the client alone, since it may be half changed.
        if (!wake_.wait_for(lock, kStopGrace, [this] { return loop_ended_; })) {
            cut_off_ = true;
            pthread_cancel(network_.native_handle());
        }
    }
    network_.join();
}

// Under the lock, marks up to kMaxInFlight minus in_flight_ entries as sent and copies them, then
// publishes without the lock so the callbacks can run. For example, with 30 in flight and five
// pending, two go now and the rest wait for acknowledgements.
void MqttPublisher::RunSender() {
    std::unique_lock lock(mutex_);
    while (true) {
        const auto pending = std::find_if(latest_.begin(), latest_.end(),
                                          [](const auto& e) { return e.second.pending; });
        // Checked before anything else on each wake, so a stop never starts another batch.
        if (stopping_) return;
        if (!connected_ || in_flight_ >= kMaxInFlight || pending == latest_.end()) {
            wake_.wait(lock);
            continue;
        }
        std::vector<std::pair<std::string, std::string>> batch;
        for (auto it = pending; it != latest_.end() && in_flight_ < kMaxInFlight; ++it) {
            if (!it->second.pending) continue;
            it->second.pending = false;
            ++in_flight_;
            batch.emplace_back(it->first, it->second.payload);
        }
        lock.unlock();
        int failed = 0;
        for (const auto& [topic, payload] : batch) {
            // A refusal means the connection has just gone; the next connect sends it all.
            failed +=
                mosquitto_publish(client_, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                                  payload.data(), kQos, true) != MOSQ_ERR_SUCCESS;
        }
        lock.lock();
        // A refused publish gets no acknowledgement, so it is taken off the count. Its entry stays
        // unpending until OnConnect marks everything pending again, and max keeps the count at
        // zero if OnConnect reset it meanwhile.
        in_flight_ = std::max(0, in_flight_ - failed);
    }
}

void MqttPublisher::RunNetwork() {
    // Here rather than in Start: a name lookup never holds up polling.
    const int code =
        mosquitto_connect_async(client_, target_.host.c_str(), target_.port, kKeepAliveSeconds);
    // A failed first try is only reported; the loop below is still entered.
    if (code != MOSQ_ERR_SUCCESS) ReportDown(code, errno);
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        lock.unlock();
        // It tries again by itself, except after a failure it takes for final (TLS, protocol).
        const int end = mosquitto_loop_forever(client_, 1000, 1);
        const int error_number = errno;
        lock.lock();
        // After Stop's disconnect, the end of the loop is expected and is not reported.
        if (stopping_) break;
        lock.unlock();
        ReportDown(end, error_number);
        lock.lock();
        // The broker's certificate or software may be mended: the longest wait, then again.
        if (wake_.wait_for(lock, std::chrono::seconds(kLastDelaySeconds),
                           [this] { return stopping_; })) {
            break;
        }
        lock.unlock();
        mosquitto_reconnect_async(client_);
        lock.lock();
    }
    // Stop waits on this flag to tell a loop that ended from one that is stuck.
    loop_ended_ = true;
    lock.unlock();
    wake_.notify_all();
}

void MqttPublisher::ReportDown(int code, int error_number) {
    std::string reason;
    {
        const std::lock_guard lock(mutex_);
        // OnConnect already reported a refused login, so the drop that follows is not reported
        // again; exchange clears the flag for the next try.
        connected_ = false;
        // Said when the broker answered.
        if (std::exchange(refused_, false)) return;
        // A TLS cause gathered by OnLog during this try is more precise than the library code, so
        // it wins.
        reason =
            tls_failure_.empty() ? DownReason(code, error_number, was_connected_) : tls_failure_;
        tls_failure_.clear();
        was_connected_ = false;
    }
    Report(Link::kDown, reason);
}

void MqttPublisher::Report(Link link, const std::string& reason) {
    const NoCancel whole;
    // Retries that fail the same way print one line until the link changes.
    if (link == reported_) return;
    reported_ = link;
    std::string line =
        "veltrona-poll: MQTT broker " + target_.host + ':' + std::to_string(target_.port);
    if (link == Link::kConnected) line += " connected";
    if (link == Link::kDown) line += " unreachable (" + reason + "); trying again";
    if (link == Link::kRefused) line += " refused the login (" + reason + "); trying again";
    log_ << line + '\n' << std::flush;
}

void MqttPublisher::OnConnect(mosquitto* client, void* self, int code) {
    auto* p = static_cast<MqttPublisher*>(self);
    // A nonzero code is the broker's refusal in its connection acknowledgement.
    if (code != 0) {
        {
            const std::lock_guard lock(p->mutex_);
            p->refused_ = true;
        }
        p->Report(Link::kRefused, mosquitto_connack_string(code));
        return;
    }
    // Ahead of the sender's first publish, which waits for connected_.
    if (!p->watch_topic_.empty()) {
        // Subscribing before connected_ is set keeps the sender from publishing on the watched
        // topic before the subscription is requested.
        mosquitto_subscribe(client, nullptr, p->watch_topic_.c_str(), kQos);
    }
    {
        const std::lock_guard lock(p->mutex_);
        p->connected_ = p->was_connected_ = true;
        p->watch_answered_ = false;
        p->refused_ = false;
        p->tls_failure_.clear();
        // Acknowledgements from the old session no longer count, and every entry is marked pending
        // so each topic's latest payload goes again. During a stop, the queued "offline" is not
        // replaced by "online".
        p->in_flight_ = 0;
        if (!p->stopping_) p->latest_[p->status_topic_].payload = "online";
        for (auto& entry : p->latest_)
            entry.second.pending = true;
    }
    p->wake_.notify_all();
    p->Report(Link::kConnected, {});
}

void MqttPublisher::OnDisconnect(mosquitto*, void* self, int code) {
    auto* p = static_cast<MqttPublisher*>(self);
    const int error_number = errno;
    bool stopping = false;
    {
        const std::lock_guard lock(p->mutex_);
        p->connected_ = false;
        stopping = p->stopping_;
    }
    // During a stop, the disconnect is expected; connected_ being false still lets Flushed
    // succeed.
    if (!stopping) p->ReportDown(code, error_number);
    p->wake_.notify_all();
}

void MqttPublisher::OnPublish(mosquitto*, void* self, int) {
    auto* p = static_cast<MqttPublisher*>(self);
    {
        const std::lock_guard lock(p->mutex_);
        // max keeps the count at zero when late acknowledgements arrive after OnConnect reset it.
        p->in_flight_ = std::max(0, p->in_flight_ - 1);
    }
    p->wake_.notify_all();
}

void MqttPublisher::OnMessage(mosquitto*, void* self, const mosquitto_message* message) {
    auto* p = static_cast<MqttPublisher*>(self);
    // What it offers is pending before the stop may see the watch answered.
    p->on_watched_(std::string_view(static_cast<const char*>(message->payload),
                                    static_cast<std::size_t>(message->payloadlen)));
    {
        const std::lock_guard lock(p->mutex_);
        p->watch_answered_ = true;
    }
    p->wake_.notify_all();
}

void MqttPublisher::OnLog(mosquitto* client, void* self, int level, const char* line) {
    // Only error lines matter. tls_failure_ is cleared by OnConnect and ReportDown, so each try
    // keeps its own first cause.
    if (level != MOSQ_LOG_ERR) return;
    auto* p = static_cast<MqttPublisher*>(self);
    std::string failure = TlsFailure(client, p->target_.host, line);
    const std::lock_guard lock(p->mutex_);
    // The first line names the cause; the library's summary follows it.
    if (p->tls_failure_.empty()) p->tls_failure_ = std::move(failure);
}

}  // namespace veltrona
