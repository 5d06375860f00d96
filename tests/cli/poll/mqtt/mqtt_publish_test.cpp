// veltrona-poll --mqtt against the stand-ins and a real broker on a loopback port of its own.

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>

#include <chrono>
#include <map>
#include <sstream>

#include "base/running_program.h"
#include "cli/poll/mqtt/mqtt_json.h"
#include "devices/bms/bms_map.h"
#include "tests/cli/tool_test_support.h"

namespace veltrona {
namespace {

namespace fs = std::filesystem;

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

// Every message in arrival order, the retained ones first, as mosquitto_sub
// prints them: "topic payload" lines.
struct Subscriber {
    Subscriber(const fs::path& folder, int port) : port_(std::to_string(port)) {
        static int count = 0;
        fs::create_directory(folder_ = folder / ("sub" + std::to_string(++count)));
        child_ =
            StartChild("mosquitto_sub", {"-h", "127.0.0.1", "-p", port_, "-t", "#", "-v"}, folder_);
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

// The discovery configs under `prefix` that Debian's Python finds well formed, as
// "topic\tunique_id\ttime\tkey\tvalue": the value its template takes from the latest state it
// names, with the state's time and key (none for the poller's own); a failure on a bad one.
std::vector<std::string> CheckedConfigs(const Subscriber& seen, const std::string& prefix) {
    WriteAll(seen.folder_ / "configs.py", R"(import json, re, sys
states, configs, seen = {}, {}, set()
for topic, _, payload in (line.rstrip('\n').partition(' ') for line in sys.stdin):
    if topic.endswith('/state'): states[topic] = json.loads(payload, parse_float=str, parse_int=str)
    if topic.startswith(sys.argv[1] + '/'): configs[topic] = payload != '(null)' and payload
units = {'voltage':'V', 'current':'A', 'power':'W', 'temperature':'°C', 'frequency':'Hz', 'battery':'%'}
for topic, c in ((t, json.loads(p)) for t, p in sorted(configs.items()) if p):
    kind, node = topic.split('/')[1:3]
    need = lambda ok: ok or sys.exit('bad config: ' + topic)
    need(c['name'] and c['object_id'] == c['unique_id'] not in seen and c['device']['name'])
    seen.add(c['unique_id'])
    if node == 'veltrona_poll': continue
    need(c['device']['identifiers'] == [node] and c['device']['via_device'] == 'veltrona_poll')
    need([(a['topic'], a['payload_available'], a['payload_not_available']) for a in c['availability']]
         == [(c['state_topic'][:-5] + 'availability', 'online', 'offline'),
             ('veltrona/status', 'online', 'offline')] and c['availability_mode'] == 'all')
    m = re.fullmatch(r"\{\{ ('ON' if )?value_json\.registers\['([^']+)'\]"
                     r"( \| int \| bitwise_and\((\d+)\) else 'OFF')? \}\}", c['value_template'])
    state = states[c['state_topic']]; value = state['registers'][m[2]]
    if kind == 'sensor':
        unit, kind = c.get('unit_of_measurement'), c.get('device_class', 'voltage')
        need(c['state_class'] == 'measurement' and kind in units and units.get(c.get('device_class'), unit) == unit)
    else:
        need(kind == 'binary_sensor' and c['device_class'] == 'problem' and m[1] and m[4])
        value = 'ON' if int(value) & int(m[4]) else 'OFF'
    print(topic, c['unique_id'], state['time'], m[2], value, sep='\t')
)");
    const std::string run = "cd " + seen.folder_.string() +
                            " && PYTHONIOENCODING=utf-8 /usr/bin/python3 configs.py " + prefix +
                            " <stdout.log >configs.txt 2>&1";
    if (std::system(run.c_str()) != 0) ADD_FAILURE() << ReadAll(seen.folder_ / "configs.txt");
    std::istringstream in(ReadAll(seen.folder_ / "configs.txt"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> Fields(const std::string& line, char separator = '\t') {
    std::vector<std::string> fields(1);
    for (const char c : line)
        c == separator ? fields.emplace_back().clear() : fields.back().push_back(c);
    return fields;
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
        return StartChild(BesideRunningProgram(VELTRONA_POLL_PROGRAM), more, folder_);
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
            ASSERT_TRUE(states.size() >= 2 && csv.size() >= states.size())
                << key << ": " << states.size() << " states, " << csv.size() << " rows";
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

TEST_F(MqttPoll, DiscoveryConfigsAreWellFormedAndTheirTemplatesReadTheCsvValues) {
    Broker broker(folder_, "");
    Subscriber seen(folder_, broker.port);
    ASSERT_TRUE(seen.Sync());
    // FULLY DISCHARGED, and OVCF in the upper half of SafetyStatus.
    ASSERT_EQ(bus_->Command("set bms 0x0022 1"), "ok");
    ASSERT_EQ(bus_->Command("set bms 0x0027 1"), "ok");
    // With no prefix after it: the next option is not taken for one.
    const ChildRun run = FinishChild(Poll(broker.Url(), {"--rounds", "3", "--mqtt-discovery"},
                                          {"TARVOLEN=1", "TL_7150=3", "BMS=4"}));
    ASSERT_EQ(run.code, 0) << run.err;
    ASSERT_TRUE(seen.Sync());
    // Each CSV value under "NODE\tTIME\tKEY".
    std::map<std::string, std::string> csv;
    for (const auto& [node, key] : {std::pair{"veltrona_TARVOLEN_1", "TARVOLEN"},
                                    {"veltrona_TL_7150_3", "TL_7150"},
                                    {"veltrona_BMS_4", "BMS"}}) {
        for (const std::string& turn : CsvStates(run.out, key)) {
            const std::vector<std::string> f = Fields(turn);
            for (std::size_t i = 1; i + 1 < f.size(); i += 2)
                csv[std::string(node) + '\t' + f[0] + '\t' + f[i]] = f[i + 1];
        }
    }
    std::map<std::string, int> count;
    for (const std::string& line : CheckedConfigs(seen, "homeassistant")) {
        const std::vector<std::string> f = Fields(line);
        ASSERT_EQ(f.size(), 5u) << line;
        const std::vector<std::string> topic = Fields(f[0], '/');  // prefix, kind, node, ...
        ++count[topic[1]];
        count["ON"] += f[4] == "ON";
        const auto value = csv.find(topic[2] + '\t' + f[2] + '\t' + f[3]);
        ASSERT_NE(value, csv.end()) << line;
        const std::size_t bit = f[1].find("_bit");
        const bool set =
            bit != f[1].npos && (std::stoul(value->second) >> std::stoi(f[1].substr(bit + 4)) & 1);
        EXPECT_EQ(f[4], bit == f[1].npos ? value->second : set ? "ON" : "OFF") << line;
    }
    // The BMS's alarm flags: 20 of safety, 6 of battery, 2 of charge.
    EXPECT_EQ(count["binary_sensor"], 28);
    EXPECT_EQ(count["ON"], 2);
    EXPECT_GT(count["sensor"], 100);
}

TEST_F(MqttPoll, ARunWithoutADeviceRemovesItsConfigsAndKeepsTheOthersIds) {
    Broker broker(folder_, "");
    const auto retained = [&](std::vector<std::string> args) {
        args.insert(args.end(), {"--port", port_, "--time-rest", "1", "--mqtt", broker.Url(),
                                 "--mqtt-discovery", "ha", "--rounds", "2", "--csv", "none"});
        EXPECT_EQ(
            FinishChild(StartChild(BesideRunningProgram(VELTRONA_POLL_PROGRAM), args, folder_))
                .code,
            0);
        Subscriber seen(folder_, broker.port);
        EXPECT_TRUE(seen.Sync());
        // Each device's topics and unique ids.
        std::map<std::string, std::vector<std::string>> ids;
        for (const std::string& line : CheckedConfigs(seen, "ha")) {
            const std::vector<std::string> f = Fields(line), topic = Fields(f[0], '/');
            ids[topic[1] + '/' + topic[2]].push_back(f[0] + ' ' + f[1]);
        }
        return ids;
    };
    auto both = retained({"--device", "TARVOLEN=1", "--device", "TL_7150=3"});
    const auto one = retained({"--device", "TL_7150=3"});
    EXPECT_GT(both["sensor/veltrona_TARVOLEN_1"].size(), 20u);
    EXPECT_GT(both["sensor/veltrona_TL_7150_3"].size(), 20u);
    both.erase("sensor/veltrona_TARVOLEN_1");
    EXPECT_EQ(one, both);
}

}  // namespace
}  // namespace veltrona
