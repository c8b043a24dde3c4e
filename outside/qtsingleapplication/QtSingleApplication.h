#pragma once

#include <QApplication>
#include <QString>

class QLocalServer;
class QTimer;

// A QApplication that holds a per-program, per-user guard. The guard's identity is the full path
// of the program file compared without regard to case, plus the user id, so copies installed in
// different folders, or run by different users, do not see each other.
//
// The guard and its socket live in a folder only the user can write: $XDG_RUNTIME_DIR when it is set,
// owned by the user and closed to everyone else (mode 0700), else the installation's User/ folder
// beside the program's folder (made when missing; it must be the user's and writable by no one
// else). Nothing another account can create there stops a start. The guard is a lock the system holds
// on the guard file for the holder's open descriptor, so it ends with the process, however it ends:
// a file left behind by a process that is gone blocks nothing. Without such a folder the program
// runs unguarded, and says so.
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
    bool holdsGuard() const { return m_held; }
    // The folder of the guard and its socket, chosen as above; empty when there is none.
    static QString GuardFolder(const QString& programFolder);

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
    int m_lockFd = -1;
    bool m_held = false;
    QLocalServer* m_server = nullptr;
    QTimer* m_retry = nullptr;
    bool m_otherRunning = false;
};
