#include "devices/inverter/inverter_window_commands.h"

#include <QString>

#include "devices/bus_devices.h"
#include "devices/inverter/inverter_commands.h"
#include "devices/inverter/inverter_texts.h"
#include "devices/inverter/inverter_view.h"
#include "link/boot_sequence.h"
#include "ui/message_box.h"

namespace veltrona {
namespace {

const QString kCaption = QStringLiteral("Сообщение");
const QString kNotAvailable = QStringLiteral("Устройство не доступно");

}  // namespace

bool InverterLink::LoaderHolds() const {
    return view != nullptr && view->loader_holds;
}

bool InverterAvailable(const InverterLink& link, QWidget* parent) {
    if (link.inbox != nullptr && link.view != nullptr && !link.view->not_available &&
        !link.LoaderHolds()) {
        return true;
    }
    ShowMessage(kNotAvailable, kCaption, MessageButtons::kOk, parent);
    return false;
}

void GiveInverterCommandFrom(const InverterLink& link, QWidget* parent, std::uint16_t code,
                             std::uint32_t parameter) {
    if (link.inbox == nullptr || link.view == nullptr) return;
    // A question may have kept the user long enough for the inverter to go.
    if (GiveInverterCommand(*link.inbox, *link.view, link.LoaderHolds(), code, parameter) ==
        InverterCommandOutcome::kNotAvailable) {
        ShowMessage(kNotAvailable, kCaption, MessageButtons::kOk, parent);
        return;
    }
    if (link.startCycle) link.startCycle();
}

void AskInverterOnOff(const InverterLink& link, QWidget* parent) {
    if (!InverterAvailable(link, parent)) return;
    // The status word at the moment of the click decides, not the button's caption; the code
    // is fixed with the question, as reads go on while it is open.
    const std::uint16_t code = InverterOnOffCommand(*link.view);
    const QString action = code == kInvCmdOff ? QStringLiteral("выключение устройства")
                                              : QStringLiteral("включение устройства");
    if (ShowMessage(QStringLiteral("Вы уверены, что хотите выполнить\r\n") + action, kCaption,
                    MessageButtons::kYesNo, parent) != MessageAnswer::kYes) {
        return;
    }
    GiveInverterCommandFrom(link, parent, code);
}

void GiveInverterNewCycle(const InverterLink& link, QWidget* parent) {
    if (InverterAvailable(link, parent)) GiveInverterCommandFrom(link, parent, kInvCmdNewCycle);
}

}  // namespace veltrona
