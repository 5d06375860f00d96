#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>

#include "cli/poll/mqtt/mqtt_options.h"

struct mosquitto;
struct mosquitto_message;

namespace veltrona {

// A broker connection of its own: a network thread runs the library's loop, which connects
// and reconnects (1 to 30 s apart), and a sender thread publishes, retained at QoS 1, the
// latest payload offered for each topic. Offering never waits on the network: a payload not
// sent yet is replaced by the next one for its topic, and every topic's latest payload goes
// again on each connect.
class MqttPublisher {
  public:
    // `password` empty: none. Reports go to `log` once per change of the connection.
    MqttPublisher(MqttTarget target, std::string password, std::string cafile, std::ostream& log);
    ~MqttPublisher();
    MqttPublisher(const MqttPublisher&) = delete;
    MqttPublisher& operator=(const MqttPublisher&) = delete;

    // A failure when the client cannot be set up; a broker that is down is no failure.
    Result<void> Start();
    void Offer(const std::string& topic, std::string payload);
    // Hands every message on `topic` to `on_message`, on the network thread: subscribed on each
    // connect before anything is sent, so that what the broker retained comes before what this
    // run publishes there. A stop waits (within its flush) for a first message. Before Start.
    void Watch(std::string topic, std::function<void(std::string_view payload)> on_message);
    // Says offline on the status topic, sends what is pending while connected (for at most
    // `flush`), then disconnects: back within `flush` and half a second whatever the broker does.
    void Stop(std::chrono::milliseconds flush);

  private:
    enum class Link { kUnknown, kConnected, kDown, kRefused };
    struct Entry {
        std::string payload;
        bool pending = false;
    };

    void RunNetwork();
    void RunSender();
    void ReportDown(int code, int error_number);
    void Report(Link link, const std::string& reason);
    bool Flushed() const;
    static void OnConnect(mosquitto* client, void* self, int code);
    static void OnDisconnect(mosquitto* client, void* self, int code);
    static void OnPublish(mosquitto* client, void* self, int mid);
    static void OnMessage(mosquitto* client, void* self, const mosquitto_message* message);
    static void OnLog(mosquitto* client, void* self, int level, const char* line);

    MqttTarget target_;
    std::string password_;
    std::string cafile_;
    std::ostream& log_;
    std::string status_topic_;
    std::string watch_topic_;
    std::function<void(std::string_view)> on_watched_;
    mosquitto* client_ = nullptr;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::map<std::string, Entry> latest_;
    bool connected_ = false;
    bool was_connected_ = false;  // the connection that has just ended had come up
    bool refused_ = false;
    bool watch_answered_ = false;  // a message on the watched topic since the connect
    bool stopping_ = false;
    bool loop_ended_ = false;
    bool cut_off_ = false;
    std::string tls_failure_;  // the cause of the TLS failure of the try under way
    int in_flight_ = 0;
    Link reported_ = Link::kUnknown;
    std::thread network_;
    std::thread sender_;
};

}  // namespace veltrona
