#pragma once

#include <QString>

// How code below the user interface asks the operator: the user interface installs the prompt
// that shows its dialog (TipsDlgPrompt), so the core and the command bus never include a widget.
// Without an installed prompt the text goes to the debug output and the answer is 0.
class UserPrompt {
public:
    virtual ~UserPrompt() = default;

    // Shows text under title: only OK when hideCancel is set, the icon of iconKind (0 to 2; 0 the
    // warning). 1 when the operator accepted, 0 otherwise.
    virtual int ShowTip(const QString& text, const QString& title, bool hideCancel, int iconKind) = 0;

    // Makes prompt the program's (null: none); the caller keeps it alive while it is installed.
    static void Install(UserPrompt* prompt);
    // Shows the prompt through the installed one.
    static int Show(const QString& text, const QString& title, bool hideCancel, int iconKind);
    // Tells the operator from any thread without waiting: an OK-only prompt queued to the program's
    // main thread (shown at once when no application object exists).
    static void Tell(const QString& text, const QString& title);
};
