#pragma once

// Drives a dialog that a slot runs with exec(): the step runs at the next turn of the event loop,
// which the dialog's own loop takes, on the active modal widget cast to the dialog's class. A
// step that finds no such dialog does nothing and leaves Seen() false.

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

template <class Dialog> class ModalStep {
public:
    explicit ModalStep(std::function<void(Dialog*)> step) : m_seen(std::make_shared<bool>(false)) {
        auto seen = m_seen;
        QTimer::singleShot(0, qApp, [seen, step] {
            if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
                *seen = true;
                step(dialog);
            }
        });
    }
    bool Seen() const { return *m_seen; }

private:
    std::shared_ptr<bool> m_seen;
};

// A named child of a widget, or a fatal test failure naming it.
template <class T> T* ChildNamed(const QObject* parent, const char* name) {
    T* child = parent->findChild<T*>(QLatin1String(name));
    if (!child)
        qFatal("no child %s", name);
    return child;
}
