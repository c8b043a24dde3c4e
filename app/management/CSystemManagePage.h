#pragma once

#include <QWidget>

// The system settings page of the main window. This form shows its name until the page is built;
// the main window already hears its backup commands.
class CSystemManagePage : public QWidget {
    Q_OBJECT
public:
    explicit CSystemManagePage(QWidget* parent = nullptr);

signals:
    // A backup-program command by number (0 start, 1 pause, 2 start, 3 quit, 4 restart).
    void sig_sendBackProgressInfo(int command);
};
