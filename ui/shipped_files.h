#pragma once

#include <QString>

namespace veltrona {

// Where a file shipped with the program lies: beside the executable (a build folder, or a
// copied folder), else in the installed data folder ../share/veltrona. The path beside the
// executable when neither exists.
QString ShippedFile(const QString& name);

}  // namespace veltrona
