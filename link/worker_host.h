#pragma once

#include <functional>

namespace veltrona {

// The interface thread as the port worker sees it: the worker only ever posts to it and
// never waits for it. The shell implements it with queued calls into the Qt event loop; the
// poller and the tests use EventLoop.
class WorkerHost {
  public:
    virtual ~WorkerHost() = default;
    // Runs fn on the interface thread later, in the order posted; the caller does not wait.
    virtual void Post(std::function<void()> fn) = 0;
};

}  // namespace veltrona
