#pragma once

#include <QString>

// What the playback page tells, in the prompt, the pane and the log, of a search or a playback that
// failed: the device, the 1-based channel and the cause.
namespace PlaybackFailureText {

enum Cause { kOffline, kNoAnswer, kLinkCut };

// The cause in words: the operator's (translated) or the log's.
QString CauseText(Cause cause);
const char* CauseLogText(Cause cause);
// The device's title name, or its id when it is unknown.
QString DeviceName(int deviceId);
// "The search of <device> channel <n> failed: <cause>".
QString SearchFailed(int deviceId, int channel, Cause cause);
// "The playback of <device> channel <n> broke off: <cause>".
QString PlaybackBrokeOff(int deviceId, int channel, Cause cause);
// The cause of a break or failure of a device that was logged in: its connection was cut while it
// is online, else it is offline.
Cause CauseOfLoss(int deviceId);

} // namespace PlaybackFailureText
