// Prints what recording every register read to CSV costs the monitor, polling the three
// stand-ins at 115200 baud with the default TimeRest, their replies delayed by the wire time:
//  - the interface thread's CPU time over the run without and with recording, and of it the
//    recording's own share (row formatting and hand-off to the writer);
//  - the writer thread's CPU time;
//  - the difference with recording as a percentage of one core.
// Figures from one run (default 10 s a phase, or the seconds given); nothing is asserted.

#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "devices/bus_devices.h"
#include "devices/csv_record_sink.h"
#include "devices/register_csv.h"
#include "files/csv_recorder.h"
#include "link/event_loop.h"
#include "link/port_worker.h"
#include "sim/sim_bus.h"

namespace {

using namespace veltrona;

constexpr std::uint8_t kBmsAddress = 4;

// Counts only the calling thread's CPU, so time spent on the recorder's writer thread never lands
// in these figures.
double ThreadCpuSeconds() {
    timespec cpu{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    return static_cast<double>(cpu.tv_sec) + static_cast<double>(cpu.tv_nsec) / 1e9;
}

// Counts the transactions; the recording is the sink's.
class BenchClient final : public LinkClient {
  public:
    bool WantsTicks() const override { return false; }
    void OnTransactionReport(const TransactionReport&) override { ++transactions; }

    std::size_t transactions = 0;
};

// The monitor's recording sink, timed.
class TimedRecordSink final : public ReportSink {
  public:
    explicit TimedRecordSink(CsvRecorder& recorder) : inner_(recorder) {}
    // The recording's cost is the thread-CPU difference around the wrapped sink's work, summed
    // over every report.
    void OnReport(const TransactionReport& report) override {
        const double from = ThreadCpuSeconds();
        inner_.OnReport(report);
        record_cpu += ThreadCpuSeconds() - from;
    }

    double record_cpu = 0;

  private:
    CsvRecordSink inner_;
};

struct Figures {
    std::size_t transactions = 0;
    std::uint64_t rows = 0;
    double interface_cpu = 0;
    double record_cpu = 0;
    double writer_cpu = 0;
    double seconds = 0;
};

Figures Poll(sim::SimBus& bus, double seconds, const std::filesystem::path* file) {
    BusDeviceSettings settings;
    settings.address[kBmsIndex] = kBmsAddress;
    DeviceList devices = BuildBusDevices(settings);
    EventLoop loop;
    BenchClient client;
    CsvRecorder recorder;
    TimedRecordSink sink(recorder);
    Figures f;
    {
        TThreadSyncComPort worker(devices, loop, client, MakeSystemSerialLine());
        worker.AddSink(sink);
        if (!worker.StartPort(PortSettings{}, bus.ClientPath(), {FrameEnd::kLength})) {
            std::fprintf(stderr, "csv_record_bench: the port does not open\n");
            std::exit(1);
        }
        if (file != nullptr) {
            // Recording starts after the port opens and before the timed span begins.
            if (const Result<void> started = recorder.Start(*file, kRegisterCsvHeader); !started) {
                std::fprintf(stderr, "csv_record_bench: %s\n", started.error().c_str());
                std::exit(1);
            }
        }
        const auto wall_from = std::chrono::steady_clock::now();
        const double cpu_from = ThreadCpuSeconds();
        // The predicate never holds, so the loop runs the whole span.
        loop.RunUntil([] { return false; },
                      std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                          std::chrono::duration<double>(seconds)));
        f.interface_cpu = ThreadCpuSeconds() - cpu_from;
        f.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_from).count();
        // Stopped after the CPU reading, so finishing the file is not charged to interface_cpu.
        recorder.Stop();
        worker.StopPort();
        // Waits up to ten seconds for the worker thread to end before the worker is destroyed.
        loop.RunUntil([&] { return !worker.IsWorkerActive(); }, std::chrono::seconds(10));
    }
    DestroyDeviceList(devices);
    f.transactions = client.transactions;
    f.rows = recorder.rows();
    f.record_cpu = sink.record_cpu;
    f.writer_cpu = std::chrono::duration<double>(recorder.writer_cpu()).count();
    return f;
}

double PercentOfCore(double cpu_seconds, double wall_seconds) {
    return 100.0 * cpu_seconds / wall_seconds;
}

}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number reads as 0 seconds a phase.
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    sim::SimOptions options;
    // Replies wait for their wire time, as on a real line.
    options.switches.wire_time = true;
    options.addresses[static_cast<std::size_t>(sim::DeviceId::kBms)] = kBmsAddress;
    sim::SimBus bus(options);
    if (const std::string error = bus.Start(); !error.empty()) {
        std::fprintf(stderr, "csv_record_bench: %s\n", error.c_str());
        return 1;
    }
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("csv_record_bench-" + std::to_string(getpid()) + ".csv");
    const Figures plain = Poll(bus, seconds, nullptr);
    const Figures recorded = Poll(bus, seconds, &file);
    // The size is read before the file is removed.
    const auto size = std::filesystem::file_size(file);
    std::filesystem::remove(file);
    bus.Stop();

    std::printf("three stand-ins, 115200 baud, TimeRest %d ms, %.1f s a phase\n",
                PortSettings{}.TimeRest / 1000, seconds);
    std::printf(
        "polling alone:  %zu transactions, interface thread %.4f s CPU = %.3f %% of a core\n",
        plain.transactions, plain.interface_cpu, PercentOfCore(plain.interface_cpu, plain.seconds));
    std::printf("with recording: %zu transactions, %llu rows, %llu bytes\n", recorded.transactions,
                static_cast<unsigned long long>(recorded.rows),
                static_cast<unsigned long long>(size));
    std::printf("  interface thread %.4f s CPU = %.3f %% of a core\n", recorded.interface_cpu,
                PercentOfCore(recorded.interface_cpu, recorded.seconds));
    std::printf(
        "  of it formatting + hand-off %.4f s = %.3f %% of a core (%.2f us a row)\n",
        recorded.record_cpu, PercentOfCore(recorded.record_cpu, recorded.seconds),
        recorded.rows > 0 ? 1e6 * recorded.record_cpu / static_cast<double>(recorded.rows) : 0.0);
    std::printf("  writer thread %.4f s CPU = %.3f %% of a core\n", recorded.writer_cpu,
                PercentOfCore(recorded.writer_cpu, recorded.seconds));
    // Recording is charged with its writer thread as well: 1.2 % with it against 1.0 % without
    // prints +0.200 %.
    const double with =
        PercentOfCore(recorded.interface_cpu + recorded.writer_cpu, recorded.seconds);
    const double without = PercentOfCore(plain.interface_cpu, plain.seconds);
    std::printf("difference (interface + writer, with - without): %+.3f %% of a core\n",
                with - without);
    // Polling is left out here, so this share counts only the recording's formatting, hand-off and
    // writer.
    std::printf("recording's own share (formatting + hand-off + writer): %.3f %% of a core\n",
                PercentOfCore(recorded.record_cpu + recorded.writer_cpu, recorded.seconds));
    return 0;
}
