#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

#include "link/event_loop.h"
#include "link/port_worker.h"

namespace veltrona::testing {

// What fn reads of the models, read on the worker's thread that owns them while it runs (on
// this one when none does); the loop runs until the answer is back.
template <typename Fn>
auto OnWorker(TThreadSyncComPort& worker, EventLoop& loop, Fn fn) -> decltype(fn()) {
    using T = decltype(fn());
    // Shared: a late answer must not outlive what it writes to.
    auto result = std::make_shared<std::optional<T>>();
    if (!worker.Take(
            [&worker, fn, result] { worker.Tell([result, value = fn()] { *result = value; }); })) {
        return fn();
    }
    EXPECT_TRUE(loop.RunUntil([&] { return result->has_value(); }, std::chrono::seconds(60)));
    return result->value_or(T{});
}

}  // namespace veltrona::testing
