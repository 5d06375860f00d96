#include "shell/preferences.h"

#include <QFile>
#include <QSettings>
#include <string>

namespace veltrona {
namespace {

const QString kFrameEndByLength = QStringLiteral("Link/FrameEndByLength");

QString FilePath(const std::filesystem::path& folder) {
    return QFile::decodeName((folder / "veltrona.ini").c_str());
}

}  // namespace

Preferences LoadPreferences(const std::filesystem::path& folder) {
    const QSettings file(FilePath(folder), QSettings::IniFormat);
    Preferences preferences;
    preferences.frame_end_by_length = file.value(kFrameEndByLength, false).toBool();
    return preferences;
}

SaveResult SavePreferences(const std::filesystem::path& folder, const Preferences& preferences) {
    // The bytes QSettings writes for the same keys.
    const std::string bytes = std::string("[Link]\nFrameEndByLength=") +
                              (preferences.frame_end_by_length ? "true" : "false") + "\n";
    return AtomicSave(folder / "veltrona.ini", bytes);
}

}  // namespace veltrona
