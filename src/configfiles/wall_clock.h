#pragma once
// The wall clock as the recordings, the alarm log and the service report stamp their entries.
#include "recording/columns.h"

namespace kelvane::configfiles {

// Now: the UTC time in ms and the local offset from UTC in force.
recording::Timestamp WallNow();

} // namespace kelvane::configfiles
