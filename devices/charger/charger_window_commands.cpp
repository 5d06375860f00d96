/*
 * Carries out the charger's control-panel commands. Each entry first checks through Available that
 * a view and an inbox exist and the charger answers, showing a message otherwise, then asks the
 * user where the command warrants it. Queue hands the code and its parameter to
 * QueueChargerCommand, and only when that succeeds runs startCycle so an idle link begins a cycle
 * to send it.
 */
#include "devices/charger/charger_window_commands.h"

#include "devices/bus_devices.h"
#include "devices/charger/charger_map.h"
#include "devices/charger/charger_texts.h"
#include "devices/charger/charger_view.h"
#include "ui/message_box.h"

namespace veltrona {
namespace {

const QString kCaption = QStringLiteral("Сообщение");
const QString kQuestion = QStringLiteral("Вы уверены, что хотите выполнить\r\n");

// False, after the message, while the charger cannot take a command.
bool Available(const ChargerLink& link, QWidget* parent) {
    // A missing view or inbox is treated like an unreachable charger: the same message, no
    // command.
    if (link.view != nullptr && link.inbox != nullptr && !link.view->not_available) {
        return true;
    }
    ShowMessage(QStringLiteral("Устройство не доступно"), kCaption, MessageButtons::kOk, parent);
    return false;
}

bool Confirmed(const QString& action, QWidget* parent) {
    return ShowMessage(kQuestion + action, kCaption, MessageButtons::kYesNo, parent) ==
           MessageAnswer::kYes;
}

void Queue(const ChargerLink& link, std::uint16_t code) {
    // startCycle is optional; an empty function is skipped.
    if (QueueChargerCommand(*link.inbox, *link.view, code, ChargerCommandParameter(code)) &&
        link.startCycle) {
        link.startCycle();
    }
}

}  // namespace

void AskChargeOn(const ChargerLink& link, QWidget* parent) {
    if (!Available(link, parent) || !Confirmed(QStringLiteral("включение заряда"), parent)) return;
    Queue(link, kChrgCmdChargeOn);
}

void GiveChargeOff(const ChargerLink& link, QWidget* parent) {
    // Switching charge off is queued at once, with no question.
    if (Available(link, parent)) Queue(link, kChrgCmdChargeOff);
}

void AskClearErrors(const ChargerLink& link, QWidget* parent) {
    if (!Available(link, parent)) return;
    // Clearing errors is refused while the charge-state register is non-zero, before any question
    // is asked.
    if (ReceivedWord(*link.view, kChrgChargeState) != 0) {
        ShowMessage(QStringLiteral("Сброс ошибок возможен\r\nтолько при выключенном заряде"),
                    kCaption, MessageButtons::kOk, parent);
        return;
    }
    if (Confirmed(QStringLiteral("сброс ошибок"), parent)) Queue(link, kChrgCmdClearErrors);
}

void AskClearUserCapacity(const ChargerLink& link, QWidget* parent) {
    if (Available(link, parent) && Confirmed(QStringLiteral("сброс уровня заряда"), parent)) {
        Queue(link, kChrgCmdClearUser);
    }
}

}  // namespace veltrona
