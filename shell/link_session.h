#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "devices/charger/charger_window.h"
#include "devices/device_descriptions.h"
#include "devices/device_line_settings.h"
#include "devices/inverter/inverter_window_commands.h"
#include "link/device_model.h"
#include "link/link_inbox.h"
#include "shell/link_bridge.h"

namespace veltrona {

struct BmsView;
struct ChargerView;
struct InverterView;
struct MainWindowPeers;
struct ProgramSettings;
struct WriteTrack;
class BmsSummary;
class ChargerSummary;
class InverterSummary;
class QtWorkerHost;
class ReplyDispatcher;
class SettingsWriteFollowUp;
class StatusLog;
class TFormGeneral;
class TThreadSyncComPort;

// Runs interface events, user input aside, while busy() holds.
void WaitWhile(const std::function<bool()>& busy);

// The link to the devices: their models and views, the port worker and what follows each of
// its reports. Built once the settings are read; ended for good as the main window goes.
class LinkSession {
  public:
    // The main window's parts that the reports show on.
    struct Displays {
        ChargerSummary& charger;
        InverterSummary& inverter;
        BmsSummary& bms;
        StatusLog& log;
    };

    // The form, settings and peers outlive the session; the worker reports to the form.
    LinkSession(TFormGeneral& form, const std::filesystem::path& folder, ProgramSettings& settings,
                const MainWindowPeers& peers);
    ~LinkSession();
    LinkSession(const LinkSession&) = delete;
    LinkSession& operator=(const LinkSession&) = delete;

    // The devices as the settings stand, their worker, and where its reports show.
    void Build(const Displays& displays);
    // Hands the peers their links; portOpen is the main window's word on the port.
    void AttachPeers(std::function<bool()> portOpen);
    // The worker has marked the polled devices unreachable: the views show it at once.
    void LineLost();
    // Stops the worker and drops the devices; nothing reports afterwards.
    void End();
    [[nodiscard]] bool ended() const { return ended_; }

    // Null before Build and after End.
    [[nodiscard]] TThreadSyncComPort* worker() const { return worker_.get(); }
    const DeviceList& devices() const { return devices_; }
    ChargerView& chargerView() const { return *chargerView_; }
    InverterView& inverterView() const { return *inverterView_; }
    BmsView& bmsView() const { return *bmsView_; }
    const ChargerLink& chargerLink() const { return chargerLink_; }
    const InverterLink& inverterLink() const { return inverterLink_; }
    LinkInbox& inbox() { return inbox_; }
    ReplyDispatcher& dispatcher() { return *dispatcher_; }
    const SettingsWriteFollowUp& followUp() const { return *followUp_; }

  private:
    // What the session reads of a device's view, by device; null where the device has none.
    struct ViewParts {
        WriteTrack* writes = nullptr;
        const std::array<std::uint16_t, kLineSettingsRegisters>* written_link = nullptr;
        // Left null for the BMS: the loader's list never marks it answering.
        const bool* not_available = nullptr;
        // Bit per block: a write reply carried an exception.
        const std::uint8_t* failed_writes = nullptr;
        // The view whose commands wait behind the device's writes.
        InverterView* held_commands = nullptr;
    };

    // A device took its new RS-485 settings: record them and talk to its new address.
    void AdoptLineSettings(std::size_t device);
    // What is left of the device's link write is dropped, so it does not go out again.
    void DropLinkWrite(std::size_t device);

    TFormGeneral& form_;
    std::filesystem::path folder_;
    ProgramSettings& settings_;
    const MainWindowPeers& peers_;
    DeviceList devices_;
    LinkBridge bridge_;
    LinkInbox inbox_{devices_, &bridge_};
    std::unique_ptr<ChargerView> chargerView_;
    std::unique_ptr<InverterView> inverterView_;
    std::unique_ptr<BmsView> bmsView_;
    std::array<ViewParts, kDeviceKindCount> views_{};
    ChargerLink chargerLink_;
    InverterLink inverterLink_;
    std::unique_ptr<SettingsWriteFollowUp> followUp_;
    std::unique_ptr<ReplyDispatcher> dispatcher_;
    std::unique_ptr<QtWorkerHost> host_;
    std::unique_ptr<TThreadSyncComPort> worker_;
    bool ended_ = false;
};

}  // namespace veltrona
