#pragma once

#include <QWidget>
#include <memory>
#include <string_view>
#include <vector>

#include "devices/bms/bms_settings_tabs_widget.h"

class QAbstractButton;
class QLineEdit;
class QPushButton;

namespace veltrona {

struct BmsLink;

// The BMS's settings page: the settings buttons, the file name and seven tabs of settings,
// modes, alarms, link settings and commands. Every field and box of the operating,
// protection, mode and link registers shows what "Прочитать" took of the last poll, read-only:
// the page never writes to the unit. "Сохранить" saves what it shows to a settings file; the
// other buttons have no effect.
class BmsSettingsPage : public QWidget {
    Q_OBJECT
  public:
    // The link is the window's, which the main window attaches later.
    BmsSettingsPage(const BmsLink& link, QWidget* parent);
    ~BmsSettingsPage() override;

  private:
    // A box that shows one bit of a register, a pair by its upper register.
    struct BoundBit {
        QAbstractButton* box;
        std::uint16_t address;
        std::uint8_t bit;
        bool when_set;  // checked while the bit is set, or while it is clear
    };

    QPushButton* AddButton(const char* name, const char* caption, const char* glyph);
    QWidget* BuildModesTab();
    QWidget* BuildLinkTab();
    QWidget* BuildCommandsTab();
    void BindBit(QAbstractButton* box, std::uint16_t address, std::uint8_t bit, bool when_set);

    void ReceiveSettings();
    void SaveSettings();
    void ShowSettings();
    void Tell(std::string_view text);

    const BmsLink& link_;
    QLineEdit* eFileSettingsName_ = nullptr;
    // What "Прочитать" took; none before it.
    std::unique_ptr<BmsView> shown_;
    BmsBoundFields fields_;
    std::vector<BoundBit> bits_;
};

}  // namespace veltrona
