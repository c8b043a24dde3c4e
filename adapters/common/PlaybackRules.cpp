/*
 * Turns a requested speed into single SDK steps and a requested position into the SDK's seek
 * value. A speed change works from a copy of the record, then writes the speed reached back
 * through SetPlaySpeed, with no lock held while step runs.
 */
#include "PlaybackRules.h"

#include <cstdlib>

bool SpeedIndex(int direction, int steps, int* index) {
    if (!index || steps < 0 || steps > 3 || (direction != 0 && direction != 1))
        return false;
    *index = direction == 1 ? steps : -steps;
    return true;
}

bool ChangePlaybackSpeed(MediaRecords& records, int vendorHandle, int direction, int steps,
                         const std::function<bool(bool faster)>& step) {
    PlaybackRecord record;
    int target = 0;
    if (!records.FindPlay(vendorHandle, &record) || !SpeedIndex(direction, steps, &target))
        return false;
    int speed = record.speed;
    bool ok = true;
    // From 2 to -1 takes three slower calls; if the second fails, the loop ends at 1 and the
    // answer is false.
    while (speed != target) {
        const bool faster = target > speed;
        if (!step(faster)) {
            ok = false;
            break;
        }
        speed += faster ? 1 : -1;
    }
    // Stored after a failure too, so that the next change counts from the speed really reached.
    records.SetPlaySpeed(vendorHandle, speed);
    return ok;
}

uint32_t SeekValue(int kind, int position, int offset, int64_t total) {
    const uint64_t whole = static_cast<uint32_t>(total);
    if (whole == 0)
        return 0;
    if (kind == PlaybackRecord::FilePlayback)
        return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<uint32_t>(offset)) * 100 / whole);
    return static_cast<uint32_t>(static_cast<uint32_t>(position) / whole);
}
