#pragma once

#include <QApplication>
#include <QString>

class QLockFile;
class QTimer;

// A QApplication that holds a per-program, per-user guard. The guard's identity is the full path
// of the program file compared without regard to case, plus the user id, so copies installed in
// different folders, or run by different users, do not see each other.
//
// An instance that finds the guard taken still runs when its owner lets it (a restart); it keeps
// trying and takes the guard as soon as the other instance has ended, so that the guard is held
// for as long as any instance runs.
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

private:
    void tryTakeGuard();

    QString m_id;
    QLockFile* m_lock = nullptr;
    QTimer* m_retry = nullptr;
    bool m_otherRunning = false;
};
