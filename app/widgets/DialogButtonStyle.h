#pragma once

#include "AppPaths.h"
#include "StyleSheetUrls.h"

#include <QString>

// The style sheet of the prompt dialogs' push buttons; its pictures are found beside the program.
inline QString DialogButtonStyle() {
    return ResolveStyleUrls(
        QStringLiteral(
            "QToolButton{\nborder: 0px;\nbackground-image:url(../Resources/buttons/sys_bdbtn_normal.png);\n}\n"
            "QToolButton:hover{\nbackground-image:url(../Resources/buttons/sys_bdbtn_hover.png);\n}\n"
            "QToolButton:pressed{\nbackground-image:url(../Resources/buttons/sys_bdbtn_press.png);\n}\n\n"
            "QToolButton:focus {\nbackground-image:url(../Resources/buttons/sys_bdbtn_hover.png);\n}"),
        AppPaths::ProgramFolder());
}
