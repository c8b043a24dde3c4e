#pragma once

#include <QApplication>
#include <QString>

class QLockFile;

// A QApplication that holds a per-program, per-user guard. The guard's identity is the full path
// of the program file compared without regard to case, plus the user id, so copies installed in
// different folders, or run by different users, do not see each other.
class QtSingleApplication : public QApplication {
    Q_OBJECT
public:
    QtSingleApplication(int& argc, char** argv, bool GUIenabled = true);
    ~QtSingleApplication() override;

    // True when another process holds this program's guard.
    bool isRunning() const { return m_otherRunning; }
    // The identity the guard is keyed on.
    QString id() const { return m_id; }

private:
    QString m_id;
    QLockFile* m_lock = nullptr;
    bool m_otherRunning = false;
};
