#pragma once

#include <QWidget>
#include <vector>

#include "devices/inverter/inverter_window_commands.h"

class QComboBox;

namespace veltrona {

class TNumericField;

// "Настройки 3": the RS-485 link set the device is to take, and the buzzer mode. The link
// fields take codes and show what they mean.
class InverterLinkSettingsTab : public QWidget {
    Q_OBJECT
  public:
    InverterLinkSettingsTab(const InverterLink& link, QWidget* parent);

    // Also puts an unknown buzzer mode back to 0 in the settings edit buffer.
    void Refresh();

  private:
    const InverterLink& link_;
    std::vector<TNumericField*> fields_;
    QComboBox* buzzer_ = nullptr;
};

}  // namespace veltrona
