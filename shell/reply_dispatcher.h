#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "link/catalogue.h"
#include "link/device_model.h"
#include "link/link_inbox.h"
#include "link/transaction_outcome.h"
#include "link/transaction_report.h"

namespace veltrona {

struct BmsView;
class BmsSummary;
struct ChargerView;
struct InverterView;
struct MainWindowPeers;
class InverterSummary;
class SettingsWriteFollowUp;

// What happens after each transaction, by device and phase: which view takes the values, which
// windows refresh, what the settings-write follow-up and the loader are told. It decides; the
// windows only show. Every call runs on the interface thread, from the reports the worker posts.
class ReplyDispatcher {
  public:
    struct Targets {
        ChargerView& charger;
        InverterView& inverter;
        BmsView& bms;
        const MainWindowPeers& peers;  // windows created later are found there when needed
        SettingsWriteFollowUp& followUp;
        InverterSummary& inverterSummary;
        BmsSummary& bmsSummary;
        // The main window's charger summary after a read of the block, and its link picture.
        std::function<void(std::uint16_t block)> chargerSummary;
        std::function<void()> chargerLinkPicture;
        // A line of the main window's status log.
        std::function<void(const std::string& text)> log;
        // Where the held commands go, and the dropped ones are cancelled.
        LinkInbox& inbox;
    };

    explicit ReplyDispatcher(Targets targets) : t_(std::move(targets)) {}

    // After every transaction, answered or not, before the cycle goes on.
    void Report(const TransactionReport& report);
    // A request has gone out, as a value.
    void Sent(const TransactionReport& report);
    // The device's loader after a request of the inbox, or after one of its transactions.
    void Loader(std::size_t device, const BootReport& report);
    // The worker has marked every enabled device unreachable: the views show it now, as after
    // five misses. `enabled` by the interface's own settings.
    void LineLost(const std::array<bool, kDeviceKindCount>& enabled);

  private:
    struct Routes;
    [[nodiscard]] static const Routes* RoutesOf(std::size_t device);

    void ChargerReport(const TransactionReport& report);
    void InverterReport(const TransactionReport& report);
    void ChargerReadReport(const TransactionReport& report);
    void ChargerWriteReport(const TransactionReport& report);
    void InverterReadReport(const TransactionReport& report);
    void InverterWriteReport(const TransactionReport& report);
    void InverterBootReport(const TransactionReport& report);
    void BmsReport(const TransactionReport& report);
    void ChargerSent(const TransactionReport& report);
    void InverterSent(const TransactionReport& report);
    void ChargerReadDone(const TransactionReport& report);
    void InverterReadDone(const TransactionReport& report);
    void ChargerLineLost(std::size_t device);
    void InverterLineLost(std::size_t device);
    void BmsLineLost(std::size_t device);
    void DropInverterCommandsLogged();

    Targets t_;
};

}  // namespace veltrona
