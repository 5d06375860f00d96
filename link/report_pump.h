#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "link/transaction_report.h"

namespace veltrona {

// Hands the worker's reports to the sinks in order, on a thread of its own, so that a slow
// output never holds up the bus: the worker only queues them.
class ReportPump {
  public:
    ReportPump() = default;
    // Delivers what is still queued, then ends the thread.
    ~ReportPump();
    ReportPump(const ReportPump&) = delete;
    ReportPump& operator=(const ReportPump&) = delete;

    // Before the first Push; starts the thread with the first sink.
    void Add(ReportSink& sink);
    [[nodiscard]] bool empty() const { return sinks_.empty(); }

    void Push(TransactionReport report);
    void PushLineLost();
    // Returns once every report pushed so far has reached every sink.
    void WaitIdle();

  private:
    struct Item {
        bool line_lost = false;
        TransactionReport report;
    };

    void Run();

    std::vector<ReportSink*> sinks_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Item> queue_;
    bool delivering_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace veltrona
