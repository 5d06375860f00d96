#pragma once

#include <QDateTime>
#include <chrono>

namespace veltrona {

// A time of the link (a frame's end, a reply's) as the windows show it.
[[nodiscard]] inline QDateTime DateTimeOf(std::chrono::system_clock::time_point when) {
    return QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count());
}

}  // namespace veltrona
