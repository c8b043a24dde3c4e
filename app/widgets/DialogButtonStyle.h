#pragma once

#include "AppPaths.h"
#include "StyleSheetUrls.h"

#include <QString>

// The pictures of the dialogs' push buttons in their three states, found beside the program.
inline QString DialogButtonPictureStyle() {
    return ResolveStyleUrls(
        QStringLiteral(
            "QToolButton{\nborder: 0px;\nbackground-image:url(../Resources/buttons/sys_bdbtn_normal.png);\n}\n"
            "QToolButton:hover{\nbackground-image:url(../Resources/buttons/sys_bdbtn_hover.png);\n}\n"
            "QToolButton:pressed{\nbackground-image:url(../Resources/buttons/sys_bdbtn_press.png);\n}\n\n"),
        AppPaths::ProgramFolder());
}

// The style sheet of the prompt dialogs' push buttons: the pictures, and the hover picture on focus.
inline QString DialogButtonStyle() {
    return DialogButtonPictureStyle() +
           ResolveStyleUrls(
               QStringLiteral(
                   "QToolButton:focus {\nbackground-image:url(../Resources/buttons/sys_bdbtn_hover.png);\n}"),
               AppPaths::ProgramFolder());
}
