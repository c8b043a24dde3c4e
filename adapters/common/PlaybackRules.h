#pragma once

// Speed and position of a playback of the pool adapters (hikvision, gtnet).

#include "MediaRecords.h"

#include <cstdint>
#include <functional>

// The speed that Korv_PlaybackControl's (direction, steps) names, as steps from normal on the
// scale 1/8, 1/4, 1/2, 1, 2, 4, 8: direction 1 with steps 0-3 is 0 to 3, direction 0 with steps
// 0-3 is 0 to -3. False for anything else.
bool SpeedIndex(int direction, int steps, int* index);

// Brings the playback of the SDK handle from its own present speed to the one (direction, steps)
// names, with one call of step per scale step (true: the SDK's faster control, false: slower).
// The record keeps the speed reached. True when no call was needed or every call succeeded; false
// without a call when there is no record or the speed is not on the scale.
bool ChangePlaybackSpeed(MediaRecords& records, int vendorHandle, int direction, int steps,
                         const std::function<bool(bool faster)>& step);

// The value for the SDK's set-position control: for a file playback (kind 0) the percentage of
// the file that offset (a byte position) names, offset x 100 / total; for a time playback (kind 1)
// the integer part of position / total; both taken as unsigned, 0 when total is 0.
uint32_t SeekValue(int kind, int position, int offset, int64_t total);
