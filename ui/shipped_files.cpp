#include "ui/shipped_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace veltrona {

QString ShippedFile(const QString& name) {
    const QDir executable(QCoreApplication::applicationDirPath());
    const QString beside = executable.filePath(name);
    if (QFileInfo::exists(beside)) return beside;
    const QString installed = executable.filePath(QStringLiteral("../share/veltrona/") + name);
    return QFileInfo::exists(installed) ? QDir::cleanPath(installed) : beside;
}

}  // namespace veltrona
