#pragma once

#include "VideoPaneTypes.h"

#include <QString>
#include <QWidget>

class CPlayWndInfo;
class CVideoPane;

// The live page's centre: the live grid of 64 panes, bound to the live pane records. This form
// carries out the main window's pane calls on the grid until the live view grid itself is built.
class CDisplayWidget : public QWidget {
    Q_OBJECT
public:
    explicit CDisplayWidget(QWidget* parent = nullptr);

    CVideoPane* Grid() const { return m_grid; }

    // The live grid shows that many panes; the run-time store's pane count follows.
    void setPageNum(int count);
    // The volume of the active pane.
    void SetVoiceValue(int volume);

public slots:
    void slot_resetWnd(int pane);
    void slot_startReconnectTimer();
    void slot_SetWndBtnState(int pane, Btn_type_EX button, int state);
    // Grid kind 0 is this grid; other kinds belong to the alarm video dialog.
    void slot_SetMessage(int pane, int kind, QString text);
    void slot_SetWindTitle(int pane, int kind, QString text);
    // Record and audio buttons of the pane from its record (null: none).
    void refreshWndStatus(CPlayWndInfo* record);
    void slot_setActiveWnd(int pane);

private:
    CVideoPane* m_grid;
};
