/*
 * A dialog that searches a serial bus for devices over chosen speeds and an address range, listing
 * each find with a button that hands it to the take callback. Start checks the inputs, builds a
 * ScanPlan and runs ScanBus on a worker thread with its own serial line. The thread posts finds,
 * progress and the final result back to the dialog's thread, each tagged with a run number. Stop
 * and every close cancel and join the thread and bump the run number, so posts from an ended scan
 * are ignored. Load must come before Start because it sets the port path, whether the line is busy
 * and the base line settings.
 */
#include "shell/form_scan.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStringList>
#include <QTableWidget>
#include <QVBoxLayout>
#include <memory>

#include "devices/device_descriptions.h"
#include "link/serial_line.h"
#include "ui/link_texts.h"
#include "ui/message_box.h"

namespace veltrona {
namespace {

constexpr int kDefaultTimeWaitMs = 100;
// Column order of the finds table; kColumns is the count passed to the table.
enum Column : int { kBaudColumn, kAddressColumn, kKindColumn, kTakeColumn, kColumns };

QSpinBox* Spin(const char* name, int low, int high, int value, QWidget* parent) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(low, high);
    box->setValue(value);
    return box;
}

// The item is enabled but neither selectable nor editable, since ItemIsEnabled is the only flag
// set.
QTableWidgetItem* Cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled);
    return item;
}

// Built from the view's explicit size, so the name need not end in a null character.
QString KindName(std::size_t index) {
    const std::string_view name = DeviceKindName(index);
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

}  // namespace

TFormScan::TFormScan(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormScan"));
    setWindowTitle(QStringLiteral("Поиск устройств"));
    resize(460, 420);

    auto* speeds = new QGroupBox(QStringLiteral("Скорости"), this);
    auto* speedGrid = new QGridLayout(speeds);
    // Every speed starts checked. The boxes fill three rows column by column, so index 4 sits in
    // row 1, column 1.
    for (std::size_t i = 0; i < kBauds.size(); ++i) {
        auto* box = new QCheckBox(QString::number(kBauds[i]), speeds);
        box->setObjectName(QStringLiteral("chkScanBaud%1").arg(kBauds[i]));
        box->setChecked(true);
        bauds_[i] = box;
        speedGrid->addWidget(box, static_cast<int>(i % 3), static_cast<int>(i / 3));
    }

    // Both ends default to the full range 1..247; Start rejects a first address above the last.
    first_ = Spin("sbScanFirstAddress", 1, 247, 1, this);
    last_ = Spin("sbScanLastAddress", 1, 247, 247, this);
    timeWait_ = Spin("sbScanTimeWait", 10, 5000, kDefaultTimeWaitMs, this);
    timeWait_->setSuffix(QStringLiteral(" мс"));
    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("Адреса"), this), 0, 0);
    fields->addWidget(first_, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("—"), this), 0, 2);
    fields->addWidget(last_, 0, 3);
    fields->addWidget(new QLabel(QStringLiteral("Время ожидания ответа"), this), 1, 0);
    fields->addWidget(timeWait_, 1, 1);
    fields->setColumnStretch(4, 1);

    start_ = new QPushButton(QStringLiteral("Начать"), this);
    start_->setObjectName(QStringLiteral("btnScanStart"));
    stop_ = new QPushButton(QStringLiteral("Остановить"), this);
    stop_->setObjectName(QStringLiteral("btnScanStop"));
    stop_->setEnabled(false);
    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    close->setObjectName(QStringLiteral("btnScanClose"));
    connect(start_, &QPushButton::clicked, this, &TFormScan::Start);
    // The thread ends after the address under way and reports then.
    connect(stop_, &QPushButton::clicked, this, [this] { cancel_.store(true); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("pbScan"));
    progress_->setValue(0);
    state_ = new QLabel(this);
    state_->setObjectName(QStringLiteral("labScanState"));

    finds_ = new QTableWidget(0, kColumns, this);
    finds_->setObjectName(QStringLiteral("tblScanFinds"));
    finds_->setHorizontalHeaderLabels({QStringLiteral("Скорость"), QStringLiteral("Адрес"),
                                       QStringLiteral("Устройство"), QString()});
    finds_->verticalHeader()->hide();
    finds_->horizontalHeader()->setStretchLastSection(true);
    finds_->setSelectionMode(QAbstractItemView::NoSelection);
    taken_ = new QLabel(this);
    taken_->setObjectName(QStringLiteral("labScanTaken"));
    taken_->setWordWrap(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(start_);
    buttons->addWidget(stop_);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* page = new QVBoxLayout(this);
    page->addWidget(speeds);
    page->addLayout(fields);
    page->addLayout(buttons);
    page->addWidget(progress_);
    page->addWidget(state_);
    page->addWidget(finds_, 1);
    page->addWidget(taken_);
}

// The worker thread captures this, so it must be stopped and joined before the members are
// destroyed.
TFormScan::~TFormScan() {
    Stop();
}

// Stores the inputs for the next Start and clears everything from an earlier scan, including the
// record of finds taken into the settings.
void TFormScan::Load(const std::string& path, bool line_busy, const PortSettings& line) {
    path_ = path;
    lineBusy_ = line_busy;
    line_ = line;
    // Finds on another line would mislead.
    finds_->setRowCount(0);
    progress_->reset();
    state_->clear();
    taken_->clear();
    takenAddresses_ = {};
}

// Every way the dialog closes passes through done, so a running scan is stopped and joined first.
void TFormScan::done(int result) {
    Stop();
    QDialog::done(result);
}

void TFormScan::Start() {
    if (scanning()) return;
    if (lineBusy_) {
        Tell(QStringLiteral("Поиск устройств невозможен при открытом порте. Закройте порт."));
        return;
    }
    if (path_.empty()) {
        Tell(QStringLiteral("Выберете порт в главном окне"));
        return;
    }
    ScanPlan plan;
    plan.probes = ScanProbes();
    plan.bauds.clear();
    for (std::size_t i = 0; i < kBauds.size(); ++i) {
        if (bauds_[i]->isChecked()) plan.bauds.push_back(kBauds[i]);
    }
    if (plan.bauds.empty()) {
        Tell(QStringLiteral("Не выбрана ни одна скорость"));
        return;
    }
    if (first_->value() > last_->value()) {
        Tell(QStringLiteral("Первый адрес больше последнего"));
        return;
    }
    plan.first_address = static_cast<std::uint8_t>(first_->value());
    plan.last_address = static_cast<std::uint8_t>(last_->value());
    plan.line = line_;
    // The line starts at the first chosen speed in kBauds order. TimeWait gets the spin value
    // times 1000, so the default 100 gives 100000.
    plan.line.Baudrate = plan.bauds.front();
    plan.line.TimeWait = timeWait_->value() * 1000;

    finds_->setRowCount(0);
    // A range of 0..1 at value 0 shows an empty bar until the first progress report sets the real
    // total.
    progress_->setRange(0, 1);
    progress_->setValue(0);
    state_->clear();
    start_->setEnabled(false);
    stop_->setEnabled(true);
    cancel_.store(false);
    // Each scan gets a new run number. The thread tags every post with it, so Found, Progressed
    // and Finished can tell a current post from a stale one.
    const unsigned run = ++run_;
    // The plan and path are copied into the thread, so editing the dialog during a scan does not
    // change it. Each callback is queued with Qt::QueuedConnection so it runs on the dialog's
    // thread, where widgets may be touched. Finished is the thread's last post.
    thread_ = std::thread([this, run, plan, path = path_] {
        const std::unique_ptr<SerialLine> line = MakeSystemSerialLine();
        const ScanResult result = ScanBus(
            *line, path, plan,
            [this, run](const ScanFind& find) {
                QMetaObject::invokeMethod(
                    this, [this, run, find] { Found(run, find); }, Qt::QueuedConnection);
            },
            [this, run](const ScanProgress& step) {
                QMetaObject::invokeMethod(
                    this, [this, run, step] { Progressed(run, step); }, Qt::QueuedConnection);
            },
            cancel_);
        QMetaObject::invokeMethod(
            this, [this, run, result] { Finished(run, result); }, Qt::QueuedConnection);
    });
}

// Blocks until ScanBus sees the cancel flag and returns. Bumping run_ afterwards makes Finished
// ignore the result already queued. That also keeps Finished from joining a thread that is no
// longer joinable, which would throw std::system_error.
void TFormScan::Stop() {
    if (!thread_.joinable()) return;
    cancel_.store(true);
    thread_.join();
    // What the ended scan posted meanwhile is dropped.
    ++run_;
    start_->setEnabled(true);
    stop_->setEnabled(false);
}

// Posts from an older run are dropped. The kind cell stays blank when DeviceOfKey knows no device
// for the find's key.
void TFormScan::Found(unsigned run, const ScanFind& find) {
    if (run != run_) return;
    const int row = finds_->rowCount();
    finds_->insertRow(row);
    finds_->setItem(row, kBaudColumn, Cell(QString::number(find.baud)));
    finds_->setItem(row, kAddressColumn, Cell(QString::number(find.address)));
    const std::optional<std::size_t> kind = DeviceOfKey(find.key);
    finds_->setItem(row, kKindColumn, Cell(kind ? KindName(*kind) : QString()));
    auto* take = new QPushButton(QStringLiteral("В настройки"), finds_);
    take->setObjectName(QStringLiteral("btnScanTake%1").arg(row));
    // Without its kind there is no device whose settings it would go into.
    take->setEnabled(kind.has_value());
    connect(take, &QPushButton::clicked, this, [this, find] { TakeFind(find); });
    finds_->setCellWidget(row, kTakeColumn, take);
}

// Does nothing without a take callback or a known kind. A later find of the same kind replaces the
// earlier address. The summary lists each kind taken so far, in device-list order, with its
// address.
void TFormScan::TakeFind(const ScanFind& find) {
    const std::optional<std::size_t> kind = DeviceOfKey(find.key);
    if (!take_ || !kind) return;
    take_(find);
    takenAddresses_[*kind] = find.address;
    QStringList devices;
    for (std::size_t i = 0; i < kDeviceKindCount; ++i) {
        if (takenAddresses_[i]) {
            devices << QStringLiteral("%1 — адрес %2").arg(KindName(i)).arg(*takenAddresses_[i]);
        }
    }
    // The settings hold one speed: the last find's.
    taken_->setText(QStringLiteral("В настройки взято: скорость %1 бод; %2")
                        .arg(find.baud)
                        .arg(devices.join(QStringLiteral(", "))));
}

// The bar's range is reset from each report, so step.total may change between reports; the label
// names the speed and address under way.
void TFormScan::Progressed(unsigned run, const ScanProgress& step) {
    if (run != run_) return;
    progress_->setRange(0, static_cast<int>(step.total));
    progress_->setValue(static_cast<int>(step.done));
    state_->setText(QStringLiteral("%1 бод, адрес %2").arg(step.baud).arg(step.address));
}

// Finished is the thread's last post, so the join returns at once. A failed fault is shown through
// LinkFaultText; otherwise the label shows the count of finds and whether the scan was cancelled.
void TFormScan::Finished(unsigned run, const ScanResult& result) {
    if (run != run_) return;
    thread_.join();
    start_->setEnabled(true);
    stop_->setEnabled(false);
    if (result.fault.failed()) {
        state_->setText(QStringLiteral("Порт не открыт: %1")
                            .arg(QString::fromStdString(LinkFaultText(result.fault))));
        return;
    }
    state_->setText(QStringLiteral("%1: найдено устройств %2")
                        .arg(result.cancelled ? QStringLiteral("Поиск остановлен")
                                              : QStringLiteral("Поиск завершён"))
                        .arg(result.finds.size()));
}

void TFormScan::Tell(const QString& text) {
    ShowMessage(text, QStringLiteral("Предупреждение"), MessageButtons::kOk, this);
}

}  // namespace veltrona
