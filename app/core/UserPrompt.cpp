/*
 * Forwards prompts to the installed implementation, or logs the text and returns 0 when there is
 * none.
 */
#include "UserPrompt.h"

#include <QDebug>

#include <atomic>

namespace {
// Not owned: the installed object must outlive its use here.
std::atomic<UserPrompt*> g_prompt{nullptr};
} // namespace

void UserPrompt::Install(UserPrompt* prompt) {
    g_prompt.store(prompt);
}

int UserPrompt::Show(const QString& text, const QString& title, bool hideCancel, int iconKind) {
    if (UserPrompt* prompt = g_prompt.load())
        return prompt->ShowTip(text, title, hideCancel, iconKind);
    qDebug().noquote() << "prompt:" << title + QStringLiteral(":") << text;
    return 0;
}
