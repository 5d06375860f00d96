#pragma once

#include <QComboBox>
#include <QString>

namespace veltrona {

// The main window's list of ports: read again each time it opens, so that a port announced
// meanwhile is there; an entry too long for the box shows its both ends, and whole as its tip.
class PortList final : public QComboBox {
    Q_OBJECT
  public:
    explicit PortList(QWidget* parent = nullptr);

    // The current entry as the closed box paints it: elided in the middle to fit its field.
    [[nodiscard]] QString shownText() const;

  signals:
    // The list is about to open: whatever fills it does so now.
    void opening();

  protected:
    void showPopup() override;
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace veltrona
