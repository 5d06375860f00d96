#pragma once

#include <filesystem>
#include <memory>

namespace veltrona {

class TFormGeneral;
class TFormMonitorPort;
class TFormChrgSun;
class TFormChrgNet;
class TFormDcacBox;
class TFormPassword;
class TFormAbout;
class TFormStat;
class TFormEnableStat;
class TFormSettings;
class TFormProcess;
class TFormBootLoader;
class TFormSku;

// The windows the main window shows and feeds; all live as long as it does.
struct MainWindowPeers {
    TFormMonitorPort* monitor = nullptr;
    TFormChrgSun* chrgSun = nullptr;
    TFormDcacBox* dcacBox = nullptr;
    TFormPassword* password = nullptr;
    TFormAbout* about = nullptr;
    TFormStat* stat = nullptr;
    TFormSettings* settings = nullptr;
    TFormChrgNet* chrgNet = nullptr;
    TFormProcess* process = nullptr;
    TFormBootLoader* bootLoader = nullptr;
    TFormSku* sku = nullptr;
};

// Every window of the program, created once in start-up order, the main window first.
struct ApplicationWindows {
    explicit ApplicationWindows(const std::filesystem::path& folder);
    ~ApplicationWindows();
    ApplicationWindows(const ApplicationWindows&) = delete;
    ApplicationWindows& operator=(const ApplicationWindows&) = delete;

    // The main window goes first when the windows are destroyed, so that its link never
    // reports to a window that is already gone.
    std::unique_ptr<TFormGeneral> general;
    std::unique_ptr<TFormMonitorPort> monitor;
    std::unique_ptr<TFormChrgSun> chrgSun;
    std::unique_ptr<TFormDcacBox> dcacBox;
    std::unique_ptr<TFormPassword> password;
    std::unique_ptr<TFormAbout> about;
    std::unique_ptr<TFormStat> stat;
    std::unique_ptr<TFormEnableStat> enableStat;
    std::unique_ptr<TFormSettings> settings;
    std::unique_ptr<TFormChrgNet> chrgNet;
    std::unique_ptr<TFormProcess> process;
    std::unique_ptr<TFormBootLoader> bootLoader;
    std::unique_ptr<TFormSku> sku;
};

}  // namespace veltrona
