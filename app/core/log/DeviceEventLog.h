#pragma once

#include <QString>

// The debug lines a device's events write: a line of one device like the last one of the same kind
// is held back for a minute and counted (LikeLines), so that a device that floods events cannot flood
// the log. The line after the minute carries "(N like lines held back)".
namespace DeviceEventLog {

// Writes line unless a like one (of kind) of the device was written within the minute.
void Write(int deviceId, const char* kind, const QString& line);
// The same at the info level: an event an operator looks for (an alarm's start).
void WriteInfo(int deviceId, const char* kind, const QString& line);
// Writes what the device still holds back, with its count (the device logs out or goes).
void Release(int deviceId);

} // namespace DeviceEventLog
