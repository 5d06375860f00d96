/*
 * Runs posted functions one at a time on the thread that drives the loop. RunOne waits on a
 * condition variable for work or Quit, then runs the next function with the mutex released.
 */
#include "link/event_loop.h"

#include <algorithm>

namespace veltrona {

void EventLoop::Post(std::function<void()> fn) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(fn));
    }
    wake_.notify_one();
}

bool EventLoop::RunOne(std::unique_lock<std::mutex>& lock,
                       std::chrono::steady_clock::time_point until) {
    // Returns false on timeout, and also when Quit wakes it with the queue empty.
    if (!wake_.wait_until(lock, until, [this] { return quit_ || !queue_.empty(); })) return false;
    if (queue_.empty()) return false;
    auto fn = std::move(queue_.front());
    queue_.pop_front();
    // The lock is dropped while fn runs, so fn can call Post without deadlocking on the
    // non-recursive mutex.
    lock.unlock();
    fn();
    lock.lock();
    return true;
}

void EventLoop::Run() {
    std::unique_lock lock(mutex_);
    // quit_ is reset on entry, so a Quit made before Run does not stop it.
    quit_ = false;
    while (!quit_) {
        RunOne(lock, std::chrono::steady_clock::now() + std::chrono::milliseconds(100));
    }
}

bool EventLoop::RunUntil(const std::function<bool()>& done,
                         std::chrono::steady_clock::duration limit,
                         std::chrono::milliseconds check) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::unique_lock lock(mutex_);
    quit_ = false;
    bool result = false;
    for (;;) {
        lock.unlock();
        // done() runs unlocked and before the first wait, so a condition that already holds
        // returns at once.
        result = done();
        lock.lock();
        if (result || quit_ || std::chrono::steady_clock::now() >= deadline) break;
        // Posted work wakes the loop at once; the pause only bounds how late done() is seen.
        RunOne(lock, std::min(deadline, std::chrono::steady_clock::now() + check));
    }
    return result;
}

void EventLoop::RunPending() {
    std::unique_lock lock(mutex_);
    // The wait has no length, so the loop ends as soon as the queue is empty. That includes
    // functions posted by the ones it runs.
    while (RunOne(lock, std::chrono::steady_clock::now())) {
    }
}

void EventLoop::Quit() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
}

}  // namespace veltrona
