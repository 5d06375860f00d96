#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "ui/file_dialog.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace veltrona {

// The source field after a read from the device.
inline constexpr char kSettingsFromDevice[] = "Настройки из устройства";

// The workflow row of a device's settings page: the six buttons, the picture and the name of
// where the edited settings came from, both empty until a read or a file load. The owner decides
// what each button does and whether Compare is shown.
class SettingsPanel : public QWidget {
    Q_OBJECT
  public:
    explicit SettingsPanel(QWidget* parent);

    // Source 1 shows the file picture, any other the device picture; `name` goes to the field.
    void ShowSource(std::uint8_t source, const QString& name);
    void ShowFromDevice();
    void ShowFromFile(const std::filesystem::path& path);
    void SetCompareVisible(bool visible);

    // The settings file dialogs, starting in `folder`.
    std::optional<std::filesystem::path> ChooseSettingsFile(FileDialogKind kind,
                                                            const std::filesystem::path& folder);
    // A message with the caption "Сообщение".
    void Tell(const QString& text);
    void TellNotImplemented();

  signals:
    void openClicked();
    void saveClicked();
    void compareClicked();
    void receiveClicked();
    void sendClicked();
    void undoClicked();

  private:
    QPushButton* AddButton(const char* name, const char* caption, const char* glyph);

    QLabel* imgStatusSettings_ = nullptr;
    QLineEdit* eFileSettingsName_ = nullptr;
    QPushButton* btnSettingsCompare_ = nullptr;
};

}  // namespace veltrona
