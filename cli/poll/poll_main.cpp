// veltrona-poll: the monitor's device models and transaction cycle without a window, writing
// the registers it reads as CSV on standard output.

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>

#include "cli/poll/csv/csv_interval_rows.h"
#include "cli/poll/csv/csv_output.h"
#include "cli/poll/csv/csv_poll_client.h"
#include "cli/poll/mqtt/mqtt_discovery.h"
#include "cli/poll/mqtt/mqtt_publisher.h"
#include "cli/poll/mqtt/mqtt_sink.h"
#include "cli/poll/poll_options.h"
#include "cli/poll/poll_scan.h"
#include "cli/serve/metrics/metrics_server.h"
#include "cli/serve/metrics/metrics_sink.h"
#include "cli/serve/metrics/metrics_text.h"
#include "cli/serve/modbus_server.h"
#include "devices/bus_devices.h"
#include "devices/register_csv.h"
#include "link/catalogue.h"
#include "link/event_loop.h"
#include "link/port_worker.h"

namespace {

// The signal that asked the poller to end, 0 while none did.
volatile std::sig_atomic_t g_signal = 0;

void OnSignal(int number) {
    g_signal = number;
}

// SIGHUP: the CSV file has been rotated away; the next rows open it again.
std::atomic<bool> g_reopen{false};

void OnHangUp(int) {
    g_reopen = true;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace veltrona;
    const Result<PollOptions> options =
        ParsePollOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!options) {
        std::cerr << "veltrona-poll: " << options.error() << "\n\n" << PollUsage();
        return 2;
    }
    if (options->help) {
        std::cout << PollUsage();
        return 0;
    }
    const LineOptions& line = options->line;
    const std::string path = ResolvePortPath(line);
    if (path.empty()) {
        std::cerr << "veltrona-poll: " << line.port << " names no serial device\n";
        return 1;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    if (options->scan) {
        // The signal ends the scan after the address under way.
        std::atomic<bool> cancel{false};
        std::thread watch([&] {
            while (!cancel.load()) {
                if (g_signal != 0) cancel = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        const int status = RunScan(path, options->scan_plan, std::cout, std::cerr,
                                   isatty(STDERR_FILENO) != 0, cancel);
        cancel = true;
        watch.join();
        return g_signal != 0 ? 128 + g_signal : status;
    }

    DeviceList devices = BuildBusDevices(line.devices);
    CsvOutput csv(kRegisterCsvHeader, g_reopen, std::cerr);
    if (const Result<void> opened = options->csv_daily.empty()
                                        ? csv.Open(options->csv)
                                        : csv.OpenDaily(options->csv_daily, options->csv_keep_days);
        !opened) {
        std::cerr << "veltrona-poll: " << opened.error() << '\n';
        return 1;
    }
    if (csv.ToFile()) std::signal(SIGHUP, OnHangUp);
    EventLoop loop;
    // With --csv-every the interval's rows take the place of a row per read.
    std::unique_ptr<IntervalRows> intervals;
    if (options->csv_every != 0) {
        intervals = std::make_unique<IntervalRows>(
            std::chrono::seconds(options->csv_every), options->changes_only,
            [&csv](std::string_view rows, WallClock::time_point start) { csv.Write(rows, start); });
    }
    CsvPollClient::WriteRows every_read;
    if (!intervals) {
        every_read = [&csv](std::string_view rows) { csv.Write(rows, WallClock::now()); };
    }
    CsvPollClient client(every_read, std::cerr, options->changes_only);

    // The server's clients read what the poller last read; they never reach the bus.
    std::unique_ptr<LatestValues> latest;
    std::optional<ModbusServer> server;
    if (options->serve) {
        Result<std::unique_ptr<LatestValues>> made = LatestValues::Of(devices, line.devices);
        if (!made) {
            std::cerr << "veltrona-poll: cannot serve by unit id: " << made.error() << '\n';
            return 2;
        }
        latest = std::move(*made);
        server.emplace(*latest);
        if (const Result<void> listening =
                server->Listen(options->serve->host, options->serve->port);
            !listening) {
            std::cerr << "veltrona-poll: cannot serve Modbus TCP on " << listening.error() << '\n';
            return 1;
        }
        std::cerr << "veltrona-poll: serving Modbus TCP on "
                  << NetworkPath({NetworkFraming::kModbusTcp, options->serve->host, server->port()})
                  << '\n';
        server->Start();
    }

    std::unique_ptr<MqttPublisher> mqtt;
    std::unique_ptr<MqttSink> mqtt_sink;
    if (const MqttOptions& m = options->mqtt; m.target) {
        std::string password;
        if (!m.password_file.empty()) {
            Result<std::string> read = ReadMqttPassword(m.password_file);
            if (!read) {
                std::cerr << "veltrona-poll: " << read.error() << '\n';
                return 1;
            }
            password = std::move(*read);
        }
        mqtt = std::make_unique<MqttPublisher>(*m.target, password, m.cafile, std::cerr);
        if (m.discovery_prefix) {
            AnnounceDevices(*mqtt, *m.discovery_prefix, m.target->prefix, line.devices);
        }
        if (const Result<void> started = mqtt->Start(); !started) {
            std::cerr << "veltrona-poll: " << started.error() << '\n';
            return 1;
        }
        mqtt_sink = std::make_unique<MqttSink>(m.target->prefix,
                                               [&mqtt](std::string topic, std::string payload) {
                                                   mqtt->Offer(topic, std::move(payload));
                                               });
    }
    // The outputs are told of every transaction in turn, each from its own report.
    TThreadSyncComPort worker(devices, loop, client, MakeSystemSerialLine());
    worker.AddSink(client);
    if (intervals) worker.AddSink(*intervals);
    if (latest) worker.AddSink(*latest);
    if (mqtt_sink) worker.AddSink(*mqtt_sink);
    std::unique_ptr<MetricsSink> metrics;
    std::optional<MetricsServer> metrics_server;
    if (options->metrics) {
        metrics = std::make_unique<MetricsSink>(devices, line.devices);
        worker.AddSink(*metrics);
        // A scrape copies the sink's state and reads the worker's counters, nothing more.
        metrics_server.emplace([&metrics, &worker] {
            std::vector<DeviceMetrics> snapshot = metrics->Snapshot(MetricsSink::Clock::now());
            for (DeviceMetrics& device : snapshot)
                device.traffic = worker.traffic(device.index).Figures();
            return MetricsText(snapshot);
        });
        if (const Result<void> started = metrics_server->Start(*options->metrics); !started) {
            std::cerr << "veltrona-poll: cannot serve metrics on " << started.error() << '\n';
            return 1;
        }
        std::cerr << "veltrona-poll: serving metrics on "
                  << MetricsUrl({options->metrics->host, metrics_server->port()}) << '\n';
    }
    // A round ends as the first device's next turn starts.
    if (options->rounds != 0) worker.EndAfterTurns(options->rounds + 1);
    csv.WriteHeader();
    if (!worker.StartPort(line.settings, path, LineModeOf(line))) {
        std::cerr << "veltrona-poll: cannot start the port worker\n";
        return 1;
    }
    const auto limit = options->seconds != 0 ? std::chrono::seconds(options->seconds)
                                             : std::chrono::hours(24 * 365);
    loop.RunUntil(
        [&] {
            csv.FlushIfDue(std::chrono::steady_clock::now());
            return g_signal != 0 || client.open_failed() || !worker.IsWorkerActive() ||
                   (options->rounds != 0 && client.rounds() >= options->rounds);
        },
        limit, std::chrono::milliseconds(200));
    // The worker leaves within one pass of its loop; it never waits for a reply to end.
    worker.StopPort();
    loop.RunUntil([&] { return !worker.IsWorkerActive(); }, std::chrono::seconds(10));
    if (server) server->Stop();
    if (metrics_server) metrics_server->Stop();
    if (intervals) intervals->Flush();
    csv.Flush();
    // A broker that takes the connection but not the messages holds no stop up for long.
    if (mqtt) mqtt->Stop(std::chrono::seconds(1));

    for (std::size_t i = 0; i < kDeviceKindCount; ++i) {
        if (!line.devices.enabled[i]) continue;
        const TrafficFigures t = worker.traffic(i).Figures();
        std::cerr << DeviceKindKey(i) << ": requests " << t.requests << ", replies " << t.replies
                  << ", timed out " << t.timed_out << ", dropped frames " << t.dropped
                  << ", exceptions " << t.exceptions << '\n';
    }
    if (g_signal != 0) return 128 + g_signal;
    if (client.open_failed()) {
        std::cerr << "veltrona-poll: cannot open " << path << '\n';
        return 1;
    }
    // Devices that stay silent are the summary's business; a port that is gone is a failure.
    if (client.line_lost()) {
        std::cerr << "veltrona-poll: " << path << " was lost and has not come back\n";
        return 1;
    }
    return 0;
}
