// veltrona-poll --serve http:// against the stand-ins, read by promtool and a Prometheus server.

#include <poll.h>
#include <signal.h>

#include <cstdlib>
#include <sstream>

#include "base/running_program.h"
#include "tests/cli/tool_test_support.h"

namespace veltrona {
namespace {

// The whole response to a GET of `target` on the loopback, empty when none came.
std::string Get(int port, const std::string& target) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{AF_INET, htons(static_cast<std::uint16_t>(port)), {htonl(INADDR_LOOPBACK)}, {}};
    const std::string request = "GET " + target + " HTTP/1.0\r\n\r\n";
    std::string response;
    if (connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 &&
        send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
        char chunk[4096];
        pollfd wait{fd, POLLIN, 0};
        for (ssize_t n = 0; poll(&wait, 1, 30000) == 1 && (n = recv(fd, chunk, 4096, 0)) > 0;)
            response.append(chunk, std::size_t(n));
    }
    close(fd);
    return response;
}

// A selector of a device's series as a query string carries it.
std::string Selector(const std::string& metric, const std::string& key,
                     const std::string& address = "") {
    return metric + "%7Bdevice%3D%22" + key + "%22" +
           (address.empty() ? "" : "%2Cregister%3D%22" + address + "%22") + "%7D";
}

class PollerMetricsTest : public StandInToolTest {
  protected:
    void SetUp() override {
        StandInToolTest::SetUp();
        ASSERT_EQ(bus_->Command("bms-address 4"), "ok");
        csv_ = (folder_ / "rows.csv").string();
        poller_ = StartChild(BesideRunningProgram(VELTRONA_POLL_PROGRAM),
                             {"--port", port_, "--device", "TARVOLEN=1", "--device", "TL_7150=3",
                              "--device", "BMS=4", "--time-rest", "1", "--time-wait", "400",
                              "--serve", "http://127.0.0.1:0", "--csv", csv_},
                             folder_);
        const std::string line = "serving metrics on http://127.0.0.1:";
        ASSERT_TRUE(Eventually([&] {
            const std::string err = ReadAll(poller_.err_path);
            const std::size_t at = err.find(line);
            if (at != std::string::npos) http_ = std::atoi(err.c_str() + at + line.size());
            return http_ > 0;
        })) << ReadAll(poller_.err_path);
    }
    void TearDown() override {
        for (const ChildProgram* child : {&prometheus_, &poller_}) {
            if (child->pid > 0 && kill(child->pid, SIGTERM) == 0) waitpid(child->pid, nullptr, 0);
        }
        StandInToolTest::TearDown();
    }
    // Whether a CSV row shows this value for the device's register.
    bool CsvShows(const std::string& key, const std::string& address, double value) const {
        std::istringstream lines(ReadAll(csv_));
        const std::string columns = "," + key + "," + address + ",";
        for (std::string line; std::getline(lines, line);) {
            const std::size_t at = line.find(columns);
            if (at == std::string::npos) continue;
            // The raw column, then the value.
            const std::size_t value_at = line.find(',', at + columns.size()) + 1;
            if (std::strtod(line.c_str() + value_at, nullptr) == value) return true;
        }
        return false;
    }

    std::string csv_;
    ChildProgram poller_;
    ChildProgram prometheus_;
    int http_ = 0;
};

// Every device's values, a page promtool finds nothing to say about, and only /metrics served.
TEST_F(PollerMetricsTest, ServesAPagePromtoolAccepts) {
    std::string page;
    // The BMS comes last in the cycle.
    ASSERT_TRUE(Eventually([&] {
        page = Get(http_, "/metrics");
        return page.find("veltrona_register_value{device=\"BMS\"") != std::string::npos;
    })) << page;
    EXPECT_EQ(page.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << page.substr(0, 200);
    EXPECT_NE(page.find("Content-Type: text/plain; version=0.0.4; charset=utf-8\r\n"),
              std::string::npos);
    const std::filesystem::path check = folder_ / "promtool";
    std::filesystem::create_directory(check);
    WriteAll(check / "page.txt", page.substr(page.find("\r\n\r\n") + 4));
    const ChildRun run = FinishChild(StartChild(
        "sh", {"-c", "promtool check metrics < " + (check / "page.txt").string()}, check));
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out + run.err, "");
    EXPECT_EQ(Get(http_, "/").rfind("HTTP/1.1 404 ", 0), 0u);
}

// A Prometheus server stores the values of the CSV rows; a muted device turns unreachable with
// its time-outs counted and its values gone.
TEST_F(PollerMetricsTest, PrometheusScrapesTheCsvValuesAndAMutedDevice) {
    if (!std::filesystem::exists("/usr/bin/prometheus")) GTEST_SKIP() << "no /usr/bin/prometheus";
    const std::filesystem::path server = folder_ / "prometheus";
    std::filesystem::create_directory(server);
    WriteAll(server / "prometheus.yml",
             "global:\n  scrape_interval: 1s\nscrape_configs:\n  - job_name: veltrona\n"
             "    static_configs:\n      - targets: ['127.0.0.1:" +
                 std::to_string(http_) + "']\n");
    const int web = FreePort();
    prometheus_ = StartChild("/usr/bin/prometheus",
                             {"--config.file=" + (server / "prometheus.yml").string(),
                              "--storage.tsdb.path=" + (server / "data").string(),
                              "--web.listen-address=127.0.0.1:" + std::to_string(web)},
                             server);
    // The latest sample's value, empty while there is none.
    const auto query = [&](const std::string& selector) -> std::string {
        const std::string body = Get(web, "/api/v1/query?query=" + selector);
        const std::size_t at = body.find("\"value\":[");
        if (at == std::string::npos) return {};
        const std::size_t open = body.find(",\"", at) + 2;
        return body.substr(open, body.find('"', open) - open);
    };
    for (const auto& [key, address] :
         {std::pair{"TARVOLEN", "0x0600"}, {"TL_7150", "0x0700"}, {"BMS", "0x0010"}}) {
        std::string value;
        ASSERT_TRUE(Eventually([&] {
            value = query(Selector("veltrona_register_value", key, address));
            return !value.empty();
        })) << key
            << " " << ReadAll(prometheus_.err_path);
        // The CSV is flushed once a second: the row may follow the scrape.
        EXPECT_TRUE(Eventually([&] { return CsvShows(key, address, std::stod(value)); }))
            << key << " " << address << " = " << value;
    }
    ASSERT_EQ(bus_->Command("mute bms"), "ok");
    EXPECT_TRUE(
        Eventually([&] { return query(Selector("veltrona_device_reachable", "BMS")) == "0"; }));
    EXPECT_GT(std::stod(query(Selector("veltrona_timeouts_total", "BMS"))), 0);
    EXPECT_EQ(query(Selector("veltrona_device_reachable", "TARVOLEN")), "1");
    EXPECT_TRUE(Eventually(
        [&] { return query(Selector("veltrona_register_value", "BMS", "0x0010")).empty(); }));
}

}  // namespace
}  // namespace veltrona
