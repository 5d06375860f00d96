#pragma once

#include <QGroupBox>
#include <array>
#include <cstdint>

class QLabel;
class QLineEdit;

namespace veltrona {

struct BmsView;

// The main window's BMS summary (`gbBmsBox`): link picture and the pack's live values. The
// BMS takes no commands from here.
class BmsSummary : public QGroupBox {
    Q_OBJECT
  public:
    // The view is the main window's; it outlives the summary.
    BmsSummary(BmsView& view, QWidget* parent);

    // Also marks the view not available until the first answered read.
    void MarkPortOpened();
    // After every BMS read, answered or not (the view already holds its values).
    void RefreshAfterRead(std::uint16_t block);

  private:
    BmsView& view_;
    QLabel* picture_ = nullptr;
    std::array<QLineEdit*, 6> values_{};
};

}  // namespace veltrona
