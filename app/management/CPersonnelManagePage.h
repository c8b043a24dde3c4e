#pragma once

#include <QWidget>

// The users page of the main window. This form shows its name until the users page is built.
class CPersonnelManagePage : public QWidget {
    Q_OBJECT
public:
    explicit CPersonnelManagePage(QWidget* parent = nullptr);
};
