/*
 * Loads named pictures from the shipped resource file into labels and action icons. Each load
 * registers the file, reads the picture and unregisters it again.
 */
#include "ui/images.h"

#include <QAction>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QResource>

#include "ui/shipped_files.h"

namespace veltrona {

bool LoadPicture(const QString& name, QPixmap& picture) {
    const QString file = ShippedFile(kPictureFileName);
    // An empty name, a missing file or a failed registration gives false with nothing loaded.
    if (name.isEmpty() || !QFileInfo::exists(file) || !QResource::registerResource(file)) {
        return false;
    }
    QPixmap loaded;
    const bool found = loaded.load(QStringLiteral(":/pictures/") + name);
    // The pixmap already holds its pixels, so unregistering leaves it usable.
    QResource::unregisterResource(file);
    // The caller's picture stays untouched when the name is not found.
    if (found) picture = loaded;
    return found;
}

bool SetPicture(QLabel& label, const QString& name) {
    QPixmap picture;
    if (!LoadPicture(name, picture)) return false;
    label.setPixmap(picture);
    return true;
}

bool SetPicture(QAction& action, const QString& name) {
    QPixmap picture;
    if (!LoadPicture(name, picture)) return false;
    action.setIcon(QIcon(picture));
    return true;
}

}  // namespace veltrona
