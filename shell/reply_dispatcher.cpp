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
#include "shell/bms_summary.h"
#include "shell/form_general.h"
#include "shell/inverter_summary.h"
#include "shell/settings_write_follow_up.h"

namespace veltrona {
namespace {

// The reply to a write of the block has come or will not: the link follow-up stops waiting.
void EndWriteWait(DeviceModel& model) {
    if (model.current_block < 8) {
        model.write_wait &= static_cast<std::uint8_t>(~(1u << model.current_block));
    }
}

}  // namespace

void ReplyDispatcher::Transaction(std::size_t device, DeviceModel& model,
                                  TransactionOutcome outcome) {
    const bool answered = Answered(outcome);
    if (device == kChargerIndex) ChargerTransaction(model, answered);
    if (device == kInverterIndex) InverterTransaction(model, answered);
    if (device == kBmsIndex) BmsTransaction(model, outcome);
}

void ReplyDispatcher::Report(const TransactionReport& report) {
    if (report.device == kChargerIndex) {
        if (report.phase == kPhaseRead) ChargerReadReport(report);
        if (report.phase == kPhaseWrite) ChargerWriteReport(report);
    }
    if (report.device == kInverterIndex) {
        if (report.phase == kPhaseRead) InverterReadReport(report);
        if (report.phase == kPhaseWrite) InverterWriteReport(report);
        if (report.phase == kPhaseBoot) InverterBootReport(report);
    }
    if (report.device == kBmsIndex) BmsReport(report);
}

void ReplyDispatcher::Sent(const TransactionReport& report) {
    if (report.phase != kPhaseWrite) return;
    if (report.device == kChargerIndex) ChargerSent(report);
    if (report.device == kInverterIndex) InverterSent(report);
}

void ReplyDispatcher::ChargerReadReport(const TransactionReport& /*report*/) {}

void ReplyDispatcher::ChargerWriteReport(const TransactionReport& /*report*/) {}

void ReplyDispatcher::InverterReadReport(const TransactionReport& /*report*/) {}

void ReplyDispatcher::InverterWriteReport(const TransactionReport& /*report*/) {}

void ReplyDispatcher::InverterBootReport(const TransactionReport& report) {
    // The loader hears of every one of its transactions, answered or not, after the
    // inverter's own refresh.
    if (Answered(report.outcome) || !report.reachable) {
        TakeBootReport(report, t_.inverter);
        t_.inverterSummary.RefreshAfterRead(report.block);
        if (t_.peers.dcacBox != nullptr) t_.peers.dcacBox->RefreshAfterRead(report.block);
    }
    if (report.boot) Loader(report.device, *report.boot);
}

void ReplyDispatcher::Loader(std::size_t device, const BootReport& report) {
    if (device == kInverterIndex && t_.peers.bootLoader != nullptr)
        t_.peers.bootLoader->TakeReport(report);
}

void ReplyDispatcher::BmsReport(const TransactionReport& /*report*/) {}

void ReplyDispatcher::ChargerSent(const TransactionReport& /*report*/) {}

void ReplyDispatcher::InverterSent(const TransactionReport& /*report*/) {}

void ReplyDispatcher::LineLost() {
    // Nothing is taken from a marked device, so the live block only picks what the refreshes
    // redraw.
    DeviceModel* charger = t_.devices.At(kChargerIndex);
    if (charger != nullptr && IsUnreachable(*charger)) ChargerReadDone(*charger, kChargerBlockLive);
    DeviceModel* inverter = t_.devices.At(kInverterIndex);
    if (inverter != nullptr && IsUnreachable(*inverter)) {
        DropInverterCommandsLogged(*inverter);
        InverterReadDone(*inverter, kInverterBlockLive);
    }
    DeviceModel* bms = t_.devices.At(kBmsIndex);
    if (bms != nullptr && IsUnreachable(*bms)) {
        TakeReceivedValues(*bms, t_.bms);
        t_.bmsSummary.RefreshAfterRead(kBmsBlockStatus);
        if (t_.peers.sku != nullptr) t_.peers.sku->ShowLinkState();
    }
}

void ReplyDispatcher::RequestSent(std::size_t device, std::uint8_t phase) {
    DeviceModel* model = t_.devices.At(device);
    if (phase != kPhaseWrite || model == nullptr) return;
    if (device == kChargerIndex) ChargerWriteSent(*model);
    if (device == kInverterIndex) InverterWriteSent(*model);
}

void ReplyDispatcher::ChargerTransaction(DeviceModel& model, bool answered) {
    if (model.phase == kPhaseRead) {
        // A single miss is no reply: only the unreachable mark after five counts as news.
        if (!answered && !IsUnreachable(model)) return;
        ChargerReadDone(model, model.current_block);
    } else if (model.phase == kPhaseWrite) {
        EndWriteWait(model);
        if (t_.peers.chrgNet != nullptr) t_.peers.chrgNet->RefreshAfterWrite(model.current_block);
        if (model.current_block == kChargerBlockSettings ||
            model.current_block == kChargerBlockLink) {
            t_.followUp.ShowProgress(kChargerIndex, model.current_block == kChargerBlockLink,
                                     ChargerSettingsWriteStep(model, model.current_block));
        }
    }
}

void ReplyDispatcher::InverterTransaction(DeviceModel& model, bool answered) {
    if (IsUnreachable(model)) DropInverterCommandsLogged(model);
    if (model.phase == kPhaseWrite) {
        EndWriteWait(model);
        if (answered) TakeWriteResult(model, t_.inverter);
        if (t_.peers.dcacBox != nullptr) t_.peers.dcacBox->RefreshAfterWrite(model.current_block);
        const std::uint16_t block = model.current_block;
        if (block == kInverterBlockSettings || block == kInverterBlockLink ||
            block == kInverterBlockHidden) {
            t_.followUp.ShowProgress(kInverterIndex, block == kInverterBlockLink,
                                     InverterSettingsWriteStep(model, t_.inverter, block));
        }
        IssueHeldInverterCommands(model, t_.inverter);
        return;
    }
    if (model.phase == kPhaseBoot) return;  // InverterBootReport
    // A single miss is no reply: only the unreachable mark after five counts as news.
    if (!answered && !IsUnreachable(model)) return;
    InverterReadDone(model, model.current_block);
}

void ReplyDispatcher::DropInverterCommandsLogged(DeviceModel& model) {
    for (const InverterHeldCommand& command : DropInverterCommands(model, t_.inverter)) {
        t_.log("Команда «" + std::string(InverterCommandName(command.code)) +
               "» отменена: " + std::string(DeviceKindName(kInverterIndex)) + " не отвечает");
    }
}

void ReplyDispatcher::ChargerReadDone(DeviceModel& model, std::uint16_t block) {
    TakeReceivedValues(model, t_.charger);
    t_.chargerSummary(block);
    if (t_.peers.chrgNet != nullptr) t_.peers.chrgNet->RefreshAfterRead(block);
}

void ReplyDispatcher::InverterReadDone(DeviceModel& model, std::uint16_t block) {
    TakeReceivedValues(model, t_.inverter);
    t_.inverterSummary.RefreshAfterRead(block);
    if (t_.peers.dcacBox != nullptr) t_.peers.dcacBox->RefreshAfterRead(block);
}

void ReplyDispatcher::BmsTransaction(DeviceModel& model, TransactionOutcome outcome) {
    // Misses too: their rows show the values they had.
    if (model.phase != kPhaseRead) return;
    FollowBmsAnswer(model, outcome, t_.bms);
    TakeReceivedValues(model, t_.bms);
    t_.bmsSummary.RefreshAfterRead(model.current_block);
    if (t_.peers.sku != nullptr) t_.peers.sku->RefreshBlockRows(model.current_block);
}

void ReplyDispatcher::InverterWriteSent(DeviceModel& model) {
    if (!WrittenSet(t_.inverter, model.current_block).empty()) {
        TakeWrittenValues(model, t_.inverter);
        // A write may be the first transaction to see the inverter back or gone.
        t_.inverterSummary.ShowLinkState();
        if (t_.peers.dcacBox != nullptr) t_.peers.dcacBox->ShowLinkState();
    }
    if (model.current_block == kInverterBlockLink) {
        model.write_wait |= static_cast<std::uint8_t>(1u << kInverterBlockLink);
        t_.followUp.LinkWriteSent(kInverterIndex);
    }
}

void ReplyDispatcher::ChargerWriteSent(DeviceModel& model) {
    // Only blocks with a written set keep what was sent.
    if (!WrittenSet(t_.charger, model.current_block).empty()) {
        TakeWrittenValues(model, t_.charger);
        t_.chargerLinkPicture();
        if (t_.peers.chrgNet != nullptr) t_.peers.chrgNet->ShowLinkState();
    }
    if (model.current_block == kChargerBlockLink) {
        model.write_wait |= static_cast<std::uint8_t>(1u << kChargerBlockLink);
        t_.followUp.LinkWriteSent(kChargerIndex);
    }
}

}  // namespace veltrona
