#pragma once

#include <cstdint>
#include <filesystem>

#include "link/device_model.h"
#include "ui/dragged_window.h"

namespace veltrona {

struct BmsView;
class BmsJournalPage;
class BmsGeneralPage;
class RegisterTablePage;
struct TransactionReport;

// What the BMS window reads; the main window owns both.
struct BmsLink {
    const BmsView* view = nullptr;
    std::filesystem::path folder;  // where the settings file dialog starts
};

// The BMS window: its registers as a live table, the general page bound to them, the settings
// as last read, the alarm journal as a list, and an empty statistics page. It sends nothing to
// the unit.
class TFormSku : public TDraggedWindow {
    Q_OBJECT
  public:
    TFormSku();
    ~TFormSku() override;

    void Attach(const BmsLink& link) { link_ = link; }

    // After every read transaction of the BMS, answered or not (the view already holds its
    // values): the rows of exactly the registers of that read, and the general page.
    void RefreshBlockRows(const TransactionReport& report);
    // The general page after a change of the not-available flag alone.
    void ShowLinkState();

    RegisterTablePage& tablePage() const { return *table_; }

  private:
    // The general page's colours follow the not-available flag; true when the unit has just
    // come back, whose values then want showing.
    bool TakeAvailability();
    void ShowGeneralValues(char separator);

    BmsLink link_;
    RegisterTablePage* table_ = nullptr;
    BmsJournalPage* journal_ = nullptr;
    BmsGeneralPage* general_ = nullptr;
    bool shownNotAvailable_ = false;
};

}  // namespace veltrona
