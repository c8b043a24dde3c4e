/*
 * Translates a message key and shows it in a TipsDlg made for the call.
 */
#include "AlarmPrompt.h"

#include "CInitLanguage.h"
#include "TipsDlg.h"

int AlarmPrompt(QWidget* parent, const char* key, bool withCancel) {
    TipsDlg tip(parent);
    return tip.ShowTip(LanguageText(key), LanguageText("System.Prompt"), !withCancel, 0);
}
