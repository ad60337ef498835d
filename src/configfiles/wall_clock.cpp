/*
 * Takes the UTC milliseconds and the UTC offset in seconds from one reading of the local clock, so
 * the offset matches the instant.
 */
#include "configfiles/wall_clock.h"

#include <QDateTime>

namespace kelvane::configfiles {

recording::Timestamp WallNow() {
    const QDateTime now = QDateTime::currentDateTime();
    return {now.toMSecsSinceEpoch(), now.offsetFromUtc()};
}

} // namespace kelvane::configfiles
