/*
 * Builds the firmware update window: a Flash group holding the chosen image's name with either its
 * hex listing or the transfer log, a loader group with the device list and one button per boot
 * step, and a progress gauge under both. User actions go out through links_.inbox as SelectBoot,
 * Boot and LoadImage calls. Results come back through TakeReport, which stores the session and
 * suspension state and lets ApplyState re-derive every button's enabled state and the gauge from
 * them. A chosen file is only remembered and shown once a kImage report says the device took it.
 * The device list is rebuilt on show and on activation, so its R and C marks follow the links'
 * polled and answers callbacks.
 */
#include "boot/boot_loader_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "devices/device_descriptions.h"
#include "files/firmware_file.h"
#include "link/catalogue.h"
#include "ui/file_dialog.h"
#include "ui/link_texts.h"
#include "ui/message_box.h"

namespace veltrona {
namespace {

constexpr int kLoaderGroupWidth = 217;
// FillDeviceList adds exactly this many entries, and their combo index is the entry number that
// Load hands on to LoadFirmwareFile and LoadImage.
constexpr int kDeviceEntries = 2;  // charger and inverter; the BMS has no loader

const QString kWarning = QStringLiteral("Предупреждение");
const QString kFilter = QStringLiteral("BIN Files (*.bin *.BIN);;HEX Files (*.hex *.HEX)");
const QColor kGreen(0, 160, 0);
const QColor kRed(255, 0, 0);

QPushButton* MakeButton(const char* name, const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

// Read-only, unwrapped, fixed-width text with both scroll bars always present, so the hex
// listing's columns stay under the caption line that shares this font.
QPlainTextEdit* MakeText(const char* name, QWidget* parent) {
    auto* text = new QPlainTextEdit(parent);
    text->setObjectName(QString::fromLatin1(name));
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    return text;
}

}  // namespace

// ShowListing(false) starts on the transfer log. ApplyState sets the buttons and gauge from the
// initial session before any Attach supplies links.
TFormBootLoader::TFormBootLoader()
    : TExtendedWindow("FormBootLoader", QStringLiteral("Обновление ПО"), {700, 450}, {700, 300}) {
    setMaximumWidth(700);
    auto* top = new QHBoxLayout;
    top->addWidget(BuildFlashGroup(), 1);
    top->addWidget(BuildLoaderGroup());
    ggBootLoader_ = new QProgressBar(this);
    ggBootLoader_->setObjectName(QStringLiteral("ggBootLoader"));
    ggBootLoader_->setTextVisible(false);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(8, 8, 8, 10);
    page->addLayout(top, 1);
    page->addWidget(ggBootLoader_);
    ShowListing(false);
    ApplyState();
}

QWidget* TFormBootLoader::BuildLoaderGroup() {
    auto* group = new QGroupBox(QStringLiteral("Загрузчик"), this);
    group->setObjectName(QStringLiteral("gbBootLoader"));
    group->setFixedWidth(kLoaderGroupWidth);
    auto* column = new QVBoxLayout(group);
    column->addWidget(new QLabel(QStringLiteral("Список устройств"), group));
    cbDeviceList_ = new QComboBox(group);
    cbDeviceList_->setObjectName(QStringLiteral("cbDeviceList"));
    column->addWidget(cbDeviceList_);
    connect(cbDeviceList_, &QComboBox::activated, this, &TFormBootLoader::Select);

    // Each row ties a button's object name and caption to the boot step it sends and to the member
    // that must hold it, because ApplyState enables each button through those members.
    struct StepButton {
        const char* name;
        const char* text;
        BootStep step;
        QPushButton* TFormBootLoader::*member;
    };
    const StepButton buttons[] = {
        {"btnDeviceOpen", "Открыть устройство", BootStep::kOpen, &TFormBootLoader::btnDeviceOpen_},
        {"btnDeviceClose", "Закрыть устройство", BootStep::kClose,
         &TFormBootLoader::btnDeviceClose_},
        {"btnCpuInfo", "О процессоре", BootStep::kInfo, &TFormBootLoader::btnCpuInfo_},
        {"btnEraseFlash", "Стереть Flash", BootStep::kErase, &TFormBootLoader::btnEraseFlash_},
        {"btnProgramFlash", "Программировать", BootStep::kProgram,
         &TFormBootLoader::btnProgramFlash_},
        {"btnAutoProgramFlash", "Автопрограммирование", BootStep::kAutomatic,
         &TFormBootLoader::btnAutoProgramFlash_},
    };
    for (const StepButton& b : buttons) {
        QPushButton* button = MakeButton(b.name, QString::fromUtf8(b.text), group);
        // The pointer-to-member fills btnDeviceOpen_ and the others from the table, so adding a
        // row needs no extra assignment.
        this->*b.member = button;
        column->addWidget(button);
        // The step is copied into the lambda, because the table entry is gone once the constructor
        // returns.
        const BootStep step = b.step;
        connect(button, &QPushButton::clicked, this, [this, step] { Step(step); });
    }
    column->addStretch();
    return group;
}

QWidget* TFormBootLoader::BuildFlashGroup() {
    auto* group = new QGroupBox(QStringLiteral("Flash"), this);
    group->setObjectName(QStringLiteral("gbFlash"));
    eFileFlashName_ = new QLineEdit(group);
    eFileFlashName_->setObjectName(QStringLiteral("eFileFlashName"));
    eFileFlashName_->setReadOnly(true);
    btnFileFlashOpen_ = MakeButton("btnFileFlashOpen", QStringLiteral("Открыть"), group);
    btnFileFlashReOpen_ = MakeButton("btnFileFlashReOpen", QStringLiteral("!"), group);
    chbFileFlashVisible_ = new QCheckBox(group);
    chbFileFlashVisible_->setObjectName(QStringLiteral("chbFileFlashVisible"));
    // It stays hidden until EnterExtendedMode shows it, so the listing can be switched to only in
    // extended mode.
    chbFileFlashVisible_->hide();
    connect(btnFileFlashOpen_, &QPushButton::clicked, this, &TFormBootLoader::ChooseFirmware);
    connect(btnFileFlashReOpen_, &QPushButton::clicked, this, &TFormBootLoader::ReopenFirmware);
    connect(chbFileFlashVisible_, &QCheckBox::toggled, this, &TFormBootLoader::ShowListing);

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(eFileFlashName_, 1);
    fileRow->addWidget(btnFileFlashOpen_);
    fileRow->addWidget(btnFileFlashReOpen_);
    fileRow->addWidget(chbFileFlashVisible_);

    pnlListing_ = new QWidget(group);
    pnlListing_->setObjectName(QStringLiteral("pnlFileFlash"));
    auto* caption = new QLineEdit(
        QStringLiteral("  Адрес   00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F"), pnlListing_);
    caption->setObjectName(QStringLiteral("eFileFlashCaption"));
    caption->setReadOnly(true);
    reFileFlash_ = MakeText("reFileFlash", pnlListing_);
    caption->setFont(reFileFlash_->font());
    auto* listing = new QVBoxLayout(pnlListing_);
    listing->setContentsMargins(0, 0, 0, 0);
    listing->addWidget(caption);
    listing->addWidget(reFileFlash_, 1);
    reFileTransfer_ = MakeText("reFileTransfer", group);

    auto* column = new QVBoxLayout(group);
    column->addLayout(fileRow);
    column->addWidget(pnlListing_, 1);
    column->addWidget(reFileTransfer_, 1);
    return group;
}

// Attach replaces all links and then rebuilds the list, so the R and C marks use the new callbacks
// at once.
void TFormBootLoader::Attach(BootLoaderLinks links) {
    links_ = std::move(links);
    FillDeviceList();
    ApplyState();
}

void TFormBootLoader::EnterExtendedMode() {
    TExtendedWindow::EnterExtendedMode();
    chbFileFlashVisible_->show();
}

void TFormBootLoader::showEvent(QShowEvent* event) {
    FillDeviceList();
    TExtendedWindow::showEvent(event);
}

void TFormBootLoader::changeEvent(QEvent* event) {
    // It is rebuilt whenever the window becomes active, since whether a device is polled or
    // answers can change while the window sits in the background.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) FillDeviceList();
    TExtendedWindow::changeEvent(event);
}

void TFormBootLoader::FillDeviceList() {
    // The blocker stops clear, addItem and setCurrentIndex from emitting signals while the list is
    // rebuilt.
    const QSignalBlocker quiet(cbDeviceList_);
    cbDeviceList_->clear();
    for (int entry = 0; entry < kDeviceEntries; ++entry) {
        QString text = QString::fromUtf8(DeviceKindName(static_cast<std::size_t>(entry)).data()) +
                       QLatin1Char(' ');
        // Each callback may be empty, so it is tested before being called. R follows polled and C
        // follows answers for that entry.
        if (links_.polled && links_.polled(entry)) text += QLatin1Char('R');
        if (links_.answers && links_.answers(entry)) text += QLatin1Char('C');
        cbDeviceList_->addItem(text);
    }
    // The user's last choice is restored after clear. An index of -1 leaves the combo with no
    // current item.
    cbDeviceList_->setCurrentIndex(selected_);
}

void TFormBootLoader::Select(int index) {
    selected_ = index;
    // The flag tells the inbox whether any entry is chosen. An index of -1 sends false.
    if (links_.inbox != nullptr) links_.inbox->SelectBoot(LoaderDevice(), {index >= 0});
    ApplyState();
}

void TFormBootLoader::Step(BootStep step) {
    // Close also answers for an inverter left suspended under another selection.
    const bool acts =
        selected_ == static_cast<int>(LoaderDevice()) || (step == BootStep::kClose && suspended_);
    if (acts && links_.inbox != nullptr) links_.inbox->Boot(LoaderDevice(), step);
}

void TFormBootLoader::TakeReport(const BootReport& report) {
    session_ = report.session;
    suspended_ = report.suspended;
    for (const std::string& line : report.reply.log)
        reFileTransfer_->appendPlainText(QString::fromStdString(line));
    // One single-step scroll after the append, and only when lines were added.
    if (!report.reply.log.empty()) {
        reFileTransfer_->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    }
    // An empty text means the step was not refused, so no box is shown.
    const std::string_view refusal = BootMessageText(report.step.message);
    if (!refusal.empty()) {
        ShowMessage(QString::fromUtf8(refusal.data(), qsizetype(refusal.size())), kWarning,
                    MessageButtons::kOk, this);
    }
    // loading_ is cleared whether or not the image was taken. The file is remembered and listed
    // only when step.requested is set.
    if (report.event == BootEvent::kImage && loading_) {
        if (report.step.requested) ShowLoaded(*loading_);
        loading_.reset();
    }
    ApplyState();
    // Warn runs after ApplyState, so its queued box appears over buttons that already match the
    // report.
    Warn(BootMessageText(report.reply.message));
    // After a requested step, startCycle is called only when the port is open. Every callback is
    // checked for being set before use.
    if (report.event == BootEvent::kStep && report.step.requested && links_.portOpen &&
        links_.portOpen() && links_.startCycle) {
        links_.startCycle();
    }
}

// Shown once the worker's call has returned: the line does not wait for the user.
void TFormBootLoader::Warn(std::string_view message) {
    if (message.empty()) return;
    const QString text = QString::fromUtf8(message.data(), qsizetype(message.size()));
    QMetaObject::invokeMethod(
        this, [this, text] { ShowMessage(text, kWarning, MessageButtons::kOk, this); },
        Qt::QueuedConnection);
}

void TFormBootLoader::ChooseFirmware() {
    // Load turns selected_ into an entry number, so choosing a file with nothing selected is
    // refused here.
    if (selected_ < 0) {
        ShowMessage(QStringLiteral("устройство не выбрано"), kWarning, MessageButtons::kOk, this);
        return;
    }
    const std::optional<std::filesystem::path> file =
        ChooseFile(FileDialogKind::kOpen, links_.folder, kFilter, this);
    // The format comes from the chosen file, via FirmwareFormatOf. A cancelled dialog does
    // nothing.
    if (file) Load(*file, FirmwareFormatOf(*file));
}

void TFormBootLoader::ReopenFirmware() {
    // opened_ is set only in ShowLoaded, so reopening needs a file the device has already taken.
    if (!opened_) {
        ShowMessage(QStringLiteral("Файл не был открыт"), kWarning, MessageButtons::kOk, this);
        return;
    }
    Load(remembered_, format_);
}

void TFormBootLoader::Load(const std::filesystem::path& file, std::uint16_t format) {
    const auto entry = static_cast<std::size_t>(selected_);
    std::optional<FirmwareImage> image;
    // The callback moves the read image out of LoadFirmwareFile and returns true.
    const auto keep = [&image](FirmwareImage read) {
        image = std::move(read);
        return true;
    };
    FirmwareLoad load =
        LoadFirmwareFile(keep, entry, file, format, links_.folder, BoxMessages(this));
    // On any failure loading_ and the shown file stay as they were.
    if (!load.loaded || !image || links_.inbox == nullptr) return;
    // Shown once the device has taken the image.
    loading_ = PendingLoad{std::move(load), file, format};
    links_.inbox->LoadImage(entry, std::move(*image));
}

void TFormBootLoader::ShowLoaded(const PendingLoad& pending) {
    // These three fields are what ReopenFirmware reuses.
    remembered_ = pending.file;
    format_ = pending.format;
    opened_ = true;
    eFileFlashName_->setText(QString::fromStdString(pending.load.file_name));
    QStringList lines;
    for (const std::string& line : pending.load.listing)
        lines << QString::fromStdString(line);
    reFileFlash_->setPlainText(lines.join(QLatin1Char('\n')));
}

void TFormBootLoader::ShowListing(bool listing) {
    pnlListing_->setVisible(listing);
    reFileTransfer_->setVisible(!listing);
}

void TFormBootLoader::ApplyState() {
    // Which steps are offered depends only on the session and suspension from the last report.
    const BootButtons shown = ShownButtons(session_, suspended_);
    btnDeviceOpen_->setEnabled(shown.open);
    btnDeviceClose_->setEnabled(shown.close);
    btnCpuInfo_->setEnabled(shown.info);
    btnEraseFlash_->setEnabled(shown.erase);
    btnProgramFlash_->setEnabled(shown.program);
    btnAutoProgramFlash_->setEnabled(shown.automatic);
    // The file buttons and the device list share one condition.
    const bool files = FileButtonsEnabled(session_);
    btnFileFlashOpen_->setEnabled(files);
    btnFileFlashReOpen_->setEnabled(files);
    // A new selection would offer the steps again in the middle of a run.
    cbDeviceList_->setEnabled(files);

    const BootGauge& gauge = session_.gauge;
    // The gauge is redrawn from the session on every state change. Its range is reset each time,
    // and its bar is red or green as the session says.
    ggBootLoader_->setRange(0, static_cast<int>(gauge.maximum));
    ggBootLoader_->setValue(static_cast<int>(gauge.position));
    QPalette palette = ggBootLoader_->palette();
    palette.setColor(QPalette::Highlight, gauge.colour == GaugeColour::kRed ? kRed : kGreen);
    ggBootLoader_->setPalette(palette);
}

}  // namespace veltrona
