#pragma once

class QWidget;

// The prompt of the alarm-linkage pages: the translated key under the translated "System.Prompt",
// OK only unless withCancel. 1 when the operator answered OK.
int AlarmPrompt(QWidget* parent, const char* key, bool withCancel = false);
