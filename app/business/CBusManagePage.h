#pragma once

#include <QWidget>

// The business page of the main window. This form shows its name until the page is built.
class CBusManagePage : public QWidget {
    Q_OBJECT
public:
    explicit CBusManagePage(QWidget* parent = nullptr);

public slots:
    // Shows the page (the main window asks after adding it to its centre).
    void slot_showBusImage();
};
