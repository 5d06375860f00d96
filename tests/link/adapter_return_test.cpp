// A USB adapter that comes back under another device node, with pseudo-terminals as the nodes
// and a by-id folder of our own.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devices/bus_devices.h"
#include "link/event_loop.h"
#include "link/port_worker.h"

namespace veltrona {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One node: the master end is the adapter's bus side; our own slave fd keeps the master
// readable whatever the worker does with its side.
class Node {
  public:
    Node() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        path_ = ptsname(master_);
        slave_ = open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    }
    ~Node() { Unplug(); }
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    bool ok() const { return slave_ >= 0; }
    const std::string& path() const { return path_; }
    // Reads what reached the bus so far; the bytes gathered since the node was made.
    const std::vector<std::uint8_t>& Received() {
        std::uint8_t buffer[256];
        ssize_t got = 0;
        while (master_ >= 0 && (got = read(master_, buffer, sizeof buffer)) > 0)
            received_.insert(received_.end(), buffer, buffer + got);
        return received_;
    }
    // The worker's side then fails with EIO, and the node goes once it has closed it.
    void Unplug() {
        for (int* fd : {&slave_, &master_}) {
            if (*fd >= 0) close(*fd);
            *fd = -1;
        }
    }

  private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
    std::vector<std::uint8_t> received_;
};

struct Recorder final : LinkClient {
    std::vector<std::uint16_t> statuses;
    int lost = 0;
    void OnStatusLine(std::uint16_t code, WallClock::time_point) override {
        statuses.push_back(code);
    }
    void OnLineLost(WallClock::time_point) override { ++lost; }
};

class AdapterReturn : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = fs::temp_directory_path() / "veltrona-by-id-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        fs::create_directories(ByIdLink().parent_path());
        fs::create_directories(ComLink().parent_path());
        BusDeviceSettings settings;
        settings.enabled = {true, false, false};
        devices_ = BuildBusDevices(settings);
        worker_ =
            std::make_unique<TThreadSyncComPort>(devices_, loop_, client_, MakeSystemSerialLine());
        worker_->SetStableNameFolder(ByIdLink().parent_path());
    }

    void TearDown() override {
        if (worker_) {
            worker_->StopPort();
            EXPECT_TRUE(RunUntil([&] { return !worker_->IsWorkerActive(); }));
            worker_.reset();
        }
        fs::remove_all(root_);
    }

    fs::path ByIdLink() const { return root_ / "serial" / "by-id" / "usb-Veltrona_RS485_A1-if00"; }
    fs::path ComLink() const { return root_ / "ports" / "COM7"; }

    static void PointAt(const fs::path& link, const std::string& target) {
        fs::remove(link);
        fs::create_symlink(target, link);
    }

    bool RunUntil(const std::function<bool()>& done) { return loop_.RunUntil(done, 60s); }

    // A read request of the charger (address 1) has reached the node.
    static bool Asked(Node& node) {
        const std::vector<std::uint8_t>& bytes = node.Received();
        return bytes.size() >= 8 && bytes[0] == 1 && bytes[1] == 0x03;
    }

    fs::path root_;
    EventLoop loop_;
    Recorder client_;
    DeviceList devices_;
    std::unique_ptr<TThreadSyncComPort> worker_;
};

TEST_F(AdapterReturn, ReconnectFollowsTheStableNameToTheNewNode) {
    Node first;
    ASSERT_TRUE(first.ok());
    PointAt(ByIdLink(), first.path());
    PointAt(ComLink(), first.path());
    ASSERT_TRUE(worker_->StartPort(PortSettings{}, ComLink().string()));
    ASSERT_TRUE(RunUntil([&] { return Asked(first); }));

    // Made while the first still exists, so that it is another node.
    Node second;
    ASSERT_TRUE(second.ok());
    ASSERT_NE(second.path(), first.path());
    first.Unplug();
    ASSERT_TRUE(RunUntil([&] { return client_.lost == 1; }));
    PointAt(ByIdLink(), second.path());

    // The client hears of the reopen later than the node hears the request.
    ASSERT_TRUE(RunUntil([&] { return Asked(second) && client_.statuses.size() >= 2; }));
    EXPECT_EQ(client_.statuses, (std::vector<std::uint16_t>{kStatusOpened, kStatusOpened}));
    EXPECT_EQ(fs::read_symlink(ComLink()), first.path()) << "the COM link stays as it was";
}

TEST_F(AdapterReturn, WithoutAStableNameTheReconnectReopensTheOpenedPath) {
    Node first;
    ASSERT_TRUE(first.ok());
    PointAt(ComLink(), first.path());
    ASSERT_TRUE(worker_->StartPort(PortSettings{}, ComLink().string()));
    ASSERT_TRUE(RunUntil([&] { return Asked(first); }));

    first.Unplug();
    ASSERT_TRUE(RunUntil([&] { return client_.lost == 1; }));
    Node second;
    ASSERT_TRUE(second.ok());
    PointAt(ComLink(), second.path());

    // The client hears of the reopen later than the node hears the request.
    ASSERT_TRUE(RunUntil([&] { return Asked(second) && client_.statuses.size() >= 2; }));
    EXPECT_EQ(client_.statuses, (std::vector<std::uint16_t>{kStatusOpened, kStatusOpened}));
}

}  // namespace
}  // namespace veltrona
