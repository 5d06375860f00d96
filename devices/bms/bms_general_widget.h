#pragma once

#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <vector>

class QLineEdit;

namespace veltrona {

struct BmsView;
class BmsCellGauges;
class TFlagLamps;

// The BMS's general page: pack values, cell gauges, sensor lamps and the status flag lamps,
// all shown from the view record.
class BmsGeneralPage : public QWidget {
    Q_OBJECT
  public:
    explicit BmsGeneralPage(QWidget* parent);

    // Red fields and silver lamps while not available; the values stay.
    void ShowAvailability(bool not_available);
    // Every field, gauge and lamp from the view.
    void ShowValues(const BmsView& view, char separator);

  private:
    // A field and where its text comes from: a status register, or the spread of a cell block.
    struct BoundField {
        QLineEdit* field;
        std::size_t block;
        std::size_t index;
    };
    struct BoundLamps {
        TFlagLamps* lamps;
        std::size_t def;
    };

    QWidget* BuildPackTab();
    QWidget* BuildFlagsTab();
    QWidget* ValueGroup(std::size_t group, QWidget* parent);
    TFlagLamps* LampGroup(std::size_t def, QWidget* parent);

    std::vector<BoundField> fields_;
    std::vector<BoundLamps> lamps_;
    BmsCellGauges* cells_ = nullptr;
};

}  // namespace veltrona
