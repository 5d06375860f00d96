/*
 * Creates every window in one fixed order, with the three device windows made through
 * DeviceWindows() between the others, then wires the statistics window to the program folder and
 * its channel chooser, and gives the main window non-owning pointers to its peers.
 */
#include "shell/application_windows.h"

#include "boot/boot_loader_window.h"
#include "devices/bms/bms_window.h"
#include "devices/charger/charger_window.h"
#include "devices/inverter/inverter_window.h"
#include "shell/device_windows.h"
#include "shell/empty_forms.h"
#include "shell/form_about.h"
#include "shell/form_general.h"
#include "shell/form_monitor_port.h"
#include "shell/form_password.h"
#include "shell/form_process.h"
#include "shell/form_settings.h"
#include "stats/enable_stat_dialog.h"
#include "stats/stat_window.h"

namespace veltrona {

ApplicationWindows::ApplicationWindows(const std::filesystem::path& folder)
    : general(std::make_unique<TFormGeneral>(folder)),
      monitor(std::make_unique<TFormMonitorPort>()),
      chrgSun(std::make_unique<TFormChrgSun>()) {
    // The creation order is fixed, and puts the device windows among the others.
    DeviceWindows()[kInverterIndex].create(*this);
    password = std::make_unique<TFormPassword>();
    about = std::make_unique<TFormAbout>();
    stat = std::make_unique<TFormStat>();
    enableStat = std::make_unique<TFormEnableStat>();
    settings = std::make_unique<TFormSettings>();
    DeviceWindows()[kChargerIndex].create(*this);
    process = std::make_unique<TFormProcess>();
    bootLoader = std::make_unique<TFormBootLoader>();
    DeviceWindows()[kBmsIndex].create(*this);
    stat->setProgramFolder(folder);
    stat->setChannelChooser(enableStat.get());
    // dcacBox, chrgNet and sku get no value in this constructor's own lines; they are read only
    // after the three DeviceWindows create calls, which are given this object, have run.
    general->AttachPeers(MainWindowPeers{
        monitor.get(), chrgSun.get(), dcacBox.get(), password.get(), about.get(), stat.get(),
        settings.get(), chrgNet.get(), process.get(), bootLoader.get(), sku.get()});
}

ApplicationWindows::~ApplicationWindows() {
    // Members are destroyed in reverse declaration order, so general, declared first, would
    // otherwise be destroyed last.
    general.reset();
}

}  // namespace veltrona
