// Prints the charger's transactions per second through the stand-ins (115200 baud, 2 ms
// turnaround) on this machine, four ways: on a pseudo-terminal with the reply ended by 32 ms of
// silence and by its length, through a network converter as RTU over TCP and as a Modbus TCP
// gateway on the loopback interface. Each with its ratio to the pseudo-terminal's silence
// rule, at the default TimeRest and at 1 ms. Figures from one run; nothing is asserted.

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "devices/bus_devices.h"
#include "link/event_loop.h"
#include "link/monotonic_clock.h"
#include "link/port_worker.h"
#include "sim/sim_bus.h"

namespace {

using namespace veltrona;

constexpr std::chrono::seconds kSpan{8};

struct CountingClient final : LinkClient {
    std::size_t answered = 0;
    void OnTransactionReport(const TransactionReport& report) override {
        if (Answered(report.outcome)) ++answered;
    }
};

// Answered transactions per second over kSpan, counted once the port is open.
double PerSecond(const std::string& path, LineMode mode, std::int32_t rest_us) {
    PortSettings port;
    port.TimeRest = rest_us;
    BusDeviceSettings only_charger;
    only_charger.enabled = {true, false, false};
    DeviceList devices = BuildBusDevices(only_charger);
    EventLoop loop;
    CountingClient client;
    TThreadSyncComPort worker(devices, loop, client, MakeSystemSerialLine());
    if (!worker.StartPort(port, path, mode) ||
        !loop.RunUntil([&] { return worker.IsPortOpen(); }, std::chrono::seconds(10))) {
        return 0;
    }
    const std::size_t before = client.answered;
    const std::int64_t start = MonotonicMicros();
    loop.RunUntil([] { return false; }, kSpan);
    const double per_second = static_cast<double>(client.answered - before) * 1e6 /
                              static_cast<double>(MonotonicMicros() - start);
    worker.StopPort();
    loop.RunUntil([&] { return !worker.IsWorkerActive(); }, std::chrono::seconds(10));
    return per_second;
}

// Stand-ins of their own for each way in: a Modbus TCP gateway is one at start.
std::unique_ptr<sim::SimBus> StandIns(bool network, bool modbus_tcp) {
    sim::SimOptions options;
    if (network) options.tcp = sim::NetworkServe{"127.0.0.1", 0};
    options.modbus_tcp = modbus_tcp;
    auto bus = std::make_unique<sim::SimBus>(options);
    const std::string error = bus->Start();
    if (!error.empty()) {
        std::fprintf(stderr, "stand-ins: %s\n", error.c_str());
        return nullptr;
    }
    return bus;
}

}  // namespace

int main() {
    const auto pty = StandIns(false, false);
    const auto rtu_over_tcp = StandIns(true, false);
    const auto modbus_tcp = StandIns(true, true);
    if (!pty || !rtu_over_tcp || !modbus_tcp) return 1;
    struct Way {
        const char* name;
        std::string path;
        FrameEnd frame_end;
    };
    // A network line ends replies by their length whatever the rule says.
    const Way ways[] = {
        {"pty, silence rule", pty->ClientPath(), FrameEnd::kSilence},
        {"pty, frame by length", pty->ClientPath(), FrameEnd::kLength},
        {"RTU over TCP", rtu_over_tcp->NetworkPath(), FrameEnd::kSilence},
        {"Modbus TCP", modbus_tcp->NetworkPath(), FrameEnd::kSilence},
    };
    for (const std::int32_t rest_us : {PortSettings{}.TimeRest, 1000}) {
        std::printf("charger transactions per second, TimeRest %d ms (ratio to the first):\n",
                    rest_us / 1000);
        double first = 0;
        for (const Way& way : ways) {
            const double per_second = PerSecond(way.path, {way.frame_end}, rest_us);
            if (first == 0) first = per_second;
            std::printf("  %-22s %8.2f  %6.3f\n", way.name, per_second,
                        first > 0 ? per_second / first : 0.0);
        }
    }
    return 0;
}
