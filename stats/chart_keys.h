#pragma once

#include <QDateTime>
#include <cmath>

namespace veltrona {

// The plot's keys: seconds since the epoch, to the millisecond.
inline double toKey(const QDateTime& when) {
    return static_cast<double>(when.toMSecsSinceEpoch()) / 1000.0;
}

inline QDateTime fromKey(double key) {
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(key * 1000.0)));
}

}  // namespace veltrona
