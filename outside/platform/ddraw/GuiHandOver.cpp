#include "GuiHandOver.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <mutex>
#include <vector>

namespace ddlayer {

namespace {

// Work waiting for the GUI thread, under a standard mutex: what one thread hands over is seen by the
// other through that mutex, not only through Qt's event queue. One queued call wakes the GUI thread
// for everything posted until it runs.
class GuiMailbox : public QObject {
    Q_OBJECT

public:
    // Lives in the GUI thread, where it is made when the application object is (below); null without
    // an application object.
    static GuiMailbox* Instance() {
        static GuiMailbox* box = [] {
            QCoreApplication* app = QCoreApplication::instance();
            if (!app)
                return static_cast<GuiMailbox*>(nullptr);
            auto* made = new GuiMailbox;
            made->moveToThread(app->thread());
            return made;
        }();
        return box;
    }

    void Post(std::function<void()> work) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_work.push_back(std::move(work));
            if (m_wakePending)
                return;
            m_wakePending = true;
        }
        QMetaObject::invokeMethod(this, "slot_Drain", Qt::QueuedConnection);
    }

private slots:
    void slot_Drain() {
        std::vector<std::function<void()>> work;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            work.swap(m_work);
            m_wakePending = false;
        }
        for (std::function<void()>& w : work)
            w();
    }

private:
    std::mutex m_mutex;
    std::vector<std::function<void()>> m_work;
    bool m_wakePending = false;
};

void MakeMailbox() {
    GuiMailbox::Instance();
}

} // namespace

// Made on the GUI thread before any other thread can post, so that the object is complete when they do.
Q_COREAPP_STARTUP_FUNCTION(MakeMailbox)

bool OnGuiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void PostToGui(std::function<void()> work) {
    if (GuiMailbox* box = GuiMailbox::Instance())
        box->Post(std::move(work));
}

} // namespace ddlayer

#include "GuiHandOver.moc"
