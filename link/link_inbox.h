#pragma once

#include <cstddef>
#include <cstdint>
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
};

// How a loader session starts: an entry chosen in a window (or none), or a tool's run.
struct BootSelection {
    bool selected = false;
    bool headless = false;
};

// What the interface asks of the devices on the line, each request a value. Windows, the
// settings workflow and the tools change the devices' models only through it.
class LinkInbox {
  public:
    // The loader's requests are answered through `client`'s OnBootReport.
    explicit LinkInbox(DeviceList& devices, LinkClient* client = nullptr)
        : devices_(devices), client_(client) {}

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
    void TellBoot(std::size_t device, const BootReport& report);

    DeviceList& devices_;
    LinkClient* client_;
};

// A write request applied to the device's model itself, as the inbox applies it.
void ApplyWrite(DeviceModel& model, const WriteRequest& request);

}  // namespace veltrona
