#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "link/boot_report.h"
#include "link/boot_requests.h"
#include "link/device_model.h"
#include "link/link_client.h"

namespace veltrona {

// A write the interface asks of a device: the block's values to write and which of its
// registers go out.
struct WriteRequest {
    std::uint16_t block = 0;
    // The block's values to write from its register 0; registers past the set keep theirs.
    std::vector<std::uint16_t> values;
    // The registers to write; a count of 0 asks for the whole block, its done map cleared and
    // its last result forgotten, so that the progress shown is this write's alone.
    std::uint16_t first = 0;
    std::uint16_t count = 0;
    // Which of the asker's requests this is: reports of the block's writes carry the number of
    // the last one taken, so that a report still on its way from an earlier write is told apart.
    std::uint32_t sequence = 0;
};

// How a loader session starts: an entry chosen in a window (or none), or a tool's run.
struct BootSelection {
    bool selected = false;
    bool headless = false;
};

// The thread that owns the device models while a port worker runs.
class InboxRoute {
  public:
    virtual ~InboxRoute() = default;
    // Interface thread: takes work to run on the owning thread before its next transaction;
    // false when no worker owns the models now (the caller then runs it at once).
    [[nodiscard]] virtual bool Take(std::function<void()> work) = 0;
    // From inside work taken: runs fn on the interface thread later.
    virtual void Tell(std::function<void()> fn) = 0;
};

// What the interface asks of the devices on the line, each request a value. Windows, the
// settings workflow and the tools change the devices' models only through it: while a worker
// runs, on its thread, in the order asked.
class LinkInbox {
  public:
    // The loader's requests are answered through `client`'s OnBootReport.
    explicit LinkInbox(DeviceList& devices, LinkClient* client = nullptr)
        : devices_(devices), client_(client) {}

    // Interface thread: where requests go from here on (none: applied at once).
    void SetRoute(InboxRoute* route) { route_ = route; }

    void Write(std::size_t device, const WriteRequest& request);
    // Drops the block's pending write: no request of it goes out again.
    void CancelWrite(std::size_t device, std::uint16_t block);
    void Enable(std::size_t device, bool enabled);
    void SetAddress(std::size_t device, std::uint8_t address);
    // One read of the block, as soon as the cycle comes to it.
    void ReadOnce(std::size_t device, std::uint16_t block);
    // No read of the block is asked for any more: the cycle does not start it over.
    void StopReads(std::size_t device, std::uint16_t block);

    // The device's loader: a session chosen, a step asked for, an image to program, and a run
    // whose request went with the port's queue (the port closed or opened anew).
    void SelectBoot(std::size_t device, BootSelection selection);
    void Boot(std::size_t device, BootStep step);
    void LoadImage(std::size_t device, FirmwareImage image);
    void AbandonBoot(std::size_t device);

  private:
    // Runs apply on the models' thread; a loader report it gives goes to the client.
    void Apply(std::size_t device, std::function<std::optional<BootReport>(DeviceModel&)> apply);

    DeviceList& devices_;
    LinkClient* client_;
    InboxRoute* route_ = nullptr;
};

// A write request applied to the device's model itself, as the inbox applies it.
void ApplyWrite(DeviceModel& model, const WriteRequest& request);

}  // namespace veltrona
