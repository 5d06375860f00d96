// veltrona-poll --mqtt against the stand-ins and a real broker on a loopback port of its own.

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>

#include <chrono>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "cli/poll/mqtt/mqtt_json.h"
#include "devices/bms/bms_map.h"
#include "tests/cli/tool_test_support.h"

namespace veltrona {
namespace {

namespace fs = std::filesystem;

// Only a loaded machine comes near it: every wait ends as soon as its condition holds.
bool Eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 3000; ++i, std::this_thread::sleep_for(std::chrono::milliseconds(20)))
        if (done()) return true;
    return done();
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

// A broker of the test's own: `listeners` are the settings after its first, anonymous one.
class Broker {
  public:
    Broker(const fs::path& folder, const std::string& listeners) : config_(folder / "broker.conf") {
        // As root the broker would become another user, who cannot read the test's files.
        WriteAll(config_, "per_listener_settings true\npersistence false\nuser root\nlistener " +
                              std::to_string(port) + " 127.0.0.1\nallow_anonymous true\n" +
                              listeners);
        Start();
    }
    ~Broker() { Kill(); }
    void Start() {
        const std::string run = "export PATH=$PATH:/usr/sbin; exec mosquitto -c " +
                                config_.string() + " 2>>" + config_.string() + ".log";
        if ((pid_ = fork()) == 0) execl("/bin/sh", "sh", "-c", run.c_str(), nullptr), _exit(127);
        EXPECT_TRUE(Eventually([&] { return LoopbackSocket(port, true) == port; }));
    }
    void Kill() {
        if (pid_ > 0) kill(pid_, SIGKILL), waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    std::string Url() const { return "mqtt://127.0.0.1:" + std::to_string(port); }
    const int port = LoopbackSocket(0, false);

  private:
    fs::path config_;
    pid_t pid_ = -1;
};

// Every message under veltrona/ in arrival order, the retained ones first, as mosquitto_sub
// prints them: "topic payload" lines.
struct Subscriber {
    Subscriber(const fs::path& folder, int port) : port_(std::to_string(port)) {
        static int count = 0;
        fs::create_directory(folder_ = folder / ("sub" + std::to_string(++count)));
        child_ = StartChild("mosquitto_sub",
                            {"-h", "127.0.0.1", "-p", port_, "-t", "veltrona/#", "-v"}, folder_);
    }
    ~Subscriber() { kill(child_.pid, SIGTERM), FinishChild(child_); }
    std::vector<std::string> Of(const std::string& topic) const {
        std::istringstream in(ReadAll(child_.out_path));
        std::vector<std::string> payloads;
        for (std::string line; std::getline(in, line);)
            if (line.rfind("veltrona/" + topic + ' ', 0) == 0)
                payloads.push_back(line.substr(topic.size() + 10));
        return payloads;
    }
    std::string Last(const std::string& t) const { return Of(t).empty() ? "" : Of(t).back(); }
    // Until a message of its own has come back: whatever was retained has come before it.
    bool Sync() const {
        const std::string pub = "mosquitto_pub -h 127.0.0.1 -t veltrona/sync -m s -p " + port_;
        return Eventually([&] { return std::system(pub.c_str()) == 0 && !Of("sync").empty(); });
    }
    std::string port_;
    fs::path folder_;
    ChildProgram child_;
};

// The CSV's turns of one device (its runs of rows), each as "TIME\tKEY\tVALUE..." with its
// rows' addresses and names as the keys, in their order.
std::vector<std::string> CsvStates(const std::string& csv, const std::string& key) {
    std::vector<std::string> states;
    std::istringstream in(csv);
    std::string line, time, previous;
    std::map<std::string, std::string> turn;
    auto end_turn = [&] {
        for (const auto& [name, value] : turn)
            time += '\t' + name + '\t' + value;
        if (!time.empty()) states.push_back(time);
        time.clear(), turn.clear();
    };
    while (std::getline(in, line)) {  // the header is a device of its own
        std::vector<std::string> f(1);
        for (bool quoted = false; const char c : line) {
            if (c == '"') quoted = !quoted;
            if (c == ',' && !quoted) f.emplace_back();
            if (c != '"' && (c != ',' || quoted)) f.back() += c;
        }
        if (f.size() < 6) continue;  // the last line of a file still being written
        if (f[1] != previous) end_turn();
        previous = f[1];
        const bool journal = f[1] == "BMS" && std::stoul(f[2], nullptr, 16) >= 0x7400;
        if (f[1] != key || journal) continue;
        time = f[0];
        if (!f[4].empty()) turn[f[5].empty() ? f[2] : f[2] + ' ' + f[5]] = f[4];
    }
    end_turn();
    return states;
}

// A device's states as Debian's Python reads the subscriber's lines, as CsvStates writes them,
// numbers as written; none when it finds a key twice in one object.
std::vector<std::string> ParsedStates(const Subscriber& seen, const std::string& topic) {
    WriteAll(seen.folder_ / "states.py", R"(import json, sys
once = lambda pairs: dict(pairs) if len(dict(pairs)) == len(pairs) else sys.exit('a key twice')
for topic, _, payload in (line.partition(' ') for line in sys.stdin):
    if topic != sys.argv[1]: continue
    s = json.loads(payload, object_pairs_hook=once, parse_int=str, parse_float=str)
    print('\t'.join([s['time']] + [f for pair in sorted(s['registers'].items()) for f in pair]))
)");
    const std::string run = "cd " + seen.folder_.string() +
                            " && PYTHONIOENCODING=utf-8 /usr/bin/python3 states.py veltrona/" +
                            topic + " <stdout.log >states.txt";
    std::istringstream in(std::system(run.c_str()) == 0 ? ReadAll(seen.folder_ / "states.txt")
                                                        : "");
    std::vector<std::string> states;
    for (std::string line; std::getline(in, line);)
        states.push_back(line);
    return states;
}

class MqttPoll : public StandInToolTest {
  protected:
    void SetUp() override {
        if (std::system("export PATH=$PATH:/usr/sbin; command -v mosquitto >/dev/null") != 0)
            GTEST_SKIP() << "mosquitto is not installed";
        StandInToolTest::SetUp();
        ASSERT_EQ(bus_->Command("bms-address 4"), "ok");
    }
    void TearDown() override {
        for (const ChildProgram& child : running_)
            kill(child.pid, SIGTERM), FinishChild(child);
        StandInToolTest::TearDown();
    }
    // The charger and the inverter unless other devices are named. The line is at its fastest
    // standard speed and frames end by length: the tests are about neither.
    ChildProgram Poll(const std::string& url, std::vector<std::string> more = {},
                      const std::vector<std::string>& devices = {"TARVOLEN=1", "TL_7150=3"}) {
        more.insert(more.end(), {"--port", port_, "--baud", "230400", "--time-rest", "1",
                                 "--frame-end", "length", "--mqtt", url});
        for (const std::string& device : devices)
            more.insert(more.end(), {"--device", device});
        return StartChild(VELTRONA_POLL_PROGRAM, more, folder_);
    }
    std::vector<ChildProgram> running_;  // ended with the test
};

TEST_F(MqttPoll, EveryTurnIsOneStateEqualToItsCsvRowsAndTheJournalIsPublished) {
    Broker broker(folder_, "");
    Subscriber seen(folder_, broker.port);
    ASSERT_TRUE(seen.Sync());
    // Every device for a few rounds (under a prefix of their own); then beside the inverter
    // alone, whose turn is short, the BMS reads its journal a part a turn: enough rounds to
    // finish it.
    const std::string rounds = std::to_string(kBmsJournalRecords / kBmsJournalReadsPerTurn + 1);
    const struct {
        std::string path, prefix, rounds;  // the URL's path, and the topics' prefix after veltrona/
        std::vector<std::string> devices;
    } runs[] = {{"/veltrona/all", "all/", "3", {"TARVOLEN=1", "TL_7150=3", "BMS=4"}},
                {"", "", rounds, {"TL_7150=3", "BMS=4"}}};
    for (const auto& r : runs) {
        const ChildRun run =
            FinishChild(Poll(broker.Url() + r.path, {"--rounds", r.rounds}, r.devices));
        ASSERT_EQ(run.code, 0) << run.err;
        ASSERT_TRUE(Eventually([&] { return seen.Last(r.prefix + "status") == "offline"; }));
        for (const std::string& device : r.devices) {
            const std::string csv_key = device.substr(0, device.find('='));
            const std::string key = r.prefix + csv_key + "-" + device.substr(device.find('=') + 1);
            const auto states = ParsedStates(seen, key + "/state");
            const auto csv = CsvStates(run.out, csv_key);
            // The turn under way when the poller stopped was not over.
            ASSERT_TRUE(states.size() >= 2 && csv.size() >= states.size()) << key;
            for (std::size_t t = 0; t < states.size(); ++t)
                EXPECT_EQ(states[t], csv[t]) << key << " turn " << t;
            EXPECT_EQ(seen.Of(key + "/availability"), std::vector<std::string>{"online"});
        }
    }
    const auto journal_json = [&] {
        return JournalJson(BmsJournalRecords(
            StandInBlock<kBmsJournalRecords * 4>(sim::DeviceId::kBms, 0x7400), kBmsJournalRecords));
    };
    const std::string before = journal_json();
    EXPECT_EQ(seen.Last("BMS-4/journal"), before);

    // A new alarm has the journal read again, and published with its new record.
    running_.push_back(Poll(broker.Url(), {"--csv", "none"}, {"BMS=4"}));
    ASSERT_TRUE(Eventually([&] { return seen.Of("BMS-4/journal").size() >= 2; }));
    ASSERT_EQ(bus_->Command("set bms 0x7001 2900"), "ok");
    ASSERT_EQ(bus_->Command("set bms 0x7000 3000"), "ok");
    ASSERT_TRUE(Eventually([&] { return journal_json() != before; }));
    EXPECT_TRUE(Eventually([&] { return seen.Last("BMS-4/journal") == journal_json(); }));
}

TEST_F(MqttPoll, PollingGoesOnWithoutTheBrokerWhichGetsTheLatestBackAndTheLastWill) {
    Broker broker(folder_, "");
    // Muted devices are given up within seconds; a reply is seldom late enough to be missed.
    const ChildProgram poller = running_.emplace_back(Poll(broker.Url(), {"--time-wait", "500"}));
    {
        Subscriber seen(folder_, broker.port);
        ASSERT_TRUE(Eventually([&] { return !seen.Last("TL_7150-3/state").empty(); }));
    }
    broker.Kill();
    const auto turns = [&] { return CsvStates(ReadAll(poller.out_path), "TL_7150").size(); };
    const std::size_t before = turns();
    ASSERT_TRUE(Eventually([&] { return turns() >= before + 2; }));
    broker.Start();
    const auto both = [](const Subscriber& seen, const std::string& leaf) {
        return std::vector{seen.Last("TARVOLEN-1/" + leaf), seen.Last("TL_7150-3/" + leaf)};
    };
    const std::vector<std::string> offline(2, "offline"), online(2, "online");
    std::vector<std::string> states;
    {
        Subscriber seen(folder_, broker.port);
        ASSERT_TRUE(Eventually([&] { return seen.Last("status") == "online"; }));
        ASSERT_EQ(bus_->Command("mute charger"), "ok");
        ASSERT_EQ(bus_->Command("mute inverter"), "ok");
        // Published after the last turns' states: nothing new comes from now on.
        ASSERT_TRUE(Eventually([&] { return both(seen, "availability") == offline; }));
        states = both(seen, "state");
    }
    broker.Kill();
    broker.Start();
    // The new broker holds nothing: all it has, the poller published again.
    Subscriber seen(folder_, broker.port);
    ASSERT_TRUE(Eventually([&] { return both(seen, "availability") == offline; }));
    EXPECT_EQ(seen.Last("status"), "online");
    EXPECT_EQ(both(seen, "state"), states);
    ASSERT_EQ(bus_->Command("unmute charger"), "ok");
    ASSERT_EQ(bus_->Command("unmute inverter"), "ok");
    EXPECT_TRUE(Eventually([&] { return both(seen, "availability") == online; }));
    // timeout(1) runs the poller as its only child.
    const std::string task = std::to_string(poller.pid);
    std::ifstream children("/proc/" + task + "/task/" + task + "/children");
    pid_t pid = 0;
    ASSERT_TRUE(children >> pid);
    kill(pid, SIGKILL);
    EXPECT_TRUE(Eventually([&] { return seen.Last("status") == "offline"; }));
}

TEST_F(MqttPoll, ARefusedLoginOrAnUntrustedBrokerIsReportedOnceAndPollingGoesOn) {
    const std::string f = folder_.string() + "/";
    const std::string make = "cd " + f +
                             " && (mosquitto_passwd -c -b users op right && echo wrong >bad && "
                             "echo right >good && echo subjectAltName=IP:127.0.0.1 >san && for n "
                             "in ca other; do openssl req -x509 -newkey rsa:2048 -nodes -keyout "
                             "$n.key -out $n.pem -subj /CN=$n; done && openssl req -newkey "
                             "rsa:2048 -nodes -keyout key.pem -out req.pem -subj /CN=broker && "
                             "openssl x509 -req -in req.pem -CA ca.pem -CAkey ca.key "
                             "-CAcreateserial -extfile san -out cert.pem) >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0);
    const std::string login = std::to_string(LoopbackSocket(0, false));
    const std::string tls = std::to_string(LoopbackSocket(0, false));
    Broker broker(folder_, "listener " + login + " 127.0.0.1\npassword_file " + f + "users\n" +
                               "listener " + tls + " 127.0.0.1\nallow_anonymous true\ncafile " + f +
                               "ca.pem\ncertfile " + f + "cert.pem\nkeyfile " + f + "key.pem\n");
    const std::string login_url = "mqtt://op@127.0.0.1:" + login;
    const std::string tls_url = "mqtts://127.0.0.1:" + tls;
    WriteAll(f + "empty", "\n");
    const struct {
        std::string url, option, file;
        int code;
        bool published;
        std::string said;
    } rows[] = {
        {login_url, "--mqtt-password-file", "bad", 0, false, "refused the login"},
        {login_url, "--mqtt-password-file", "good", 0, true, "connected"},
        {login_url, "--mqtt-password-file", "empty", 1, false, "the password file is empty"},
        {tls_url, "--mqtt-cafile", "other.pem", 0, false,
         "certificate is not trusted: self-signed"},
        {"mqtts://localhost:" + tls, "--mqtt-cafile", "ca.pem", 0, false,
         "certificate is not for localhost"},
        {tls_url, "--mqtt-cafile", "ca.pem", 0, true, "connected"},
    };
    for (std::size_t r = 0; r < std::size(rows); ++r) {
        const std::string prefix = "/veltrona/" + std::to_string(r);
        const ChildRun run = FinishChild(
            Poll(rows[r].url + prefix, {rows[r].option, f + rows[r].file, "--rounds", "3"}));
        EXPECT_EQ(run.code, rows[r].code) << r;
        EXPECT_NE(run.err.find(rows[r].said), run.err.npos) << r << ": " << run.err;
        EXPECT_GE(CsvStates(run.out, "TL_7150").size(), rows[r].code == 0 ? 3u : 0u) << r;
        // Every try again ends as the first did: one line at most.
        EXPECT_EQ(run.err.find("veltrona-poll: MQTT"), run.err.rfind("veltrona-poll: MQTT")) << r;
        Subscriber seen(folder_, broker.port);
        ASSERT_TRUE(seen.Sync());
        EXPECT_EQ(seen.Of(prefix.substr(10) + "/TL_7150-3/state").size(), rows[r].published * 1u);
        EXPECT_EQ(seen.Last(prefix.substr(10) + "/status"), rows[r].published ? "offline" : "");
    }
}

TEST_F(MqttPoll, SigtermEndsThePollerSoonWhileTheBrokerNeverAnswersTheHandshake) {
    // The kernel takes the connection; nobody ever answers on it.
    const int port = LoopbackSocket(0, false), listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{AF_INET, htons(static_cast<std::uint16_t>(port)), {htonl(INADDR_LOOPBACK)}, {}};
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) + listen(listener, 4), 0);
    const ChildProgram poller = Poll("mqtts://127.0.0.1:" + std::to_string(port));
    pollfd connection{listener, POLLIN, 0};
    EXPECT_TRUE(Eventually([&] {
        return poll(&connection, 1, 0) == 1 &&
               !CsvStates(ReadAll(poller.out_path), "TL_7150").empty();
    }));
    const auto start = std::chrono::steady_clock::now();
    kill(poller.pid, SIGTERM);
    const ChildRun run = FinishChild(poller);
    // Far above the 2 s it takes, far below the keepalive it once waited for.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(run.code, 128 + SIGTERM) << run.err;
    close(listener);
}

}  // namespace
}  // namespace veltrona
