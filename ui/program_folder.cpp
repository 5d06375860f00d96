/*
 * Chooses the folder for the program's writable files: beside the executable when not installed
 * and writable, otherwise the per-user application data folder, created on demand and seeded once
 * with the shipped settings file.
 */
#include "ui/program_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "ui/shipped_files.h"

namespace veltrona {
namespace {

constexpr char kSettingsFileName[] = "SettingsGeneral.ini";

std::filesystem::path ToPath(const QString& folder) {
    return std::filesystem::path(QFile::encodeName(folder).toStdString());
}

}  // namespace

std::filesystem::path ProgramFolder() {
    const QString executableFolder = QCoreApplication::applicationDirPath();
    const bool installed = !InstalledDataFolder().isEmpty();
    if (!installed && QFileInfo(executableFolder).isWritable()) return ToPath(executableFolder);

    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // With no data folder to be had or made, falls back to the executable's folder even when it
    // cannot be written.
    if (dataFolder.isEmpty() || !QDir().mkpath(dataFolder)) return ToPath(executableFolder);
    const QString settings = QDir(dataFolder).filePath(kSettingsFileName);
    if (!QFileInfo::exists(settings)) {
        QFile::copy(ShippedFile(QString::fromLatin1(kSettingsFileName)), settings);
        // Owner read and write are set explicitly, so the seeded copy can be rewritten by its
        // user.
        QFile::setPermissions(settings, QFile::ReadOwner | QFile::WriteOwner);
    }
    return ToPath(dataFolder);
}

}  // namespace veltrona
