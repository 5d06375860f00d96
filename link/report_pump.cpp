/*
 * One delivery thread drains a mutex-guarded queue in push order and calls each sink with the lock
 * released, so Push never waits on a sink. An empty queue with delivering_ false is what WaitIdle
 * counts as idle.
 */
#include "link/report_pump.h"

namespace veltrona {

ReportPump::~ReportPump() {
    // With no sink added no thread was started, so there is nothing to stop.
    if (!thread_.joinable()) return;
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void ReportPump::Add(ReportSink& sink) {
    sinks_.push_back(&sink);
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
}

void ReportPump::Push(TransactionReport report) {
    {
        const std::lock_guard lock(mutex_);
        queue_.push_back({false, std::move(report)});
    }
    wake_.notify_one();
}

void ReportPump::PushLineLost() {
    {
        const std::lock_guard lock(mutex_);
        queue_.push_back({true, {}});
    }
    wake_.notify_one();
}

void ReportPump::WaitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && !delivering_; });
}

void ReportPump::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        // The wait also ends on a non-empty queue, so a stop still delivers what is queued before
        // returning.
        if (queue_.empty()) return;  // stopping, with everything delivered
        Item item = std::move(queue_.front());
        queue_.pop_front();
        delivering_ = true;
        lock.unlock();
        for (ReportSink* sink : sinks_) {
            if (item.line_lost) {
                sink->OnLineLost();
            } else {
                sink->OnReport(item.report);
            }
        }
        lock.lock();
        delivering_ = false;
        // Waiters wake only when nothing is left; a push made during delivery keeps them waiting.
        if (queue_.empty()) idle_.notify_all();
    }
}

}  // namespace veltrona
