#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "link/device_model.h"
#include "link/link_inbox.h"

class QWidget;

namespace veltrona {

struct InverterView;

// What the inverter's command paths work on; the main window owns all of it.
struct InverterLink {
    InverterView* view = nullptr;
    // Runs after a command has been queued, so that an idle cycle picks it up.
    std::function<void()> startCycle;
    // Where the settings file dialogs start.
    std::filesystem::path folder;
    // Where the writes go.
    LinkInbox* inbox = nullptr;

    // The loader has suspended the inverter's polling.
    bool LoaderHolds() const;
};

// The availability check every command button makes first: false, after the message
// "Устройство не доступно", while the inverter cannot take a command. parent owns the boxes.
bool InverterAvailable(const InverterLink& link, QWidget* parent);
// A command as the buttons give it, after their own checks: queued or held in turn
// (GiveInverterCommand), then the cycle started.
void GiveInverterCommandFrom(const InverterLink& link, QWidget* parent, std::uint16_t code,
                             std::uint32_t parameter = 0);

// The on/off and new-cycle commands as the window's and the summary's buttons give them: the
// availability check with its message, the question where there is one (Yes only sends),
// then the command given. The on/off code is chosen with the question's text at the click.
void AskInverterOnOff(const InverterLink& link, QWidget* parent);
void GiveInverterNewCycle(const InverterLink& link, QWidget* parent);

}  // namespace veltrona
