#pragma once

#include <QString>

// Posts an operation-log event (event 5, sub-kind 10, the current time) carrying the text in
// UTF-8, cut at a character boundary to the message's text field.
void PostOperationLog(const QString& text);
