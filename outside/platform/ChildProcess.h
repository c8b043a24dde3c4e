#pragma once

#include <QProcess>

// A process that ends with this one: the child is sent SIGTERM when this process ends, by its own
// exit, a signal or a crash, so that no program it started stays behind. Start it from the main
// thread (the signal follows the thread that started the child).
class ChildProcess : public QProcess {
public:
    explicit ChildProcess(QObject* parent = nullptr);

protected:
    void setupChildProcess() override;

private:
    qint64 m_parent;
};
