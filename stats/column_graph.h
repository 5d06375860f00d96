#pragma once

#include <qcustomplot.h>

namespace veltrona {

// Where many points fall into one pixel column a polyline only paints a vertical stroke over
// their extent; a bar of the pen's width does the same at a fraction of the cost of stroking
// thick, overlapping segments. Sparse data is drawn as usual.
class ColumnGraph : public QCPGraph {
  public:
    using QCPGraph::QCPGraph;

  protected:
    void draw(QCPPainter* painter) override;
};

}  // namespace veltrona
