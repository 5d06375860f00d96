// veltrona-poll --mqtt against the stand-ins and a real broker on a loopback port of its own.

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>

#include <chrono>
#include <functional>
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
    // Checks every 20 ms with a 60 s ceiling; false on timeout lets callers assert on it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// With connect_it false, binds port 0 so the kernel picks a free loopback port and returns it;
// with true, returns the port only if a connection succeeds, else -1.
int LoopbackSocket(int port, bool connect_it) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    // Fields in order: family, port in network order, loopback address, zero padding.
    sockaddr_in at{AF_INET, htons(static_cast<std::uint16_t>(port)), {htonl(INADDR_LOOPBACK)}, {}};
    socklen_t size = sizeof at;
    auto* address = reinterpret_cast<sockaddr*>(&at);
    const bool ok = connect_it
                        ? connect(fd, address, size) == 0
                        : bind(fd, address, size) == 0 && getsockname(fd, address, &size) == 0;
    // Closed in both modes, so a port found free is only free at this moment and can in principle
    // be taken before use.
    close(fd);
    return ok ? ntohs(at.sin_port) : -1;
}

// A broker of the test's own: `listeners` are the settings after its first, anonymous one.
class Broker {
  public:
    // The first listener is anonymous on the broker's own port; per_listener_settings lets the
    // extra listeners carry their own login and TLS rules.
    Broker(const fs::path& folder, const std::string& listeners) : config_(folder / "broker.conf") {
        // As root the broker would become another user, who cannot read the test's files.
        WriteAll(config_, "per_listener_settings true\npersistence false\nuser root\nlistener " +
                              std::to_string(port) + " 127.0.0.1\nallow_anonymous true\n" +
                              listeners);
        Start();
    }
    ~Broker() { Kill(); }
    void Start() {
        pid_ = fork();
        // The child runs through sh so PATH can include /usr/sbin, and appends the broker's stderr
        // to a log beside the config.
        if (pid_ == 0) {
            const std::string run =
                "export PATH=$PATH:/usr/sbin; exec mosquitto -c " + config_.string();
            execl("/bin/sh", "sh", "-c", (run + " 2>>" + config_.string() + ".log").c_str(),
                  nullptr);
            // _exit keeps a failed exec from running the parent's destructors and test code inside
            // the child.
            _exit(127);
        }
        // The broker counts as ready once a connection to its port succeeds.
        EXPECT_TRUE(Eventually([&] { return LoopbackSocket(port, true) == port; }));
    }
    void Kill() {
        // SIGKILL gives the broker no clean shutdown; waitpid reaps it, and pid -1 makes a second
        // Kill or the destructor do nothing.
        if (pid_ > 0) kill(pid_, SIGKILL), waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    // Declared before config_, so it is set first and the constructor can write it into the
    // config; every Start reuses the same port.
    const int port = LoopbackSocket(0, false);

  private:
    fs::path config_;
    pid_t pid_ = -1;
};

// Every message under veltrona/ in arrival order, the retained ones first, as mosquitto_sub
// prints them: "topic payload" lines.
class Subscriber {
  public:
    Subscriber(const fs::path& folder, int port) : port_(std::to_string(port)) {
        // The static counter gives each subscriber its own log file in the folder.
        static int count = 0;
        log_ = folder / ("sub" + std::to_string(++count));
        pid_ = fork();
        if (pid_ == 0) {
            // The child's stdout goes to the log; -v prints each message's topic before its
            // payload.
            std::freopen(log_.c_str(), "w", stdout);
            execlp("mosquitto_sub", "mosquitto_sub", "-h", "127.0.0.1", "-p", port_.c_str(), "-t",
                   "veltrona/#", "-v", nullptr);
            _exit(127);
        }
    }
    ~Subscriber() { kill(pid_, SIGTERM), waitpid(pid_, nullptr, 0); }
    std::vector<std::string> Of(const std::string& topic) const {
        std::istringstream in(ReadAll(log_));
        std::vector<std::string> payloads;
        for (std::string line; std::getline(in, line);)
            if (line.rfind("veltrona/" + topic + ' ', 0) == 0)
                payloads.push_back(line.substr(topic.size() + 10));
        return payloads;
    }
    std::string Last(const std::string& topic) const {
        const auto all = Of(topic);
        // Empty when the topic has no message yet.
        return all.empty() ? "" : all.back();
    }
    // Until a message of its own has come back: whatever was retained has come before it.
    bool Sync() const {
        const std::string send =
            "mosquitto_pub -h 127.0.0.1 -p " + port_ + " -t veltrona/sync -m s";
        // The publish is retried until it succeeds and its own message shows up in the log.
        return Eventually([&] { return std::system(send.c_str()) == 0 && !Of("sync").empty(); });
    }

  private:
    std::string port_;
    fs::path log_;
    pid_t pid_ = -1;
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
    // The header row is skipped.
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<std::string> f(1);
        // Fields split on commas outside double quotes; the quote characters themselves are
        // dropped. Columns used: 0 time, 1 device, 2 hex register address, 4 value, 5 name.
        for (bool quoted = false; const char c : line) {
            if (c == '"')
                quoted = !quoted;
            else if (c == ',' && !quoted)
                f.emplace_back();
            else
                f.back() += c;
        }
        if (f.size() < 6) continue;  // the last line of a file still being written
        // A turn ends whenever the device column changes, so rows TL_7150, TL_7150, BMS, TL_7150
        // give two TL_7150 states. end_turn pushes only if a row of key set the time.
        if (f[1] != previous) end_turn();
        previous = f[1];
        // BMS registers from 0x7400 up are its journal, published separately, so they are left out
        // of its state.
        const bool journal = f[1] == "BMS" && std::stoul(f[2], nullptr, 16) >= 0x7400;
        if (f[1] != key || journal) continue;
        time = f[0];
        // Rows with an empty value still set the turn's time but add no register.
        if (!f[4].empty()) turn.emplace_back(f[5], f[4]);
    }
    end_turn();
    return states;
}

// Topic names (device and address) in the same order as the CSV device names below.
const char* const kKeys[] = {"TARVOLEN-1", "TL_7150-3", "BMS-4"};
const char* const kCsvKeys[] = {"TARVOLEN", "TL_7150", "BMS"};

// A poller that runs until the test ends.
struct Running {
    ChildProgram child;
    ~Running() {
        // SIGTERM first, then FinishChild, so the poller ends while the test's broker is still
        // there.
        kill(child.pid, SIGTERM);
        FinishChild(child);
    }
};

class MqttPoll : public StandInToolTest {
  protected:
    void SetUp() override {
        // The test is skipped, not failed, where mosquitto is absent.
        if (std::system("export PATH=$PATH:/usr/sbin; command -v mosquitto >/dev/null") != 0)
            GTEST_SKIP() << "mosquitto is not installed";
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
    Broker broker(folder_, "");
    Subscriber seen(folder_, broker.port);
    // Synced before the poller starts, so no message it sends is missed.
    ASSERT_TRUE(seen.Sync());
    const ChildRun run = FinishChild(Poll(Url(broker.port), {"--rounds", "2"}, true));
    ASSERT_EQ(run.code, 0) << run.err;
    // Once "offline" arrives, every earlier message from the run is in the log.
    ASSERT_TRUE(Eventually([&] { return seen.Last("status") == "offline"; }));
    for (std::size_t d = 0; d < std::size(kKeys); ++d) {
        const auto states = seen.Of(std::string(kKeys[d]) + "/state");
        const auto csv = CsvStates(run.out, kCsvKeys[d]);
        // The turn under way when the poller stopped was not over.
        ASSERT_GE(states.size(), 2u) << kKeys[d];
        // The CSV may hold one more turn than was published.
        ASSERT_GE(csv.size(), states.size());
        for (std::size_t t = 0; t < states.size(); ++t)
            EXPECT_EQ(states[t], csv[t]) << kKeys[d] << " turn " << t;
        // Each reachable device reports availability once, as online.
        EXPECT_EQ(seen.Of(std::string(kKeys[d]) + "/availability"),
                  std::vector<std::string>{"online"});
    }
    const auto journal = StandInBlock<kBmsJournalRecords * 4>(sim::DeviceId::kBms, 0x7400);
    EXPECT_EQ(
        seen.Of("BMS-4/journal"),
        std::vector<std::string>{JournalJson(BmsJournalRecords(journal, kBmsJournalRecords))});
}

TEST_F(MqttPoll, AvailabilityFollowsTheUnreachableMarkAndTheLastWillSaysOffline) {
    Broker broker(folder_, "");
    Subscriber seen(folder_, broker.port);
    // Kept alive for the whole test; its destructor stops it.
    const Running poller{Poll(Url(broker.port))};
    const auto inverter = [&] { return seen.Last("TL_7150-3/availability"); };
    ASSERT_TRUE(Eventually([&] { return inverter() == "online"; }));
    ASSERT_EQ(bus_->Command("mute inverter"), "ok");
    EXPECT_TRUE(Eventually([&] { return inverter() == "offline"; }));
    ASSERT_EQ(bus_->Command("unmute inverter"), "ok");
    EXPECT_TRUE(Eventually([&] { return inverter() == "online"; }));
    // The charger never changed, so it has exactly one online message.
    EXPECT_EQ(seen.Of("TARVOLEN-1/availability"), std::vector<std::string>{"online"});
    EXPECT_EQ(seen.Last("status"), "online");
    // timeout(1) runs the poller as its only child.
    const std::string task = std::to_string(poller.child.pid);
    // The poller is found as the only child of the started process, via /proc.
    std::ifstream children("/proc/" + task + "/task/" + task + "/children");
    pid_t pid = 0;
    ASSERT_TRUE(children >> pid);
    // SIGKILL gives no clean disconnect, so "offline" can only come from the broker's last will.
    kill(pid, SIGKILL);
    EXPECT_TRUE(Eventually([&] { return seen.Last("status") == "offline"; }));
}

TEST_F(MqttPoll, PollingGoesOnWhileTheBrokerIsDownAndItsLatestStatesComeBack) {
    Broker broker(folder_, "");
    // Held in an optional so it can be stopped before the CSV is read.
    std::optional<Running> poller(std::in_place, Poll(Url(broker.port)));
    {
        // Scoped so this subscriber is gone before the broker is killed.
        Subscriber seen(folder_, broker.port);
        ASSERT_TRUE(Eventually([&] { return !seen.Last("TL_7150-3/state").empty(); }));
    }
    broker.Kill();
    // Turns are counted from the poller's stdout as it grows.
    const auto turns = [&] { return CsvStates(ReadAll(poller->child.out_path), "TL_7150").size(); };
    const std::size_t before = turns();
    // Two more turns while the broker is down show polling did not stall.
    ASSERT_TRUE(Eventually([&] { return turns() >= before + 2; }));
    // Restarted on the same port with nothing retained.
    broker.Start();
    const auto offline = [](const Subscriber& seen) {
        return seen.Last("TARVOLEN-1/availability") == "offline" &&
               seen.Last("TL_7150-3/availability") == "offline";
    };
    {
        Subscriber seen(folder_, broker.port);
        ASSERT_TRUE(Eventually([&] { return seen.Last("status") == "online"; }));
        ASSERT_EQ(bus_->Command("mute charger"), "ok");
        ASSERT_EQ(bus_->Command("mute inverter"), "ok");
        // Published after the last turns' states: nothing new comes from now on.
        ASSERT_TRUE(Eventually([&] { return offline(seen); }));
    }
    // A second restart wipes everything again; only what the poller republishes can arrive.
    broker.Kill();
    broker.Start();
    // The new broker holds nothing: all it has, the poller published again.
    Subscriber seen(folder_, broker.port);
    ASSERT_TRUE(Eventually([&] { return offline(seen); }));
    EXPECT_EQ(seen.Last("status"), "online");
    poller.reset();  // the CSV's last rows are written out as it ends
    const std::string csv = ReadAll(folder_ / "stdout.log");
    EXPECT_EQ(seen.Last("TARVOLEN-1/state"), CsvStates(csv, "TARVOLEN").back());
    EXPECT_EQ(seen.Last("TL_7150-3/state"), CsvStates(csv, "TL_7150").back());
}

TEST_F(MqttPoll, ARefusedLoginOrAnUntrustedBrokerIsReportedOnceAndPollingGoesOn) {
    // Test folder with a trailing slash, for building file paths.
    const std::string f = folder_.string() + "/";
    const std::string make =
        "cd " + f +
        " && mosquitto_passwd -c -b users op right && echo wrong > bad && echo right "
        "> good && echo subjectAltName=IP:127.0.0.1 > san && openssl req -x509 -newkey rsa:2048 "
        "-nodes -keyout ca.key -out ca.pem -days 2 -subj /CN=ca && openssl req -newkey rsa:2048 "
        "-nodes -keyout key.pem -out req.pem -subj /CN=broker && openssl x509 -req -in req.pem -CA "
        "ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile san -out cert.pem";
    // The password file, password files, CA and broker certificate are made in a subshell with
    // output silenced; any failing step fails the test.
    ASSERT_EQ(std::system(("(" + make + ") >/dev/null 2>&1").c_str()), 0);
    const std::string login = std::to_string(LoopbackSocket(0, false));
    const std::string tls = std::to_string(LoopbackSocket(0, false));
    // One listener needs a password from the users file, the other is anonymous over TLS with the
    // certificate signed by the test CA for 127.0.0.1.
    Broker broker(
        folder_, "listener " + login + " 127.0.0.1\npassword_file " + f + "users\nlistener " + tls +
                     " 127.0.0.1\nallow_anonymous true\n"
                     "cafile " +
                     f + "ca.pem\ncertfile " + f + "cert.pem\nkeyfile " + f + "key.pem\n");
    // Each row publishes under its own prefix veltrona/r, so later rows' checks see only their own
    // topics.
    const struct {
        std::string url;
        std::vector<std::string> args;
        bool published;
    } rows[] = {
        {"mqtt://op@127.0.0.1:" + login + "/veltrona/0",
         {"--mqtt-password-file", f + "bad"},
         false},
        {"mqtt://op@127.0.0.1:" + login + "/veltrona/1",
         {"--mqtt-password-file", f + "good"},
         true},
        {"mqtts://127.0.0.1:" + tls + "/veltrona/2", {}, false},
        {"mqtts://127.0.0.1:" + tls + "/veltrona/3", {"--mqtt-cafile", f + "ca.pem"}, true},
    };
    for (std::size_t r = 0; r < std::size(rows); ++r) {
        std::vector<std::string> args = rows[r].args;
        args.insert(args.end(), {"--rounds", "3"});
        const ChildRun run = FinishChild(Poll(rows[r].url, args));
        EXPECT_EQ(run.code, 0) << r;
        // Whatever happened with MQTT, at least three inverter turns were still polled.
        EXPECT_GE(CsvStates(run.out, "TL_7150").size(), 3u) << r;
        // Every try again ends as the first did: one line.
        std::istringstream err(run.err);
        int reports = 0;
        for (std::string line; std::getline(err, line);)
            reports += line.rfind("veltrona-poll: MQTT", 0) == 0;
        EXPECT_EQ(reports, 1) << r << run.err;
        // A new subscriber on the anonymous listener sees only retained messages, so a row that
        // published shows one state.
        Subscriber seen(folder_, broker.port);
        ASSERT_TRUE(seen.Sync());
        const std::string prefix = std::to_string(r) + "/";
        EXPECT_EQ(seen.Of(prefix + "TL_7150-3/state").size(), rows[r].published ? 1u : 0u) << r;
        // The retained status after a run that reached the broker is its final "offline"; rows
        // that never got in leave none.
        EXPECT_EQ(seen.Last(prefix + "status"), rows[r].published ? "offline" : "") << r;
    }
}

}  // namespace
}  // namespace veltrona
