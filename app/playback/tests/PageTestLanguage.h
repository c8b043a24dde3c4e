// What every offscreen test of the playback page's panels starts and ends with: the installation's
// English texts, the main-window host the page reports to, and prompts answered with OK.
#pragma once

#include "CInitLanguage.h"
#include "MainWindowHost.h"
#include "TipsDlg.h"

inline bool BeginPageTest(MainWindowHost* host) {
    CInitLanguage::GetInstance()->Init(QStringLiteral(VELMO_INSTALLTREE_DIR "/bin"));
    if (!CInitLanguage::GetInstance()->LoadLanguage(QStringLiteral(VELMO_INSTALLTREE_DIR "/User/Config.ini")))
        return false;
    MainWindowHost::Install(host);
    TipsDlg::SetTestAnswer(1);
    return true;
}

inline void EndPageTest() {
    MainWindowHost::Install(nullptr);
    TipsDlg::ClearTestAnswer();
}
