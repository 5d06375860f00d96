#pragma once

// What the inverter settings page tests share: the window on its own over a view that holds
// the stand-in's registers, and the user's steps on the page's controls.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <filesystem>

#include "devices/bus_devices.h"
#include "devices/inverter/inverter_blocks.h"
#include "devices/inverter/inverter_settings_widget.h"
#include "devices/inverter/inverter_view.h"
#include "devices/inverter/inverter_window.h"
#include "sim/inverter_sim.h"
#include "tests/gui/gui_test_support.h"
#include "ui/numeric_field.h"

namespace veltrona {

// Blocks the settings pages take values from: settings, its limits, link and hidden.
inline constexpr std::uint8_t kSettingsPagesBlocks =
    1u << kInverterBlockSettings | 1u << kInverterBlockSettingsMin |
    1u << kInverterBlockSettingsMax | 1u << kInverterBlockLink | 1u << kInverterBlockHidden;

// Whether a write of the block, or of any of the three settings blocks, waits to go.
inline bool Queued(const DeviceModel& model, std::uint16_t block) {
    const std::vector<std::uint8_t>& map = model.blocks[block].write_request_map;
    return std::any_of(map.begin(), map.end(), [](std::uint8_t bits) { return bits != 0; });
}
inline bool AnyQueued(const DeviceModel& model) {
    return Queued(model, kInverterBlockSettings) || Queued(model, kInverterBlockLink) ||
           Queued(model, kInverterBlockHidden);
}

inline void Click(QWidget& root, const char* name) {
    Find<QAbstractButton>(root, name)->click();
}
// Types `text` key by key into a cleared field, then Enter.
inline void Type(QWidget& root, const char* name, const QString& text) {
    QLineEdit* edit = Find<QLineEdit>(root, name);
    edit->clear();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}
inline void Arrow(QWidget& root, const char* name, bool up) {
    TUpDown* arrows = Find<TUpDown>(root, name);
    (up ? arrows->upButton() : arrows->downButton())->click();
}
inline QString Text(QWidget& root, const char* name) {
    return Find<QLineEdit>(root, name)->text();
}

// The window on its own, its view holding what a poll of the stand-in brings, so that the
// limits are the stand-in's.
class InverterPagesTest : public ::testing::Test {
  protected:
    InverterPagesTest() {
        devices_ = BuildBusDevices(BusDeviceSettings{});
        window_.Attach(InverterLink{&view_, [this] { ++cycleStarts_; }, Folder(), &inbox_});
        QObject::connect(&Page(), &InverterSettingsPage::settingsPagesRefreshed,
                         [this] { ++refreshes_; });
        const sim::InverterSim device;
        for (std::uint16_t block = 0; block < kInverterBlockCount; ++block) {
            const std::span<std::uint16_t> set = ReceivedSet(view_, block);
            for (std::size_t i = 0; i < set.size(); ++i)
                set[i] = device.Get(static_cast<std::uint16_t>(kInverterBlocks[block].base + i));
        }
        view_.read_blocks = kSettingsPagesBlocks;
        window_.show();
    }
    ~InverterPagesTest() override { DestroyDeviceList(devices_); }

    std::filesystem::path Folder() const { return folder_.path().toStdString(); }
    InverterSettingsPage& Page() { return window_.settingsPage(); }
    DeviceModel& Model() { return *devices_.At(kInverterIndex); }

    QTemporaryDir folder_;
    MessageRecorder recorder_{MessageAnswer::kYes};
    DeviceList devices_;
    LinkInbox inbox_{devices_};
    InverterView view_;
    TFormDcacBox window_;
    int cycleStarts_ = 0;
    int refreshes_ = 0;
};

}  // namespace veltrona
