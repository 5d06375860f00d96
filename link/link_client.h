#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "link/frame_slot.h"
#include "link/link_fault.h"
#include "link/transaction_outcome.h"
#include "link/transaction_report.h"

namespace veltrona {

using WallClock = std::chrono::system_clock;

// The interface-thread side of the link: the shell, the poller and the tests implement it.
// Every call runs on the interface thread.
class LinkClient {
  public:
    virtual ~LinkClient() = default;
    virtual void OnStatusLine(std::uint16_t /*code*/, WallClock::time_point /*when*/) {}
    virtual void OnWaitError(int /*code*/, WallClock::time_point /*when*/) {}
    // The adapter is gone while the port is open; every enabled device has just been marked
    // unreachable. The worker looks for the adapter again and reports the status line of an
    // open port once it is back.
    virtual void OnLineLost(WallClock::time_point /*when*/) {}
    virtual void OnOpened() {}
    virtual void OnClosed() {}
    // Coalesced: a mask may gather several waits, and ticks may be dropped while one is
    // still pending.
    virtual void OnLineEvents(std::uint16_t /*mask*/) {}
    virtual void OnTick() {}
    // A client without use for ticks spares the interface thread a wake-up every millisecond.
    virtual bool WantsTicks() const { return true; }
    // A frame heard while a request was out, a reply or one the parser refused; for a reply,
    // before the dispatcher runs for it.
    virtual void OnReceived(const FrameSlot& /*frame*/) {}
    // A request went out.
    virtual void OnSent(std::size_t /*device*/, const FrameSlot& /*frame*/) {}
    // The reply dispatcher: the transaction's one outcome as a value, after every transaction,
    // whatever its outcome.
    virtual void OnTransactionReport(const TransactionReport& /*report*/) {}
    // A request went out, as a value (a write's with the values it carries), after OnSent.
    virtual void OnRequestReport(const TransactionReport& /*report*/) {}
    // A loader request of the inbox was applied (or refused): the loader after it.
    virtual void OnBootReport(std::size_t /*device*/, const BootReport& /*report*/) {}
    // A fault the worker met (a failed open, a thread that did not start), for the client to
    // word. A modal box opens only once this has returned: the worker's later calls must not
    // wait for the user.
    virtual void OnFault(const LinkFault& /*fault*/) {}
};

}  // namespace veltrona
