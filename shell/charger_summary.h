#pragma once

#include <QGroupBox>
#include <cstdint>

#include "devices/charger/charger_window_commands.h"

class QLabel;
class QLineEdit;

namespace veltrona {

// The main window's charger summary (`gbChrgNet`): link picture, the battery's voltage and
// current, and the charge on and off commands.
class ChargerSummary : public QGroupBox {
    Q_OBJECT
  public:
    // The link is the main window's; it outlives the summary.
    ChargerSummary(const ChargerLink& link, QWidget* parent);

    // Also marks the view not available until the first answered read.
    void MarkPortOpened();
    // After every charger read (the view already holds its values).
    void RefreshAfterRead(std::uint16_t block);
    // The link picture as the not-available flag stands.
    void ShowLinkState();

  private:
    // The field of a value.
    [[nodiscard]] QLineEdit* FieldOf(std::uint16_t address) const;

    const ChargerLink& link_;
    QLabel* picture_ = nullptr;
    QLineEdit* voltage_ = nullptr;
    QLineEdit* current_ = nullptr;
};

}  // namespace veltrona
