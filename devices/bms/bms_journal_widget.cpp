/*
 * Shows the BMS alarm journal as a Qt page: a table view over a model of formatted rows, a
 * progress label and a save button. Refresh is called after each journal read with the current
 * BmsView. It caps the read count, updates the label, rebuilds the records and resets the model
 * only when they differ from shown_. Save asks for a file name, forces a .csv extension, confirms
 * before replacing an existing file, and writes the model's rows through AtomicSave, so it always
 * saves the list as last refreshed.
 */
#include "devices/bms/bms_journal_widget.h"

#include <QAbstractTableModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <string>

#include "devices/bms/bms_journal.h"
#include "devices/bms/bms_map.h"
#include "devices/bms/bms_view.h"
#include "files/atomic_save.h"
#include "ui/file_dialog.h"
#include "ui/message_box.h"
#include "ui/program_folder.h"

namespace veltrona {

// The list's rows for the view; a model rather than a table of items, so that a list of all
// 768 records made anew after each read costs only the rows on screen.
class BmsJournalListModel : public QAbstractTableModel {
  public:
    using QAbstractTableModel::QAbstractTableModel;

    // The reset brackets tell the view that the whole list was replaced, so it drops any cached
    // rows and sizes.
    void Set(std::vector<BmsJournalRow> rows) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
    }
    const std::vector<BmsJournalRow>& rows() const { return rows_; }

    // The model is a flat table, so only the invisible root has children. A valid parent gets 0
    // rows and 0 columns.
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(std::size(kBmsJournalColumns));
    }
    QVariant data(const QModelIndex& index, int role) const override {
        // Only the display role carries text. Other roles get an empty QVariant, so the view uses
        // its default styling.
        if (!index.isValid() || role != Qt::DisplayRole) return {};
        return QString::fromStdString(rows_[index.row()][index.column()]);
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
        // The section is taken as an index into the four column names. The names are UTF-8
        // literals, hence the UTF-8 conversion with an explicit length.
        const std::string_view name = kBmsJournalColumns[section];
        return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    }

  private:
    std::vector<BmsJournalRow> rows_;
};

namespace {

// This is the filter text handed to the save dialog.
constexpr char kCsvFilter[] = "Файлы CSV (*.csv)";

// The extension check ignores case. "log.CSV" is kept as is, while "log.txt" becomes "log.csv" and
// "log" becomes "log.csv".
std::filesystem::path WithCsvExtension(std::filesystem::path chosen) {
    if (QString::fromStdString(chosen.extension().string())
            .compare(QStringLiteral(".csv"), Qt::CaseInsensitive) != 0) {
        chosen.replace_extension(".csv");
    }
    return chosen;
}

}  // namespace

BmsJournalPage::BmsJournalPage(QWidget* parent) : QWidget(parent) {
    // The object names given here and below let these widgets be found by name.
    setObjectName(QStringLiteral("pnlErrorList"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);

    auto* top = new QHBoxLayout;
    // The label starts as "Прочитано записей: 0 из 768" until the first Refresh.
    progress_ = new QLabel(QString::fromStdString(BmsJournalProgress(0)), this);
    progress_->setObjectName(QStringLiteral("lblJournalProgress"));
    auto* save = new QPushButton(QStringLiteral("Сохранить"), this);
    save->setObjectName(QStringLiteral("btnJournalSave"));
    connect(save, &QPushButton::clicked, this, &BmsJournalPage::Save);
    top->addWidget(progress_, 1);
    top->addWidget(save);
    column->addLayout(top);

    // The model is parented to the page, so Qt deletes it together with the page.
    rows_ = new BmsJournalListModel(this);
    list_ = new QTableView(this);
    list_->setObjectName(QStringLiteral("sgJournal"));
    list_->setModel(rows_);
    list_->verticalHeader()->hide();
    list_->verticalHeader()->setDefaultSectionSize(18);
    list_->horizontalHeader()->setStretchLastSection(true);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Fixed widths apply to the first three columns; the last one stretches to fill the rest.
    list_->setColumnWidth(0, 60);
    list_->setColumnWidth(1, 160);
    list_->setColumnWidth(2, 200);
    column->addWidget(list_, 1);
}

BmsJournalPage::~BmsJournalPage() = default;

void BmsJournalPage::Refresh(const BmsView& view) {
    // The view's count is capped at 768, so neither the progress line nor the record cut can go
    // past the journal's size.
    const std::size_t read = std::min(view.journal_records, kBmsJournalRecords);
    const QString progress = QString::fromStdString(BmsJournalProgress(read));
    progress_->setText(progress);
    // An empty progress text means the read is complete, and the label is hidden then.
    progress_->setVisible(!progress.isEmpty());

    std::vector<BmsJournalRecord> records = BmsJournalRecords(view.journal, read);
    // The records are compared with the defaulted operator==. A read that only touched unused
    // slots leaves the model alone, so the view keeps its selection instead of having it cleared
    // by a reset.
    if (records == shown_) return;
    rows_->Set(BmsJournalRows(records));
    // shown_ is updated only after the model holds the matching rows, so the next comparison is
    // against what is on screen.
    shown_ = std::move(records);
}

void BmsJournalPage::Save() {
    const std::optional<std::filesystem::path> chosen =
        ChooseFile(FileDialogKind::kSave, ProgramFolder(), QString::fromUtf8(kCsvFilter), this);
    // A cancelled dialog returns nothing and nothing is saved.
    if (!chosen) return;
    const std::filesystem::path file = WithCsvExtension(*chosen);
    const QString path = QString::fromStdString(file.string());
    std::error_code error;
    // This is the non-throwing exists(). If the check itself fails it returns false, so no
    // question is asked and the save goes ahead.
    if (std::filesystem::exists(file, error) &&
        ShowMessage(QStringLiteral("Файл %1 уже существует.\r\nЗаменить его?").arg(path),
                    QStringLiteral("Сообщение"), MessageButtons::kYesNo,
                    this) != MessageAnswer::kYes) {
        return;
    }
    // The CSV is built from the model's rows, that is, exactly the list on screen.
    const Result<void> saved = AtomicSave(file, BmsJournalCsv(rows_->rows()));
    // On failure the message shows the path and the error text; a successful save shows nothing.
    if (!saved) {
        ShowMessage(QStringLiteral("Не удалось сохранить файл\r\n") + path +
                        QStringLiteral("\r\n") +
                        QString::fromStdString(SaveErrorText(saved.failure().code)),
                    QStringLiteral("Предупреждение"), MessageButtons::kOk, this);
    }
}

}  // namespace veltrona
