/*
 * Builds the inverter window's settings page: a tab widget with five settings tabs and the command
 * tab, each wrapped by Scrolled, above a SettingsPanel whose six buttons call the workflow slots.
 * Open, Receive and Undo change the view's edit buffers through the settings workflow and then
 * call RefreshSettingsPages, which has each settings tab show the buffers again and then emits
 * settingsPagesRefreshed. Save writes the buffers to a chosen file, and Send queues block writes
 * and then starts the link's cycle. Each slot other than Compare reads link_.view when it runs, so
 * the page can be built before a view is attached.
 */
#include "devices/inverter/inverter_settings_widget.h"

#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>
#include <array>

#include "devices/inverter/inverter_alarm_settings_widget.h"
#include "devices/inverter/inverter_charge_settings_widget.h"
#include "devices/inverter/inverter_command_widget.h"
#include "devices/inverter/inverter_hidden_settings_widget.h"
#include "devices/inverter/inverter_link_settings_widget.h"
#include "devices/inverter/inverter_settings_workflow.h"
#include "devices/inverter/inverter_switch_settings_widget.h"
#include "devices/inverter/inverter_view.h"
#include "ui/message_box.h"
#include "ui/scrolled.h"
#include "ui/settings_panel.h"

namespace veltrona {
namespace {

// Indexed like the pages array in the constructor: entry i captions tab i, so the hidden tab's
// caption must stay at kHiddenTab.
constexpr const char* kTabCaptions[] = {"Настройки",   "Настройки 1", "Настройки 2",
                                        "Настройки 3", "Команды",     "Скрытые настройки"};
// The hidden settings tab is added like the others but kept invisible until ShowServiceItems.
constexpr int kHiddenTab = 5;
constexpr int kEdge = 4;

// Uses the view's pointer and length, so the text needs no terminating null.
QString Utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

InverterSettingsPage::InverterSettingsPage(const InverterLink& link, QWidget* parent)
    : QWidget(parent), link_(link) {
    setObjectName(QStringLiteral("pnlSettings"));
    auto* column = new QVBoxLayout(this);
    // A thin edge: at the window's default width the pages hold their fields without scrolling
    // sideways.
    column->setContentsMargins(kEdge, kEdge, kEdge, kEdge);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("pcDeviceSettings"));
    switches_ = new InverterSwitchSettingsTab(link_, tabs_);
    alarms_ = new InverterAlarmSettingsTab(link_, tabs_);
    charge_ = new InverterChargeSettingsTab(link_, tabs_);
    link_tab_ = new InverterLinkSettingsTab(link_, tabs_);
    auto* commands = new InverterCommandPage(link_, tabs_);
    hidden_ = new InverterHiddenSettingsTab(link_, tabs_);
    // This order fixes each tab's position, caption and object name together: pages[4], the
    // command page, becomes tab 4 with the name "tsDeviceSettings4".
    const std::array<QWidget*, 6> pages = {switches_, alarms_,  charge_,
                                           link_tab_, commands, hidden_};
    for (std::size_t i = 0; i < pages.size(); ++i) {
        QWidget* tab = Scrolled(pages[i], tabs_);
        tab->setObjectName(QStringLiteral("tsDeviceSettings%1").arg(i));
        tabs_->addTab(tab, QString::fromUtf8(kTabCaptions[i]));
    }
    // The hidden page stays in the tab widget, so its index and object name stay fixed; only its
    // tab is hidden.
    tabs_->setTabVisible(kHiddenTab, false);
    tabs_->setCurrentIndex(0);
    // Stretch 1 gives the tabs all spare height, and the panel below keeps its own.
    column->addWidget(tabs_, 1);

    panel_ = new SettingsPanel(this);
    connect(panel_, &SettingsPanel::openClicked, this, &InverterSettingsPage::OpenSettings);
    connect(panel_, &SettingsPanel::saveClicked, this, &InverterSettingsPage::SaveSettings);
    connect(panel_, &SettingsPanel::compareClicked, this, &InverterSettingsPage::CompareSettings);
    connect(panel_, &SettingsPanel::receiveClicked, this, &InverterSettingsPage::ReceiveSettings);
    connect(panel_, &SettingsPanel::sendClicked, this, &InverterSettingsPage::SendSettings);
    connect(panel_, &SettingsPanel::undoClicked, this, &InverterSettingsPage::UndoSettings);
    column->addWidget(panel_);
}

void InverterSettingsPage::ShowServiceItems() {
    tabs_->setTabVisible(kHiddenTab, true);
}

void InverterSettingsPage::OpenSettings() {
    // Without a view there is no buffer to load into, so not even the file dialog opens.
    if (link_.view == nullptr) return;
    const auto path = panel_->ChooseSettingsFile(FileDialogKind::kOpen, link_.folder);
    // A cancelled dialog or a failed load leaves the tabs as they were; the load reports through
    // BoxMessages for this page.
    if (!path ||
        !OpenWorkflowSettings(InverterSettingsWorkflow(*link_.view), *path, BoxMessages(this))) {
        return;
    }
    RefreshSettingsPages();
    panel_->ShowFromFile(*path);
}

void InverterSettingsPage::SaveSettings() {
    // Unlike Open, Save without a view tells the user that the settings are undefined.
    if (link_.view == nullptr) {
        panel_->Tell(Utf8(kSettingsUndefined));
        return;
    }
    if (const auto path = panel_->ChooseSettingsFile(FileDialogKind::kSave, link_.folder)) {
        SaveWorkflowSettings(InverterSettingsWorkflow(*link_.view), *path, BoxMessages(this));
    }
}

void InverterSettingsPage::CompareSettings() {
    panel_->TellNotImplemented();
}

void InverterSettingsPage::ReceiveSettings() {
    // A missing view and a failed receive get the same "not available" notice; on success the tabs
    // show the received values before the panel marks the device as their source.
    if (link_.view == nullptr || !ReceiveWorkflowSettings(InverterSettingsWorkflow(*link_.view))) {
        panel_->Tell(Utf8(kSettingsNotAvailable));
        return;
    }
    RefreshSettingsPages();
    panel_->ShowFromDevice();
}

void InverterSettingsPage::SendSettings() {
    // Send needs the inbox as well, since the block writes are queued into it.
    if (link_.view == nullptr || link_.inbox == nullptr) {
        panel_->Tell(Utf8(kSettingsNotAvailable));
        return;
    }
    // LoaderHolds is passed through, and SendInverterSettings refuses while it is true; any
    // refusal is shown as text and no cycle starts.
    const SendRefusal refusal =
        SendInverterSettings(*link_.inbox, *link_.view, link_.LoaderHolds());
    if (refusal != SendRefusal::kNone) {
        panel_->Tell(Utf8(SendRefusalText(refusal)));
        return;
    }
    // The queued writes go out through the link's cycle callback, when one is set.
    if (link_.startCycle) link_.startCycle();
}

void InverterSettingsPage::UndoSettings() {
    if (link_.view == nullptr) return;
    // Restores the buffers and also clears the hidden-edit mark, so a later Send skips the hidden
    // block.
    UndoInverterSettings(*link_.view);
    RefreshSettingsPages();
}

void InverterSettingsPage::RefreshSettingsPages() {
    if (link_.view == nullptr) return;
    switches_->Refresh();
    alarms_->Refresh();
    charge_->Refresh();
    link_tab_->Refresh();
    hidden_->Refresh();
    // The signal comes after every tab has refreshed, so listeners find the fields already
    // current.
    emit settingsPagesRefreshed();
}

}  // namespace veltrona
