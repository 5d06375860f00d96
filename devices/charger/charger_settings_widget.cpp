/*
 * Hosts the charger's settings page: a panel of file and device buttons above tabs for the main,
 * extra and hidden service settings. Each panel button leads to a workflow call on the link's
 * view. Where that call succeeds or may have changed the edited settings, RefreshSettingsPages
 * reloads the main and extra tabs and emits settingsPagesRefreshed. The service tab and the
 * panel's compare button stay hidden until ShowServiceItems is called.
 */
#include "devices/charger/charger_settings_widget.h"

#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>
#include <array>

#include "devices/charger/charger_extra_settings_widget.h"
#include "devices/charger/charger_main_settings_widget.h"
#include "devices/charger/charger_service_widget.h"
#include "devices/charger/charger_settings_workflow.h"
#include "devices/charger/charger_view.h"
#include "ui/message_box.h"
#include "ui/scrolled.h"
#include "ui/settings_panel.h"

namespace veltrona {
namespace {

constexpr const char* kTabCaptions[] = {"Главные настройки", "Дополнительные настройки",
                                        "Скрытые настройки"};
// Index of the service page in the pages array below; it must stay in step with that order.
constexpr int kHiddenTab = 2;

QString Utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

ChargerSettingsPage::ChargerSettingsPage(const ChargerLink& link, QWidget* parent)
    : QWidget(parent), link_(link) {
    setObjectName(QStringLiteral("pnlSettings"));
    auto* column = new QVBoxLayout(this);

    panel_ = new SettingsPanel(this);
    panel_->SetCompareVisible(false);
    connect(panel_, &SettingsPanel::openClicked, this, &ChargerSettingsPage::OpenSettings);
    connect(panel_, &SettingsPanel::saveClicked, this, &ChargerSettingsPage::SaveSettings);
    connect(panel_, &SettingsPanel::compareClicked, this, &ChargerSettingsPage::CompareSettings);
    connect(panel_, &SettingsPanel::receiveClicked, this, &ChargerSettingsPage::ReceiveSettings);
    connect(panel_, &SettingsPanel::sendClicked, this, &ChargerSettingsPage::SendSettings);
    connect(panel_, &SettingsPanel::undoClicked, this, &ChargerSettingsPage::UndoSettings);
    column->addWidget(panel_);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("pcDeviceSettings"));
    main_ = new ChargerMainSettingsTab(link_, tabs_);
    extra_ = new ChargerExtraSettingsTab(link_, tabs_);
    connect(main_, &ChargerMainSettingsTab::statusMessage, this,
            &ChargerSettingsPage::statusMessage);
    service_ = new ChargerServicePage(link_, tabs_);
    // Each page is wrapped in a scroll area, and the pages take their captions from kTabCaptions
    // in the same order.
    const std::array<QWidget*, 3> pages = {main_, extra_, service_};
    for (std::size_t i = 0; i < pages.size(); ++i) {
        tabs_->addTab(Scrolled(pages[i], tabs_), QString::fromUtf8(kTabCaptions[i]));
    }
    tabs_->setTabVisible(kHiddenTab, false);
    tabs_->setCurrentIndex(0);
    column->addWidget(tabs_, 1);
}

void ChargerSettingsPage::ShowServiceItems() {
    panel_->SetCompareVisible(true);
    tabs_->setTabVisible(kHiddenTab, true);
}

void ChargerSettingsPage::OpenSettings() {
    if (link_.view == nullptr) return;
    const auto path = panel_->ChooseSettingsFile(FileDialogKind::kOpen, link_.folder);
    // The pages refresh and the panel is given the path only after a path was chosen and the open
    // succeeded. Messages are shown in boxes over this page.
    if (!path || !OpenChargerSettings(*link_.view, *path, BoxMessages(this))) return;
    RefreshSettingsPages();
    panel_->ShowFromFile(*path);
}

void ChargerSettingsPage::SaveSettings() {
    if (link_.view == nullptr) {
        panel_->Tell(Utf8(kSettingsUndefined));
        return;
    }
    // Without a view no dialog appears, and a cancelled dialog saves nothing.
    if (const auto path = panel_->ChooseSettingsFile(FileDialogKind::kSave, link_.folder)) {
        SaveChargerSettings(*link_.view, *path, BoxMessages(this));
    }
}

void ChargerSettingsPage::CompareSettings() {
    panel_->TellNotImplemented();
}

void ChargerSettingsPage::ReceiveSettings() {
    // A missing view and a failed receive give the same message.
    if (link_.view == nullptr || !ReceiveChargerSettings(*link_.view)) {
        panel_->Tell(Utf8(kSettingsNotAvailable));
        return;
    }
    RefreshSettingsPages();
    panel_->ShowFromDevice();
}

void ChargerSettingsPage::SendSettings() {
    if (link_.view == nullptr || link_.inbox == nullptr) {
        panel_->Tell(Utf8(kSettingsNotAvailable));
        return;
    }
    const SendRefusal refusal = SendChargerSettings(*link_.inbox, *link_.view);
    // Validation may have corrected the edited settings, passed or not.
    if (refusal == SendRefusal::kNone || refusal == SendRefusal::kInvalidSettings) {
        RefreshSettingsPages();
    }
    if (refusal != SendRefusal::kNone) {
        panel_->Tell(Utf8(SendRefusalText(refusal)));
        return;
    }
    // The cycle starts only after a send with no refusal, and only when the link provides one.
    if (link_.startCycle) link_.startCycle();
}

void ChargerSettingsPage::UndoSettings() {
    if (link_.view == nullptr) return;
    UndoChargerSettings(*link_.view);
    RefreshSettingsPages();
}

void ChargerSettingsPage::RefreshSettingsPages() {
    if (link_.view == nullptr) return;
    // Only the main and extra tabs reload here, and the signal follows them, so listeners see tabs
    // that are already refreshed.
    main_->Refresh();
    extra_->Refresh();
    emit settingsPagesRefreshed();
}

}  // namespace veltrona
