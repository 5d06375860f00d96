#include "shell/reply_dispatcher.h"

#include "boot/boot_loader_window.h"
#include "devices/bms/bms_view.h"
#include "devices/bms/bms_window.h"
#include "devices/bus_devices.h"
#include "devices/charger/charger_blocks.h"
#include "devices/charger/charger_settings_workflow.h"
#include "devices/charger/charger_view.h"
#include "devices/charger/charger_window.h"
#include "devices/inverter/inverter_commands.h"
#include "devices/inverter/inverter_texts.h"
#include "devices/inverter/inverter_window.h"
#include "link/block_helpers.h"
#include "link/catalogue.h"
#include "shell/application_windows.h"
#include "shell/bms_summary.h"
#include "shell/inverter_summary.h"
#include "shell/settings_write_follow_up.h"

namespace veltrona {
namespace {

// What a read of the block reports of a device the worker has just marked unreachable.
TransactionReport UnreachableReport(std::size_t device, std::uint16_t block) {
    TransactionReport report;
    report.device = device;
    report.block = block;
    report.reachable = false;
    return report;
}

// A write of the device's RS-485 settings block.
bool IsLinkWrite(const TransactionReport& report) {
    const DeviceDescription* description = FindDescription(report.device);
    return description != nullptr && description->link_block == report.block;
}

// A single miss is no reply: only the unreachable mark after five counts as news.
bool ReadIsNews(const TransactionReport& report) {
    return Answered(report.outcome) || !report.reachable;
}

}  // namespace

// Where each device's news goes, by device-list index; a device without a sent route keeps
// nothing of what it sends.
struct ReplyDispatcher::Routes {
    void (ReplyDispatcher::*report)(const TransactionReport&);
    void (ReplyDispatcher::*sent)(const TransactionReport&);
    void (ReplyDispatcher::*lineLost)(std::size_t device);
};

const ReplyDispatcher::Routes* ReplyDispatcher::RoutesOf(std::size_t device) {
    static constexpr std::array<Routes, kDeviceKindCount> kRoutes{{
        {&ReplyDispatcher::ChargerReport, &ReplyDispatcher::ChargerSent,
         &ReplyDispatcher::ChargerLineLost},
        {&ReplyDispatcher::InverterReport, &ReplyDispatcher::InverterSent,
         &ReplyDispatcher::InverterLineLost},
        {&ReplyDispatcher::BmsReport, nullptr, &ReplyDispatcher::BmsLineLost},
    }};
    return device < kRoutes.size() ? &kRoutes[device] : nullptr;
}

void ReplyDispatcher::Report(const TransactionReport& report) {
    if (const Routes* routes = RoutesOf(report.device)) (this->*routes->report)(report);
}

void ReplyDispatcher::Sent(const TransactionReport& report) {
    if (report.phase != kPhaseWrite) return;
    const Routes* routes = RoutesOf(report.device);
    if (routes != nullptr && routes->sent != nullptr) (this->*routes->sent)(report);
    if (IsLinkWrite(report)) t_.followUp.LinkWriteSent(report.device);
}

void ReplyDispatcher::ChargerReport(const TransactionReport& report) {
    if (report.phase == kPhaseRead) ChargerReadReport(report);
    if (report.phase == kPhaseWrite) ChargerWriteReport(report);
}

void ReplyDispatcher::InverterReport(const TransactionReport& report) {
    if (!report.reachable) DropInverterCommandsLogged();
    if (report.phase == kPhaseRead) InverterReadReport(report);
    if (report.phase == kPhaseWrite) InverterWriteReport(report);
    if (report.phase == kPhaseBoot) InverterBootReport(report);
}

void ReplyDispatcher::ChargerReadReport(const TransactionReport& report) {
    if (ReadIsNews(report)) ChargerReadDone(report);
}

void ReplyDispatcher::ChargerWriteReport(const TransactionReport& report) {
    // What an earlier write did is no news of the one the user waits for.
    const bool earlier = EarlierWrite(t_.charger.writes, report);
    FollowWriteReport(t_.charger.writes, report);
    if (t_.peers.chrgNet != nullptr) t_.peers.chrgNet->RefreshAfterWrite(report);
    if (earlier) return;
    if (report.block == kChargerBlockSettings || IsLinkWrite(report)) {
        t_.followUp.ShowProgress(report.device, IsLinkWrite(report),
                                 ChargerSettingsWriteStep(report.write));
    }
}

void ReplyDispatcher::InverterReadReport(const TransactionReport& report) {
    if (ReadIsNews(report)) InverterReadDone(report);
}

void ReplyDispatcher::InverterWriteReport(const TransactionReport& report) {
    // What an earlier write did is no news of the one the user waits for.
    const bool earlier = EarlierWrite(t_.inverter.writes, report);
    FollowWriteReport(t_.inverter.writes, report);
    if (Answered(report.outcome) && !earlier) TakeWriteResult(report, t_.inverter);
    if (t_.peers.dcacBox != nullptr) t_.peers.dcacBox->RefreshAfterWrite(report);
    if (earlier) return;
    const std::uint16_t block = report.block;
    if (block == kInverterBlockSettings || IsLinkWrite(report) || block == kInverterBlockHidden) {
        t_.followUp.ShowProgress(report.device, IsLinkWrite(report),
                                 InverterSettingsWriteStep(report.write, t_.inverter, block));
    }
    IssueHeldInverterCommands(t_.inbox, t_.inverter);
}

void ReplyDispatcher::InverterBootReport(const TransactionReport& report) {
    // The loader hears of every one of its transactions, answered or not, after the
    // inverter's own refresh.
    if (ReadIsNews(report)) {
        TakeBootReport(report, t_.inverter);
        t_.inverterSummary.RefreshAfterRead(report.block);
        // Beyond the map, the window shows the link state only.
        if (t_.peers.dcacBox != nullptr) t_.peers.dcacBox->ShowLinkState();
    }
    if (report.boot) Loader(report.device, *report.boot);
}

void ReplyDispatcher::Loader(std::size_t device, const BootReport& report) {
    const DeviceDescription* description = FindDescription(device);
    if (description == nullptr || !description->has_loader) return;
    t_.inverter.loader_holds = report.suspended;
    if (t_.peers.bootLoader != nullptr) t_.peers.bootLoader->TakeReport(report);
}

void ReplyDispatcher::BmsReport(const TransactionReport& report) {
    // Misses too: their rows show the values they had.
    if (report.phase != kPhaseRead) return;
    FollowBmsAnswer(report, t_.bms);
    TakeReceivedValues(report, t_.bms);
    t_.bmsSummary.RefreshAfterRead(report.block);
    if (t_.peers.sku != nullptr) t_.peers.sku->RefreshBlockRows(report);
}

void ReplyDispatcher::ChargerSent(const TransactionReport& report) {
    // Only blocks with a written set keep what was sent.
    if (!WrittenSet(t_.charger, report.block).empty()) {
        TakeWrittenValues(report, t_.charger);
        t_.chargerLinkPicture();
        if (t_.peers.chrgNet != nullptr) t_.peers.chrgNet->ShowLinkState();
    }
}

void ReplyDispatcher::InverterSent(const TransactionReport& report) {
    if (!WrittenSet(t_.inverter, report.block).empty()) {
        TakeWrittenValues(report, t_.inverter);
        // A write may be the first transaction to see the inverter back or gone.
        t_.inverterSummary.ShowLinkState();
        if (t_.peers.dcacBox != nullptr) t_.peers.dcacBox->ShowLinkState();
    }
}

void ReplyDispatcher::LineLost(const std::array<bool, kDeviceKindCount>& enabled) {
    for (std::size_t device = 0; device < enabled.size(); ++device) {
        if (enabled[device]) (this->*RoutesOf(device)->lineLost)(device);
    }
}

// Nothing is taken from a marked device, so the live block only picks what the refreshes redraw.
void ReplyDispatcher::ChargerLineLost(std::size_t device) {
    ChargerReadDone(UnreachableReport(device, kChargerBlockLive));
}

void ReplyDispatcher::InverterLineLost(std::size_t device) {
    DropInverterCommandsLogged();
    InverterReadDone(UnreachableReport(device, kInverterBlockLive));
}

void ReplyDispatcher::BmsLineLost(std::size_t device) {
    TakeReceivedValues(UnreachableReport(device, kBmsBlockStatus), t_.bms);
    t_.bmsSummary.RefreshAfterRead(kBmsBlockStatus);
    if (t_.peers.sku != nullptr) t_.peers.sku->ShowLinkState();
}

void ReplyDispatcher::DropInverterCommandsLogged() {
    for (const InverterHeldCommand& command : DropInverterCommands(t_.inbox, t_.inverter)) {
        t_.log("Команда «" + std::string(InverterCommandName(command.code)) +
               "» отменена: " + std::string(DeviceKindName(kInverterIndex)) + " не отвечает");
    }
}

void ReplyDispatcher::ChargerReadDone(const TransactionReport& report) {
    TakeReceivedValues(report, t_.charger);
    t_.chargerSummary(report.block);
    if (t_.peers.chrgNet != nullptr) t_.peers.chrgNet->RefreshAfterRead(report);
}

void ReplyDispatcher::InverterReadDone(const TransactionReport& report) {
    TakeReceivedValues(report, t_.inverter);
    t_.inverterSummary.RefreshAfterRead(report.block);
    if (t_.peers.dcacBox != nullptr) t_.peers.dcacBox->RefreshAfterRead(report);
}

}  // namespace veltrona
