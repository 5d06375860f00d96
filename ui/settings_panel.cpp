/*
 * Builds a settings page's control strip: a row of six buttons above a row holding a source
 * picture and a name field. Each button's clicked signal is forwarded to one of the panel's own
 * signals, so the owner connects to those and never to the buttons themselves. ShowSource and its
 * two wrappers fill the second row, while file dialogs and messages are shown with the panel as
 * their parent.
 */
#include "ui/settings_panel.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "files/file_messages.h"
#include "ui/images.h"
#include "ui/indicators.h"
#include "ui/message_box.h"

namespace veltrona {
namespace {

constexpr const char* kPictureFromDevice = "24_24_RADIATION";
constexpr const char* kPictureFromFile = "24_24_NEW_3";
const QString kFilter = QStringLiteral("INI Files (*.ini *.INI)");

}  // namespace

SettingsPanel::SettingsPanel(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    auto* buttons = new QHBoxLayout;
    // One entry per button: object name, caption, picture name and the panel signal its click
    // re-emits.
    const struct {
        const char* name;
        const char* caption;
        const char* glyph;
        void (SettingsPanel::*signal)();
    } kButtons[] = {
        {"btnSettingsOpen", "Открыть", "16_16_OPEN_1", &SettingsPanel::openClicked},
        {"btnSettingsSave", "Сохранить", "16_16_SAVE_1", &SettingsPanel::saveClicked},
        {"btnSettingsCompare", "Сравнить", "16_16_FIND_1", &SettingsPanel::compareClicked},
        {"btnSettingsReceive", "Прочитать", "16_16_REDO_1", &SettingsPanel::receiveClicked},
        {"btnSettingsSend", "Передать", "16_16_RIGHT_1", &SettingsPanel::sendClicked},
        {"btnSettingsUndo", "Отменить", "16_16_CANCEL", &SettingsPanel::undoClicked},
    };
    for (const auto& b : kButtons) {
        QPushButton* button = AddButton(b.name, b.caption, b.glyph);
        connect(button, &QPushButton::clicked, this, b.signal);
        buttons->addWidget(button);
        // Only the Compare button is kept, for SetCompareVisible; it is recognised by its signal,
        // not by its caption.
        if (b.signal == &SettingsPanel::compareClicked) btnSettingsCompare_ = button;
    }
    buttons->addStretch(1);
    column->addLayout(buttons);

    auto* source = new QHBoxLayout;
    imgStatusSettings_ = new QLabel(this);
    imgStatusSettings_->setObjectName(QStringLiteral("imgStatusSettings"));
    imgStatusSettings_->setFixedSize(24, 24);
    source->addWidget(imgStatusSettings_);
    eFileSettingsName_ = ValueField("eFileSettingsName", this);
    eFileSettingsName_->setAlignment(Qt::AlignLeft);
    source->addWidget(eFileSettingsName_, 1);
    column->addLayout(source);
}

// The button keeps only its caption when LoadPicture cannot supply the picture.
QPushButton* SettingsPanel::AddButton(const char* name, const char* caption, const char* glyph) {
    auto* button = new QPushButton(QString::fromUtf8(caption), this);
    button->setObjectName(QString::fromLatin1(name));
    if (QPixmap picture; LoadPicture(QString::fromLatin1(glyph), picture)) {
        button->setIcon(QIcon(picture));
    }
    return button;
}

void SettingsPanel::ShowSource(std::uint8_t source, const QString& name) {
    ShowNamedPicture(*imgStatusSettings_, source == 1 ? kPictureFromFile : kPictureFromDevice);
    eFileSettingsName_->setText(name);
}

void SettingsPanel::ShowFromDevice() {
    ShowSource(0, QString::fromUtf8(kSettingsFromDevice));
}

// The field shows the absolute path, so a relative path is resolved against the current working
// directory.
void SettingsPanel::ShowFromFile(const std::filesystem::path& path) {
    ShowSource(1, QString::fromStdString(std::filesystem::absolute(path).string()));
}

// Depends on the constructor having stored the Compare button.
void SettingsPanel::SetCompareVisible(bool visible) {
    btnSettingsCompare_->setVisible(visible);
}

std::optional<std::filesystem::path> SettingsPanel::ChooseSettingsFile(
    FileDialogKind kind, const std::filesystem::path& folder) {
    return ChooseFile(kind, folder, kFilter, this);
}

void SettingsPanel::Tell(const QString& text) {
    ShowMessage(
        text,
        QString::fromUtf8(kCaptionMessage.data(), static_cast<qsizetype>(kCaptionMessage.size())),
        MessageButtons::kOk, this);
}

void SettingsPanel::TellNotImplemented() {
    Tell(QStringLiteral("Обработчик не реализован"));
}

}  // namespace veltrona
