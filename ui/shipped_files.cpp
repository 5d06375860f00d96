/*
 * Finds files shipped with the program, looking first beside the executable and then in the
 * installed data folder. ShippedFile always returns a path, falling back to the one beside the
 * executable even when no file exists there.
 */
#include "ui/shipped_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace veltrona {

QString InstalledDataFolder() {
    const QString folder = QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                           QStringLiteral("/../share/veltrona"));
    return QFileInfo(folder).isDir() ? folder : QString();
}

QString ShippedFile(const QString& name) {
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(name);
    if (QFileInfo::exists(beside)) return beside;
    const QString installed = InstalledDataFolder();
    if (installed.isEmpty()) return beside;
    const QString shipped = QDir(installed).filePath(name);
    return QFileInfo::exists(shipped) ? shipped : beside;
}

}  // namespace veltrona
