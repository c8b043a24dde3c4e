#pragma once

#include <QtGlobal>

// Wall-clock milliseconds since 1970 for the wheel zoom of the video areas; tests put a clock of
// their own in its place.
namespace PaneClock {

qint64 NowMs();
// Replaces the clock; nullptr restores the system clock.
void SetSource(qint64 (*source)());

} // namespace PaneClock
