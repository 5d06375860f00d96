#pragma once

#include "boot/boot_loader_window.h"
#include "stats/enable_stat_dialog.h"
#include "stats/stat_window.h"
#include "ui/dragged_window.h"

namespace veltrona {

// Windows whose contents come later.

// The maker's solar charger: a window with no device behind it.
class TFormChrgSun : public TDraggedWindow {
    Q_OBJECT
  public:
    TFormChrgSun();
};

}  // namespace veltrona
