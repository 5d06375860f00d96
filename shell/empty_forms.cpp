#include "shell/empty_forms.h"

namespace veltrona {

TFormChrgSun::TFormChrgSun()
    : TDraggedWindow("FormChrgSun", QStringLiteral("Ливорант"), {800, 600}, {600, 500}) {}

TFormStat::TFormStat()
    : TDraggedWindow("FormStat", QStringLiteral("FormStat"), {800, 600}, {0, 0}) {}

TFormEnableStat::TFormEnableStat() {
    setObjectName(QStringLiteral("FormEnableStat"));
    setWindowTitle(QStringLiteral("FormEnableStat"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    setFixedSize(232, 584);
}

}  // namespace veltrona
