#pragma once

#include "VideoPaneTypes.h"

#include <QPoint>
#include <QStringList>
#include <QWidget>

// Stands in for the pane grid as the panes' parent: it carries the grid's signals and slots that a pane
// connects by name, and writes every call and emission into one log, in order.
class GridDouble : public QWidget {
    Q_OBJECT

public:
    explicit GridDouble(QWidget* parent = nullptr);

    QStringList log;
    // Returns the log and clears it.
    QStringList Take();

signals:
    void sig_SendPtzCommand(int paneNo, int code, int stop);
    void sig_RectanglePoint(int paneNo, QPoint start, QPoint end);
    void sig_SelectRegion(int paneNo, QPoint start, QPoint end);

public slots:
    void slot_setActiveWnd(int paneNo);
    void slot_OnWndBtnClicked(int paneNo, Btn_type_EX code);
    void slot_dbWndClick(int paneNo, int regionZoom);
    void slot_OnRightMouseClick(int paneNo);
};
