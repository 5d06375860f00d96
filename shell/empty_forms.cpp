/*
 * Builds the deviceless window from its object name, caption and two sizes.
 */
#include "shell/empty_forms.h"

namespace veltrona {

TFormChrgSun::TFormChrgSun()
    : TDraggedWindow("FormChrgSun", QStringLiteral("Ливорант"), {800, 600}, {600, 500}) {}

}  // namespace veltrona
