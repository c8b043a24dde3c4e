/*
 * Passes prompts to one process-wide handler held in an atomic pointer, which is not owned here.
 */
#include "UserPrompt.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>

#include <atomic>

namespace {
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

void UserPrompt::Tell(const QString& text, const QString& title) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        Show(text, title, true, 0);
        return;
    }
    // The texts are captured by value because the lambda runs after Tell has returned, and the
    // handler is looked up only then, in Show.
    QMetaObject::invokeMethod(
        app, [text, title] { Show(text, title, true, 0); }, Qt::QueuedConnection);
}
