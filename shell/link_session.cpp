/*
 * Owns the link to the devices and the order in which it is set up and torn down. The constructor
 * makes the three views and the charger and inverter links. Build then makes the device list, the
 * port worker, the settings-write follow-up and the reply dispatcher from the settings.
 * AttachPeers hands the other windows their links, and End stops the worker and frees the devices.
 * The per-device ViewParts table lets the follow-up adopt new line settings, drop a link write or
 * test for a failed write without knowing each view's type.
 */
#include "shell/link_session.h"

#include <QEventLoop>
#include <QTimer>
#include <optional>

#include "boot/boot_loader_window.h"
#include "devices/bms/bms_view.h"
#include "devices/bms/bms_window.h"
#include "devices/bus_devices.h"
#include "devices/charger/charger_settings_workflow.h"
#include "devices/charger/charger_view.h"
#include "devices/device_line_settings.h"
#include "devices/inverter/inverter_commands.h"
#include "devices/inverter/inverter_window.h"
#include "files/program_settings.h"
#include "link/port_worker.h"
#include "link/serial_line.h"
#include "shell/application_windows.h"
#include "shell/charger_summary.h"
#include "shell/form_general.h"
#include "shell/form_monitor_port.h"
#include "shell/qt_worker_host.h"
#include "shell/reply_dispatcher.h"
#include "shell/settings_write_follow_up.h"
#include "shell/status_log.h"
#include "ui/message_box.h"

namespace veltrona {

// Returns at once when not busy. Otherwise it runs a nested event loop that checks busy every 5 ms
// and quits once busy turns false. User input is kept out, while timers and posted calls still
// run.
void WaitWhile(const std::function<bool()>& busy) {
    if (!busy()) return;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!busy()) loop.quit();
    });
    poll.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

LinkSession::LinkSession(TFormGeneral& form, const std::filesystem::path& folder,
                         ProgramSettings& settings, const MainWindowPeers& peers)
    : form_(form),
      folder_(folder),
      settings_(settings),
      peers_(peers),
      bridge_(form),
      chargerView_(std::make_unique<ChargerView>()),
      inverterView_(std::make_unique<InverterView>()),
      bmsView_(std::make_unique<BmsView>()),
      host_(std::make_unique<QtWorkerHost>()) {
    // The BMS entry keeps its default, so every pointer in it is null; the charger entry has no
    // failed-write bits and no held commands.
    views_[kChargerIndex] = {&chargerView_->writes, &chargerView_->written.link,
                             &chargerView_->not_available};
    views_[kInverterIndex] = {&inverterView_->writes, &inverterView_->written.link,
                              &inverterView_->not_available, &inverterView_->failed_writes,
                              inverterView_.get()};
    // A cycle started before Build or after End goes nowhere.
    chargerLink_ = ChargerLink{chargerView_.get(),
                               [this] {
                                   if (worker_ != nullptr) worker_->StartCycle();
                               },
                               folder_, &inbox_};
    // Both links share one cycle starter, so a cycle asked for from either window reaches the same
    // worker.
    inverterLink_ = InverterLink{inverterView_.get(), chargerLink_.startCycle, folder_, &inbox_};
}

LinkSession::~LinkSession() {
    // The monitor may outlive the session.
    if (peers_.monitor != nullptr) peers_.monitor->SetTrafficSource(nullptr);
}

void LinkSession::Build(const Displays& displays) {
    // Copies each device kind's enabled flag and address from the settings; the address is
    // narrowed to 8 bits.
    BusDeviceSettings bus;
    for (std::size_t i = 0; i < kDeviceKindCount; ++i) {
        bus.enabled[i] = settings_.devices[i].enabled;
        bus.address[i] = static_cast<std::uint8_t>(settings_.devices[i].address);
    }
    devices_ = BuildBusDevices(bus);
    // The worker is given the device list, the Qt host for posted calls, the bridge for its
    // callbacks, and the system serial line.
    worker_ =
        std::make_unique<TThreadSyncComPort>(devices_, *host_, bridge_, MakeSystemSerialLine());
    worker_->AttachInbox(inbox_);
    followUp_ = std::make_unique<SettingsWriteFollowUp>(
        form_, SettingsWriteFollowUp::Actions{
                   [this](std::size_t device) { AdoptLineSettings(device); },
                   [this](std::size_t device) { DropLinkWrite(device); },
                   [this](std::size_t device) {
                       // Tells whether the device's last link-block write came back with an
                       // exception. A device with no failed-write bits or no link block counts as
                       // not failed. With link_block 2 and failed bits 0b0100, bit 2 is set, so
                       // the answer is true.
                       const std::uint8_t* failed = views_[device].failed_writes;
                       const std::optional<std::uint16_t> block =
                           DeviceDescriptions()[device].link_block;
                       return failed != nullptr && block && (*failed >> *block & 1) != 0;
                   }});

    ChargerSummary& charger = displays.charger;
    StatusLog& log = displays.log;
    // The lambdas hold the charger summary and the status log by reference, so both must outlive
    // the dispatcher.
    dispatcher_ = std::make_unique<ReplyDispatcher>(ReplyDispatcher::Targets{
        *chargerView_, *inverterView_, *bmsView_, peers_, *followUp_, displays.inverter,
        displays.bms, [&charger](std::uint16_t block) { charger.RefreshAfterRead(block); },
        [&charger] { charger.ShowLinkState(); },
        [&log](const std::string& text) { log.AppendNow(QString::fromStdString(text)); }, inbox_});
}

void LinkSession::AttachPeers(std::function<bool()> portOpen) {
    // Each peer is optional; a missing window is skipped.
    if (peers_.chrgNet != nullptr) peers_.chrgNet->Attach(chargerLink_);
    if (peers_.dcacBox != nullptr) peers_.dcacBox->Attach(inverterLink_);
    if (peers_.sku != nullptr) peers_.sku->Attach(BmsLink{bmsView_.get(), folder_});
    // This uses followUp_, which only Build creates, so AttachPeers must come after Build.
    followUp_->SetProcess(peers_.process);
    if (peers_.bootLoader != nullptr) {
        peers_.bootLoader->Attach(BootLoaderLinks{
            &inbox_, [this](std::size_t entry) { return settings_.devices[entry].enabled; },
            [this](std::size_t entry) {
                // A device with no flag, the BMS here, never counts as answering.
                const bool* not_available = views_[entry].not_available;
                return not_available != nullptr && !*not_available;
            },
            std::move(portOpen), chargerLink_.startCycle, folder_});
    }
    if (peers_.monitor != nullptr) {
        peers_.monitor->SetTrafficSource([this](std::size_t device) {
            // Before Build and after End, the monitor gets empty figures.
            return worker_ != nullptr ? worker_->traffic(device).Figures() : TrafficFigures{};
        });
    }
}

void LinkSession::LineLost() {
    // The enabled flags are read fresh from the settings, one per device kind.
    std::array<bool, kDeviceKindCount> enabled{};
    for (std::size_t i = 0; i < kDeviceKindCount; ++i)
        enabled[i] = settings_.devices[i].enabled;
    dispatcher_->LineLost(enabled);
}

void LinkSession::End() {
    if (worker_ != nullptr) {
        WaitWhile([this] {
            // Asked again on every pass: an opening that completes meanwhile re-arms the worker.
            worker_->StopPort();
            return worker_->IsWorkerActive();
        });
        worker_->Reap();
    }
    // The host goes first so that no posted call reaches the worker after it is gone.
    host_.reset();
    worker_.reset();
    // The devices are freed only after the worker that was given them is gone.
    DestroyDeviceList(devices_);
    // This is set even when Build never ran and there was no worker.
    ended_ = true;
}

void LinkSession::AdoptLineSettings(std::size_t device) {
    const ViewParts& view = views_[device];
    // Only the charger and the inverter record written link settings; for the BMS nothing happens.
    if (view.written_link == nullptr) return;
    DeviceLinkSettings& entry = settings_.devices[device];
    // The stored entry is replaced by the settings the device took. The inbox is pointed at the
    // new address before the settings are saved.
    entry = AdoptedLineSettings(*view.written_link, entry);
    inbox_.SetAddress(device, static_cast<std::uint8_t>(entry.address));
    // Reached from a write's report, which is taken to its end before any box opens.
    SaveProgramSettings(folder_, settings_, LaterBoxMessages(&form_));
}

void LinkSession::DropLinkWrite(std::size_t device) {
    const ViewParts& view = views_[device];
    const std::optional<std::uint16_t> block = DeviceDescriptions()[device].link_block;
    // There is nothing to drop for a device without a link block or a write track.
    if (!block || view.writes == nullptr) return;
    inbox_.CancelWrite(device, *block);
    NoteWriteDropped(*view.writes, *block);
    // An EEPROM save held behind the dropped write may go now.
    if (view.held_commands != nullptr &&
        IssueHeldInverterCommands(inbox_, *view.held_commands) != 0) {
        inverterLink_.startCycle();
    }
}

}  // namespace veltrona
