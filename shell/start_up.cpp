/*
 * Sets the application's name and style, then installs Qt's Russian translation only if it loads.
 */
#include "shell/start_up.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "shell/app_style.h"

namespace veltrona {

void PrepareApplication(QApplication& app) {
    QApplication::setApplicationName(QStringLiteral("Veltrona Monitor"));
    ApplyAppStyle(app);
    // The application owns the translator; it is freed at once when the translation cannot load.
    auto* translator = new QTranslator(&app);
    if (translator->load(QStringLiteral("qtbase_ru"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(translator);
    } else {
        delete translator;
    }
}

}  // namespace veltrona
