#pragma once

#include "UserPrompt.h"

// The program's prompt: each question is shown in a TipsDlg without a parent.
class TipsDlgPrompt : public UserPrompt {
public:
    int ShowTip(const QString& text, const QString& title, bool hideCancel, int iconKind) override;
};
