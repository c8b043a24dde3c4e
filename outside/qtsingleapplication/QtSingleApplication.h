#pragma once

#include <QApplication>
#include <QString>

class QLocalServer;
class QLockFile;
class QTimer;

// A QApplication that holds a per-program, per-user guard. The guard's identity is the full path
// of the program file compared without regard to case, plus the user id, so copies installed in
// different folders, or run by different users, do not see each other.
//
// An instance that finds the guard taken still runs when its owner lets it (a restart); it keeps
// trying and takes the guard as soon as the other instance has ended, so that the guard is held
// for as long as any instance runs.
//
// The holder of the guard is told of every later start: the starting instance sends it its
// arguments over a local socket that only the same user can reach, and the holder emits
// resetApp with them.
class QtSingleApplication : public QApplication {
    Q_OBJECT
public:
    QtSingleApplication(int& argc, char** argv, bool GUIenabled = true);
    ~QtSingleApplication() override;

    // True when another process held this program's guard when this one started.
    bool isRunning() const { return m_otherRunning; }
    // The identity the guard is keyed on.
    QString id() const { return m_id; }
    // True once this process holds the guard.
    bool holdsGuard() const;

signals:
    // Another start of this program (its arguments, separated by spaces).
    void resetApp(QString message);

private:
    void tryTakeGuard();
    // Once the guard is held: listens for later starts.
    void listen();
    // Tells the holder of the guard of this start; gives up after a short wait.
    void notifyHolder();

    QString m_id;
    QString m_serverName;
    QLockFile* m_lock = nullptr;
    QLocalServer* m_server = nullptr;
    QTimer* m_retry = nullptr;
    bool m_otherRunning = false;
};
