#pragma once

#include <QString>

// Posts an operation-log event (event 5, sub-kind 10, the current time) carrying the text in
// UTF-8, cut at a character boundary to the message's text field.
void PostOperationLog(const QString& text);

// Tells of an alarm linkage action that failed on a channel (a capture, a recording) in the notice
// list and the log: an operation-log entry "<device> [<channel from 1>] <what>".
void PostLinkageFailure(int deviceId, int channel, const QString& what);
