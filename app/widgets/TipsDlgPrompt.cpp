/*
 * Answers each question with a fresh TipsDlg, so no dialog text or hidden button carries over to
 * the next.
 */
#include "TipsDlgPrompt.h"

#include "TipsDlg.h"

int TipsDlgPrompt::ShowTip(const QString& text, const QString& title, bool hideCancel, int iconKind) {
    TipsDlg tip(nullptr);
    return tip.ShowTip(text, title, hideCancel, iconKind);
}
