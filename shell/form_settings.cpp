/*
 * Builds the port and device settings dialog, loads it from the caller's values and hands edits
 * back only through a confirmed Apply or ApplySave. Seven drop-down lists each start with a
 * "nothing chosen" entry, so an entry's table index is its list index minus one, and Load and
 * TakeEntries convert between the two in opposite directions. Change flags set by signal handlers
 * let Confirm close as Cancel when nothing was touched. Finds from the embedded scan dialog arrive
 * through TakeFind and are entered as if the user had set them. With the port open, the port
 * fields are locked and left out of the result.
 */
#include "shell/form_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <utility>

#include "link/bus_scan.h"
#include "link/catalogue.h"
#include "shell/form_scan.h"
#include "ui/message_box.h"

namespace veltrona {
namespace {

// Indexes both kLists and lists_, so the enumerator order must match the rows of kLists.
enum List : std::size_t { kPort, kBaud, kDataBits, kParity, kStopBits, kTimeRest, kTimeWait };

struct ListDef {
    const char* name;
    const char* label;
    const char* first;  // the entry that means nothing is chosen
    const char* missing;
};

constexpr std::array<ListDef, 7> kLists{{
    {"cbNamePort", "Номер порта", "Выберете порт", "Порт не выбран"},
    {"cbBaudratePort", "Скорость", "Скорость порта", "Скорость порта не выбрана"},
    {"cbDataBitsPort", "Число бит данных", "Число бит данных", "Число бит данных порта не выбрано"},
    {"cbParityPort", "Чётность", "Чётность", "Чётность данных порта не выбрана"},
    {"cbStopBitsPort", "Число стоп-бит", "Число стоп-бит", "Число стоп-бит порта не выбрано"},
    {"cbTimeRestPort", "Время \"тишины\"", "Время \"тишины\"", "Время \"тишины\" не выбрано"},
    {"cbTimeWaitPort", "Время ожидания ответа", "Время ожидания",
     "Время ожидания ответа не выбрано"},
}};

// Entry n of the port list reads "COMn", so a port number equals its list index and no table is
// needed.
constexpr int kPortCount = 255;
constexpr std::array<std::int32_t, 11> kBaudrates{300,   600,   1200,  2400,   4800,  9600,
                                                  19200, 38400, 57600, 115200, 230400};
// kBaudrates[5] is 9600; the leading "nothing chosen" entry shifts it to entry 6.
constexpr int kFallbackBaudEntry = 6;  // "9600"
constexpr std::array<std::int32_t, 4> kDataBitsValues{5, 6, 7, 8};
constexpr std::array<const char*, 3> kParityTexts{"NONE", "ODD", "EVEN"};
constexpr std::array<const char*, 3> kStopBitsTexts{"1b", "1b5", "2b"};
// Times in microseconds, listed in milliseconds; the last (rest) or first (wait) entry is
// where any unlisted value lands.
constexpr std::array<std::int32_t, 5> kTimeRests{10000, 20000, 30000, 40000, 50000};
constexpr std::array<std::int32_t, 6> kTimeWaits{50000, 100000, 200000, 400000, 800000, 1600000};

constexpr int kAddressMin = 1;
constexpr int kAddressMax = 247;

struct DeviceGroupNames {
    const char* group;
    const char* enable;
    const char* address;
    const char* arrows;
};

constexpr std::array<DeviceGroupNames, kDeviceKindCount> kDeviceGroups{{
    {"gbChrgNetService", "chbTarvolen", "eTarvolenRs485Addr", "udTarvolenRs485Addr"},
    {"gbDcacBoxService", "chbDcacBox", "eDcacBoxRs485Addr", "udDcacBoxRs485Addr"},
    {"gbBmsService", "chbBms", "eBmsRs485Addr", "udBmsRs485Addr"},
}};

// Returns the 1-based list entry for a value, matching the leading "nothing chosen" entry; for
// example, 9600 in kBaudrates sits at index 5 and yields 6. A value absent from the table gives
// nullopt so each caller picks its own fallback.
template <std::size_t N>
std::optional<int> EntryOf(const std::array<std::int32_t, N>& table, std::int32_t value) {
    const auto it = std::find(table.begin(), table.end(), value);
    if (it == table.end()) return std::nullopt;
    return static_cast<int>(it - table.begin()) + 1;
}

// An entry's index counts the leading "nothing chosen" entry.
std::size_t TableIndex(const QComboBox* list) {
    // Callers must first ensure an entry other than "nothing chosen" is selected, since index 0
    // would wrap to a huge size_t.
    return static_cast<std::size_t>(list->currentIndex() - 1);
}

QToolButton* ArrowButton(const char* name, Qt::ArrowType arrow, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setArrowType(arrow);
    button->setAutoRepeat(true);
    button->setFixedSize(17, 11);
    return button;
}

}  // namespace

TFormSettings::TFormSettings(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Настройки"));
    setFixedSize(562, 388);

    auto* portGroup = new QGroupBox(QStringLiteral("Настройки порта"), this);
    portGroup->setObjectName(QStringLiteral("gbSettingsPort"));
    auto* portGrid = new QGridLayout(portGroup);
    for (std::size_t i = 0; i < kLists.size(); ++i) {
        auto* list = new QComboBox(portGroup);
        list->setObjectName(QString::fromLatin1(kLists[i].name));
        list->addItem(QString::fromUtf8(kLists[i].first));
        list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        list->setMinimumContentsLength(8);
        lists_[i] = list;
        const int row = static_cast<int>(i);
        portGrid->addWidget(new QLabel(QString::fromUtf8(kLists[i].label), portGroup), row, 0);
        portGrid->addWidget(list, row, 1);
        // Any selection change, including one made by TakeFind, marks the port as edited; Load
        // silences these signals while it fills the lists.
        connect(list, &QComboBox::currentIndexChanged, this, [this] { portChanged_ = true; });
    }
    // Fills the lists from the tables in order, so each table's element i lands at entry i + 1.
    for (int n = 1; n <= kPortCount; ++n)
        lists_[kPort]->addItem(QStringLiteral("COM%1").arg(n));
    for (std::int32_t rate : kBaudrates)
        lists_[kBaud]->addItem(QString::number(rate));
    for (std::int32_t bits : kDataBitsValues)
        lists_[kDataBits]->addItem(QString::number(bits));
    for (const char* text : kParityTexts)
        lists_[kParity]->addItem(QString::fromLatin1(text));
    for (const char* text : kStopBitsTexts)
        lists_[kStopBits]->addItem(QString::fromLatin1(text));
    // Times are stored in microseconds but shown in milliseconds, for example 10000 becomes "10".
    for (std::int32_t us : kTimeRests)
        lists_[kTimeRest]->addItem(QString::number(us / 1000));
    for (std::int32_t us : kTimeWaits)
        lists_[kTimeWait]->addItem(QString::number(us / 1000));
    frameEnd_ = new QCheckBox(QStringLiteral("Конец кадра по длине"), portGroup);
    frameEnd_->setObjectName(QStringLiteral("chbFrameEndByLength"));
    portGrid->addWidget(frameEnd_, static_cast<int>(kLists.size()), 0, 1, 2);
    connect(frameEnd_, &QCheckBox::toggled, this, [this] { portChanged_ = true; });
    echo_ = new QCheckBox(QStringLiteral("Эхо адаптера"), portGroup);
    echo_->setObjectName(QStringLiteral("chkAdapterEcho"));
    portGrid->addWidget(echo_, static_cast<int>(kLists.size()) + 1, 0, 1, 2);
    connect(echo_, &QCheckBox::toggled, this, [this] { portChanged_ = true; });

    auto* deviceGroup = new QGroupBox(QStringLiteral("Устройства"), this);
    deviceGroup->setObjectName(QStringLiteral("cbDeviceService"));
    auto* deviceColumn = new QVBoxLayout(deviceGroup);
    for (std::size_t i = 0; i < kDevices; ++i) {
        const DeviceGroupNames& group_names = kDeviceGroups[i];
        const std::string_view name = DeviceKindName(i);
        auto* group =
            new QGroupBox(QString::fromUtf8(name.data(), qsizetype(name.size())), deviceGroup);
        group->setObjectName(QString::fromLatin1(group_names.group));
        DeviceControls& device = devices_[i];
        device.enable = new QCheckBox(QStringLiteral("Разрешение"), group);
        device.enable->setObjectName(QString::fromLatin1(group_names.enable));
        device.address = new QLineEdit(group);
        device.address->setObjectName(QString::fromLatin1(group_names.address));
        device.address->setReadOnly(true);
        device.address->setFixedWidth(40);

        auto* arrows = new QWidget(group);
        arrows->setObjectName(QString::fromLatin1(group_names.arrows));
        auto* arrowColumn = new QVBoxLayout(arrows);
        arrowColumn->setContentsMargins(0, 0, 0, 0);
        arrowColumn->setSpacing(0);
        QToolButton* up = ArrowButton("up", Qt::UpArrow, arrows);
        QToolButton* down = ArrowButton("down", Qt::DownArrow, arrows);
        arrowColumn->addWidget(up);
        arrowColumn->addWidget(down);

        auto* addressRow = new QHBoxLayout;
        addressRow->addWidget(new QLabel(QStringLiteral("Адрес"), group));
        addressRow->addWidget(device.address);
        addressRow->addWidget(arrows);
        addressRow->addStretch();
        auto* column = new QVBoxLayout(group);
        column->addWidget(device.enable);
        column->addLayout(addressRow);
        deviceColumn->addWidget(group);
        device.group = group;

        // Reacts to clicked rather than toggled, so Load's setChecked does not count while user
        // clicks and TakeFind's click() do; two clicks cancel out in toggled_.
        connect(device.enable, &QCheckBox::clicked, this, [this, i] {
            toggled_[i] = !toggled_[i];
            devicesChanged_ = true;
        });
        connect(up, &QToolButton::clicked, this, [this, i] { StepAddress(i, 1); });
        connect(down, &QToolButton::clicked, this, [this, i] { StepAddress(i, -1); });
    }
    deviceColumn->addStretch();

    scan_ = new TFormScan(this);
    scan_->SetTake([this](const ScanFind& find) { TakeFind(find); });
    auto* scan = new QPushButton(QStringLiteral("Поиск устройств…"), this);
    scan->setObjectName(QStringLiteral("btnScanDevices"));
    // The scan gets port_ as last loaded or confirmed, not unconfirmed edits still sitting in the
    // lists.
    connect(scan, &QPushButton::clicked, this, [this] {
        scan_->Load(scanPath_, scanBusy_, port_);
        scan_->exec();
    });

    auto* apply = new QPushButton(QStringLiteral("Применить"), this);
    apply->setObjectName(QStringLiteral("btnApply"));
    auto* save = new QPushButton(QStringLiteral("Применить и сохранить"), this);
    save->setObjectName(QStringLiteral("btnSave"));
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(apply, &QPushButton::clicked, this, [this] { Confirm(Apply); });
    connect(save, &QPushButton::clicked, this, [this] { Confirm(ApplySave); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(Cancel); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(scan);
    buttons->addStretch();
    buttons->addWidget(apply);
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    auto* top = new QHBoxLayout;
    top->addWidget(portGroup);
    top->addWidget(deviceGroup, 1);
    auto* page = new QVBoxLayout(this);
    page->addLayout(top, 1);
    page->addLayout(buttons);
}

// Must run before each exec: it resets every change flag and toggled_, so results never carry over
// from an earlier showing.
void TFormSettings::Load(const PortSettings& port, bool frame_end_by_length, bool adapter_echo,
                         const std::array<std::uint8_t, kDeviceKindCount>& addresses,
                         const std::array<bool, kDeviceKindCount>& enabled, bool port_open) {
    for (std::size_t i = 0; i < kDevices; ++i)
        devices_[i].group->setHidden(!Shown(i));
    portOpen_ = port_open;
    port_ = port;
    frameEndByLength_ = frame_end_by_length;
    adapterEcho_ = adapter_echo;
    addresses_ = addresses;
    toggled_ = {};
    devicesChanged_ = false;

    // A value no entry stands for selects the "nothing chosen" entry, so that an apply asks
    // for a choice instead of keeping a stale selection from an earlier showing.
    std::array<int, 7> entries{};
    // Outside 1..255 the port falls back to entry 0; parity and stop bits are stored 0..2 and
    // shift up by one the same way.
    entries[kPort] = port.Port >= 1 && port.Port <= kPortCount ? port.Port : 0;
    // Unlike the others, an unknown baud rate selects 9600, rest time selects its last entry
    // (50000 us) and wait time its first (50000 us), rather than "nothing chosen".
    entries[kBaud] = EntryOf(kBaudrates, port.Baudrate).value_or(kFallbackBaudEntry);
    entries[kDataBits] = EntryOf(kDataBitsValues, port.DataBits).value_or(0);
    entries[kParity] = port.Parity >= 0 && port.Parity <= 2 ? port.Parity + 1 : 0;
    entries[kStopBits] = port.StopBits >= 0 && port.StopBits <= 2 ? port.StopBits + 1 : 0;
    entries[kTimeRest] = EntryOf(kTimeRests, port.TimeRest).value_or(int(kTimeRests.size()));
    entries[kTimeWait] = EntryOf(kTimeWaits, port.TimeWait).value_or(1);
    for (std::size_t i = 0; i < lists_.size(); ++i) {
        // The blocker keeps currentIndexChanged from setting portChanged_ while values are loaded;
        // portChanged_ is still cleared after both loops.
        const QSignalBlocker quiet(lists_[i]);
        lists_[i]->setCurrentIndex(entries[i]);
        lists_[i]->setEnabled(!port_open);
    }
    const std::array<std::pair<QCheckBox*, bool>, 2> boxes{
        {{frameEnd_, frame_end_by_length}, {echo_, adapter_echo}}};
    for (const auto& [box, on] : boxes) {
        const QSignalBlocker quiet(box);
        box->setChecked(on);
        box->setEnabled(!port_open);
    }
    portChanged_ = false;

    for (std::size_t i = 0; i < kDevices; ++i) {
        DeviceControls& device = devices_[i];
        device.enable->setChecked(enabled[i]);
        device.address->setText(QString::number(addresses[i]));
        // The arrows start from the address clamped to 1..247, so a loaded 0 shows as "0" while a
        // first up step yields 2.
        device.position = std::clamp(int(addresses[i]), kAddressMin, kAddressMax);
    }
}

void TFormSettings::SetScanLine(const std::string& path, bool busy) {
    scanPath_ = path;
    scanBusy_ = busy;
}

// Finds whose key maps to no device kind are ignored. An unchecked enable box is clicked so
// toggled_ and devicesChanged_ update as for a user click.
void TFormSettings::TakeFind(const ScanFind& find) {
    const std::optional<std::size_t> found = DeviceOfKey(find.key);
    if (!found) return;
    const std::size_t device = *found;
    DeviceControls& controls = devices_[device];
    if (!controls.enable->isChecked()) controls.enable->click();
    controls.position = find.address;
    addresses_[device] = find.address;
    controls.address->setText(QString::number(find.address));
    devicesChanged_ = true;
    // The speed is entered only if it is one of the listed rates and the port lists are unlocked;
    // the index change then sets portChanged_ through the list's signal.
    if (const auto entry = EntryOf(kBaudrates, find.baud); entry && lists_[kBaud]->isEnabled()) {
        lists_[kBaud]->setCurrentIndex(*entry);
    }
}

bool TFormSettings::Shown(std::size_t device) const {
    return extended_ || !DeviceDescriptions()[device].extended_only;
}

void TFormSettings::StepAddress(std::size_t device, int step) {
    DeviceControls& controls = devices_[device];
    // Clamps at the range ends, so 247 plus one stays 247 while the auto-repeating arrow is held.
    controls.position = std::clamp(controls.position + step, kAddressMin, kAddressMax);
    addresses_[device] = static_cast<std::uint8_t>(controls.position);
    controls.address->setText(QString::number(controls.position));
    devicesChanged_ = true;
}

void TFormSettings::Confirm(Result result) {
    // With no edits the dialog closes as Cancel even after Apply, so the caller reads nothing
    // back.
    if (!portChanged_ && !devicesChanged_) {
        done(Cancel);
        return;
    }
    // With the port open the port fields cannot be edited, so they are neither demanded nor
    // taken: the port settings stay exactly as they were handed in.
    if (!portOpen_) {
        // Stops at the first list still on "nothing chosen" and leaves the dialog open; this also
        // guarantees TableIndex never sees index 0 in TakeEntries.
        for (std::size_t i = 0; i < lists_.size(); ++i) {
            if (lists_[i]->currentIndex() <= 0) {
                ShowMessage(QString::fromUtf8(kLists[i].missing), QStringLiteral("Предупреждение"),
                            MessageButtons::kOk, this);
                return;
            }
        }
        TakeEntries();
    }
    // Runs after TakeEntries, so port fields may already be taken even when the user goes back to
    // change an address.
    if (!AddressesAccepted()) return;
    done(result);
}

bool TFormSettings::AddressesAccepted() {
    // Two devices at one address garble each other's replies; yet the user may mean it for a
    // while (one of them unplugged), so the dialog asks instead of refusing.
    // A hidden group's address is not the user's to mend.
    for (std::size_t first = 0; first < kDevices; ++first) {
        // Each unordered pair is checked once; only the first clashing pair is reported per
        // Confirm.
        for (std::size_t second = first + 1; second < kDevices; ++second) {
            if (!Shown(first) || !Shown(second) || !devices_[first].enable->isChecked() ||
                !devices_[second].enable->isChecked() || addresses_[first] != addresses_[second]) {
                continue;
            }
            const std::string_view one = DeviceKindName(first);
            const std::string_view other = DeviceKindName(second);
            const MessageAnswer answer = ShowMessage(
                QStringLiteral("Устройства %1 и %2 имеют одинаковый адрес %3.\r\nИзменить адрес?")
                    .arg(QString::fromUtf8(one.data(), qsizetype(one.size())),
                         QString::fromUtf8(other.data(), qsizetype(other.size())))
                    .arg(addresses_[first]),
                QStringLiteral("Предупреждение"), MessageButtons::kYesNo, this);
            // "No" keeps the shared address and lets the dialog close; "Yes" returns false so the
            // user stays to change it.
            return answer == MessageAnswer::kNo;
        }
    }
    return true;
}

void TFormSettings::TakeEntries() {
    // Port number equals list index, since entry n is "COMn".
    port_.Port = lists_[kPort]->currentIndex();
    port_.Baudrate = kBaudrates[TableIndex(lists_[kBaud])];
    port_.DataBits = kDataBitsValues[TableIndex(lists_[kDataBits])];
    // Parity and stop bits are stored as their 0-based table positions, undoing Load's plus one.
    port_.Parity = static_cast<std::int32_t>(TableIndex(lists_[kParity]));
    port_.StopBits = static_cast<std::int32_t>(TableIndex(lists_[kStopBits]));
    port_.TimeRest = kTimeRests[TableIndex(lists_[kTimeRest])];
    port_.TimeWait = kTimeWaits[TableIndex(lists_[kTimeWait])];
    frameEndByLength_ = frameEnd_->isChecked();
    adapterEcho_ = echo_->isChecked();
}

}  // namespace veltrona
