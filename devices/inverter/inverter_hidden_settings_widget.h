#pragma once

#include <QWidget>

#include "devices/inverter/inverter_slot_settings_widget.h"

namespace veltrona {

// "Скрытые настройки": the hidden settings block, over its full register ranges. An edit here
// marks the hidden block for the next Send.
class InverterHiddenSettingsTab : public QWidget {
    Q_OBJECT
  public:
    InverterHiddenSettingsTab(const InverterLink& link, QWidget* parent);

    void Refresh() { fields_.Show(); }

  private:
    InverterSlotFields fields_;
};

}  // namespace veltrona
