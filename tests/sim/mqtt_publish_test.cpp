// veltrona-poll --mqtt against the stand-ins and a real broker on a loopback port of its own.

#include <mosquitto.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "cli/poll/mqtt_json.h"
#include "devices/bms/bms_map.h"
#include "tests/sim/tool_test_support.h"

namespace veltrona {
namespace {

namespace fs = std::filesystem;

// Only a loaded machine comes near it: every wait ends as soon as its condition holds.
bool Eventually(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

int LoopbackSocket(int port, bool connect_it) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{AF_INET, htons(static_cast<std::uint16_t>(port)), {htonl(INADDR_LOOPBACK)}, {}};
    socklen_t size = sizeof at;
    auto* address = reinterpret_cast<sockaddr*>(&at);
    const bool ok = connect_it
                        ? connect(fd, address, size) == 0
                        : bind(fd, address, size) == 0 && getsockname(fd, address, &size) == 0;
    close(fd);
    return ok ? ntohs(at.sin_port) : -1;
}

std::string BrokerProgram() {
    for (const char* path :
         {"/usr/sbin/mosquitto", "/usr/local/sbin/mosquitto", "/usr/bin/mosquitto"})
        if (fs::exists(path)) return path;
    return {};
}

class Broker {
  public:
    Broker(const fs::path& folder, const std::string& settings) : config_(folder / "broker.conf") {
        // As root the broker would become another user, who cannot read the test's files.
        WriteAll(config_, "listener " + std::to_string(port) +
                              " 127.0.0.1\npersistence false\nuser root\n" + settings);
        Start();
    }
    ~Broker() { Kill(); }
    void Start() {
        pid_ = fork();
        if (pid_ == 0) {
            std::freopen((config_.string() + ".log").c_str(), "a", stderr);
            execl(BrokerProgram().c_str(), "mosquitto", "-c", config_.c_str(), nullptr);
            _exit(127);
        }
        EXPECT_TRUE(Eventually([&] { return LoopbackSocket(port, true) == port; }));
    }
    void Kill() {
        if (pid_ > 0) kill(pid_, SIGKILL), waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    const int port = LoopbackSocket(0, false);

  private:
    fs::path config_;
    pid_t pid_ = -1;
};

// Every message under veltrona/ in arrival order, the retained ones first.
class Subscriber {
  public:
    explicit Subscriber(int port, const std::string& user = "", const std::string& password = "") {
        mosquitto_lib_init();
        client_ = mosquitto_new(nullptr, true, this);
        if (!user.empty()) mosquitto_username_pw_set(client_, user.c_str(), password.c_str());
        mosquitto_connect_callback_set(client_, [](mosquitto* c, void* self, int code) {
            if (code == 0) mosquitto_subscribe(c, nullptr, "veltrona/#", 1);
            static_cast<Subscriber*>(self)->subscribed_ = code == 0;
        });
        mosquitto_message_callback_set(client_,
                                       [](mosquitto*, void* self, const mosquitto_message* m) {
                                           auto* s = static_cast<Subscriber*>(self);
                                           const std::lock_guard lock(s->mutex_);
                                           s->messages_[m->topic].emplace_back(
                                               static_cast<const char*>(m->payload), m->payloadlen);
                                       });
        mosquitto_connect_async(client_, "127.0.0.1", port, 30);
        mosquitto_loop_start(client_);
    }
    ~Subscriber() {
        mosquitto_disconnect(client_);
        mosquitto_loop_stop(client_, false);
        mosquitto_destroy(client_);
    }
    std::vector<std::string> Of(const std::string& topic) const {
        const std::lock_guard lock(mutex_);
        const auto it = messages_.find("veltrona/" + topic);
        return it != messages_.end() ? it->second : std::vector<std::string>{};
    }
    std::string Last(const std::string& topic) const {
        const auto all = Of(topic);
        return all.empty() ? "" : all.back();
    }
    // Until a message of its own has come back: whatever was retained has come before it.
    bool Sync() {
        EXPECT_TRUE(Eventually([&] { return subscribed_.load(); }));
        mosquitto_publish(client_, nullptr, "veltrona/sync", 1, "s", 1, false);
        return Eventually([&] { return !Of("sync").empty(); });
    }

  private:
    mosquitto* client_ = nullptr;
    std::atomic<bool> subscribed_{false};
    mutable std::mutex mutex_;
    std::map<std::string, std::vector<std::string>> messages_;
};

// The CSV's turns of one device (its runs of rows), as the state each stands for.
std::vector<std::string> CsvStates(const std::string& csv, const std::string& key) {
    std::vector<std::string> states;
    std::istringstream in(csv);
    std::string line, time, previous;
    TurnRegisters turn;
    auto end_turn = [&] {
        if (!time.empty()) states.push_back(StateJson(time, turn));
        time.clear(), turn.clear();
    };
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<std::string> f(1);
        for (bool quoted = false; const char c : line) {
            if (c == '"')
                quoted = !quoted;
            else if (c == ',' && !quoted)
                f.emplace_back();
            else
                f.back() += c;
        }
        if (f.size() < 6) continue;  // the last line of a file still being written
        if (f[1] != previous) end_turn();
        previous = f[1];
        const bool journal = f[1] == "BMS" && std::stoul(f[2], nullptr, 16) >= 0x7400;
        if (f[1] != key || journal) continue;
        time = f[0];
        if (!f[4].empty()) turn.emplace_back(f[5], f[4]);
    }
    end_turn();
    return states;
}

const char* const kKeys[] = {"TARVOLEN-1", "TL_7150-3", "BMS-4"};
const char* const kCsvKeys[] = {"TARVOLEN", "TL_7150", "BMS"};

// A poller that runs until the test ends.
struct Running {
    ChildProgram child;
    ~Running() {
        kill(child.pid, SIGTERM);
        FinishChild(child);
    }
};

class MqttPoll : public StandInToolTest {
  protected:
    void SetUp() override {
        if (BrokerProgram().empty()) GTEST_SKIP() << "mosquitto is not installed";
        StandInToolTest::SetUp();
        ASSERT_EQ(bus_->Command("bms-address 4"), "ok");
    }
    // The BMS only when asked: its journal takes half a minute to read.
    ChildProgram Poll(const std::string& url, std::vector<std::string> more = {},
                      bool bms = false) {
        std::vector<std::string> args = {"--port",   port_,        "--time-rest", "1",
                                         "--device", "TARVOLEN=1", "--device",    "TL_7150=3",
                                         "--mqtt",   url};
        if (bms) args.insert(args.end(), {"--device", "BMS=4"});
        args.insert(args.end(), more.begin(), more.end());
        return StartChild(VELTRONA_POLL_PROGRAM, args, folder_);
    }
    static std::string Url(int port, const std::string& scheme = "mqtt://") {
        return scheme + "127.0.0.1:" + std::to_string(port);
    }
};

TEST_F(MqttPoll, EveryTurnIsOneStateEqualToItsCsvRowsAndTheJournalIsPublished) {
    Broker broker(folder_, "allow_anonymous true\n");
    Subscriber seen(broker.port);
    ASSERT_TRUE(seen.Sync());
    const ChildRun run = FinishChild(Poll(Url(broker.port), {"--rounds", "2"}, true));
    ASSERT_EQ(run.code, 0) << run.err;
    ASSERT_TRUE(Eventually([&] { return seen.Last("status") == "offline"; }));
    for (std::size_t d = 0; d < std::size(kKeys); ++d) {
        const auto states = seen.Of(std::string(kKeys[d]) + "/state");
        const auto csv = CsvStates(run.out, kCsvKeys[d]);
        // The turn under way when the poller stopped was not over.
        ASSERT_GE(states.size(), 2u) << kKeys[d];
        ASSERT_GE(csv.size(), states.size());
        for (std::size_t t = 0; t < states.size(); ++t)
            EXPECT_EQ(states[t], csv[t]) << kKeys[d] << " turn " << t;
        EXPECT_EQ(seen.Of(std::string(kKeys[d]) + "/availability"),
                  std::vector<std::string>{"online"});
    }
    const auto journal = StandInBlock<kBmsJournalRecords * 4>(sim::DeviceId::kBms, 0x7400);
    EXPECT_EQ(
        seen.Of("BMS-4/journal"),
        std::vector<std::string>{JournalJson(BmsJournalRecords(journal, kBmsJournalRecords))});
}

TEST_F(MqttPoll, AvailabilityFollowsAMutedDeviceAndOneThatAnswersAgain) {
    Broker broker(folder_, "allow_anonymous true\n");
    Subscriber seen(broker.port);
    const Running poller{Poll(Url(broker.port))};
    const auto inverter = [&] { return seen.Last("TL_7150-3/availability"); };
    ASSERT_TRUE(Eventually([&] { return inverter() == "online"; }));
    ASSERT_EQ(bus_->Command("mute inverter"), "ok");
    EXPECT_TRUE(Eventually([&] { return inverter() == "offline"; }));
    ASSERT_EQ(bus_->Command("unmute inverter"), "ok");
    EXPECT_TRUE(Eventually([&] { return inverter() == "online"; }));
    EXPECT_EQ(seen.Of("TARVOLEN-1/availability"), std::vector<std::string>{"online"});
}

TEST_F(MqttPoll, PollingGoesOnWhileTheBrokerIsDownAndItsLatestStatesComeBack) {
    Broker broker(folder_, "allow_anonymous true\n");
    std::optional<Running> poller(std::in_place, Poll(Url(broker.port)));
    {
        Subscriber seen(broker.port);
        ASSERT_TRUE(Eventually([&] { return !seen.Last("TL_7150-3/state").empty(); }));
    }
    broker.Kill();
    const auto turns = [&] { return CsvStates(ReadAll(poller->child.out_path), "TL_7150").size(); };
    const std::size_t before = turns();
    ASSERT_TRUE(Eventually([&] { return turns() >= before + 2; }));
    ASSERT_EQ(bus_->Command("mute charger"), "ok");
    ASSERT_EQ(bus_->Command("mute inverter"), "ok");
    // Five unanswered requests each: both are unreachable and no turn of theirs is under way.
    const std::size_t requests = bus_->RequestCount();
    ASSERT_TRUE(Eventually([&] { return bus_->RequestCount() >= requests + 12; }));
    broker.Start();
    // The new broker holds nothing: all it has, the poller published again.
    Subscriber seen(broker.port);
    ASSERT_TRUE(Eventually([&] {
        return seen.Last("TARVOLEN-1/availability") == "offline" &&
               seen.Last("TL_7150-3/availability") == "offline";
    }));
    EXPECT_EQ(seen.Last("status"), "online");
    poller.reset();  // the CSV's last rows are written out as it ends
    for (const auto& [key, csv_key] :
         {std::pair{"TARVOLEN-1", "TARVOLEN"}, {"TL_7150-3", "TL_7150"}})
        EXPECT_EQ(seen.Last(std::string(key) + "/state"),
                  CsvStates(ReadAll(folder_ / "stdout.log"), csv_key).back());
}

TEST_F(MqttPoll, AKilledPollerIsLeftOfflineByItsLastWill) {
    Broker broker(folder_, "allow_anonymous true\n");
    Subscriber seen(broker.port);
    const Running poller{Poll(Url(broker.port))};
    ASSERT_TRUE(Eventually([&] { return seen.Last("status") == "online"; }));
    // timeout(1) runs the poller as its only child.
    const std::string task = std::to_string(poller.child.pid);
    std::ifstream children("/proc/" + task + "/task/" + task + "/children");
    pid_t pid = 0;
    ASSERT_TRUE(children >> pid);
    kill(pid, SIGKILL);
    EXPECT_TRUE(Eventually([&] { return seen.Last("status") == "offline"; }));
}

TEST_F(MqttPoll, ALoginRefusedIsReportedOnceAndPollingGoesOn) {
    const std::string users = (folder_ / "users").string();
    ASSERT_EQ(std::system(("mosquitto_passwd -c -b " + users + " op right").c_str()), 0);
    Broker broker(folder_, "allow_anonymous false\npassword_file " + users + "\n");
    for (const std::string password : {"wrong", "right"}) {
        WriteAll(folder_ / "password", password + "\n");
        const ChildRun run = FinishChild(
            Poll("mqtt://op@127.0.0.1:" + std::to_string(broker.port),
                 {"--mqtt-password-file", (folder_ / "password").string(), "--rounds", "3"}));
        EXPECT_EQ(run.code, 0) << password;
        EXPECT_GE(CsvStates(run.out, "TL_7150").size(), 3u) << password;
        // The refusals of every try again make one line.
        std::istringstream err(run.err);
        int reports = 0;
        for (std::string line; std::getline(err, line);)
            reports += line.rfind("veltrona-poll: MQTT", 0) == 0;
        EXPECT_EQ(reports, 1) << run.err;
        Subscriber seen(broker.port, "op", "right");
        ASSERT_TRUE(seen.Sync());
        EXPECT_EQ(seen.Of("TL_7150-3/state").size(), password == "right" ? 1u : 0u) << password;
    }
}

TEST_F(MqttPoll, TlsWithTheCaThatSignedTheBrokerAndNoneWithoutIt) {
    const std::string f = folder_.string() + "/";
    const std::string make =
        "cd " + f +
        " && echo subjectAltName=IP:127.0.0.1 > san && "
        "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj /CN=ca"
        " && openssl req -newkey rsa:2048 -nodes -keyout key.pem -out req.pem -subj /CN=broker && "
        "openssl x509 -req -in req.pem -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 "
        "-extfile san -out cert.pem";
    ASSERT_EQ(std::system(("(" + make + ") >/dev/null 2>&1").c_str()), 0);
    const int tls = LoopbackSocket(0, false);
    Broker broker(folder_, "allow_anonymous true\nlistener " + std::to_string(tls) +
                               " 127.0.0.1\ncafile " + f + "ca.pem\ncertfile " + f +
                               "cert.pem\nkeyfile " + f + "key.pem\n");
    for (const bool with_ca : {false, true}) {
        std::vector<std::string> more = {"--rounds", "2"};
        if (with_ca) more.insert(more.end(), {"--mqtt-cafile", f + "ca.pem"});
        const ChildRun run = FinishChild(Poll(Url(tls, "mqtts://"), more));
        EXPECT_EQ(run.code, 0) << run.err;
        Subscriber seen(broker.port);
        ASSERT_TRUE(seen.Sync());
        EXPECT_EQ(seen.Of("TL_7150-3/state").size(), with_ca ? 1u : 0u) << run.err;
    }
}

}  // namespace
}  // namespace veltrona
