#pragma once

#include <QGroupBox>
#include <array>
#include <cstddef>
#include <cstdint>

#include "devices/bms/bms_map.h"

class QLabel;
class QProgressBar;
class QToolButton;

namespace veltrona {

struct BmsView;

// Cells the pack reports (DesignCellNumber), at most the cell blocks' size.
std::size_t BmsCellCount(const BmsView& view);

// Whether a cell voltage lies outside the protection levels CovTrh and CuvTrh. A CovTrh of 0
// is a protection block not read yet, which bounds nothing.
bool BmsCellOutside(const BmsView& view, std::uint16_t millivolts);

// The voltages, in millivolts, that the cell gauges span: the under- and over-voltage levels
// CuvTrh and CovTrh once the protection block has been read, else the usual levels of a
// 3.2 V cell.
struct BmsCellSpan {
    int low;
    int high;
};
[[nodiscard]] BmsCellSpan BmsCellGaugeSpan(const BmsView& view);

// Eight cell gauges `pbCell_0` to `pbCell_7`: the bar, over the span of the pack's levels, and
// the text under it are the cell's voltage, red outside its protection levels and silver while
// the BMS is not available. With more than eight cells `btnCellsPrev` and
// `btnCellsNext` page through them eight at a time; `lblCellsPage` says which are shown.
class BmsCellGauges : public QGroupBox {
    Q_OBJECT
  public:
    static constexpr std::size_t kGauges = 8;

    explicit BmsCellGauges(QWidget* parent);

    void Show(const BmsView& view, char separator);
    void ShowAvailability(bool not_available);
    std::size_t firstCell() const { return first_; }

  private:
    void Turn(int pages);
    void Draw();

    std::array<QProgressBar*, kGauges> gauges_{};
    std::array<QLabel*, kGauges> values_{};
    std::array<QLabel*, kGauges> numbers_{};
    QToolButton* prev_ = nullptr;
    QToolButton* next_ = nullptr;
    QLabel* page_ = nullptr;

    // What the last Show brought, for paging between reads.
    std::array<std::uint16_t, kBmsCells> millivolts_{};
    std::array<bool, kBmsCells> outside_{};
    std::size_t cells_ = 0;
    BmsCellSpan span_{};
    bool not_available_ = false;
    char separator_ = '.';
    std::size_t first_ = 0;
};

}  // namespace veltrona
