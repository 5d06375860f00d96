#pragma once

#include <QWidget>
#include <vector>

#include "devices/bms/bms_journal.h"

class QLabel;
class QTableView;

namespace veltrona {

struct BmsView;
class BmsJournalListModel;

// The alarm journal as a list, newest first (`sgJournal`), a line that tells how far the
// journal's read has got while it is incomplete (`lblJournalProgress`) and a button that saves
// the list as CSV (`btnJournalSave`).
class BmsJournalPage : public QWidget {
    Q_OBJECT
  public:
    explicit BmsJournalPage(QWidget* parent);
    ~BmsJournalPage() override;

    // After a journal read: the progress line, and the list anew only when the used records
    // read differ from those it was made of (a read of an unused record changes nothing).
    void Refresh(const BmsView& view);

  private:
    void Save();

    QLabel* progress_ = nullptr;
    QTableView* list_ = nullptr;
    BmsJournalListModel* rows_ = nullptr;
    // The records the list was made of.
    std::vector<BmsJournalRecord> shown_;
};

}  // namespace veltrona
