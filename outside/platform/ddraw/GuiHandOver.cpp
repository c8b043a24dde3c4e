#include "GuiHandOver.h"

#include "ThreadHandOver.h"

#include <QCoreApplication>
#include <QThread>

namespace ddlayer {

namespace {

// The hand-over to the GUI thread, made there when the application object is (below); null without
// an application object.
ThreadHandOver* GuiMailbox() {
    static ThreadHandOver* box = [] {
        QCoreApplication* app = QCoreApplication::instance();
        return app ? new ThreadHandOver(app->thread()) : nullptr;
    }();
    return box;
}

void MakeMailbox() {
    GuiMailbox();
}

} // namespace

// Made on the GUI thread before any other thread can post, so that the object is complete when they do.
Q_COREAPP_STARTUP_FUNCTION(MakeMailbox)

bool OnGuiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void PostToGui(std::function<void()> work) {
    if (ThreadHandOver* box = GuiMailbox())
        box->Post(std::move(work));
}

} // namespace ddlayer
