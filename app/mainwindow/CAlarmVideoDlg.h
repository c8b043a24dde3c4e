#pragma once

#include "KeptList.h"
#include "PendingLinkage.h"

#include <QList>
#include <QString>
#include <QWidget>

class CVideoPane;

// The alarm-video dialog: the alarm grid of nine panes. This stand-in holds the grid, keeps the
// linkages it is handed and opens alarm video, until the alarm-video dialog itself is built.
class CAlarmVideoDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPanes = 9;

    explicit CAlarmVideoDlg(QWidget* parent = nullptr);

    CVideoPane* Grid() const { return m_grid; }

    // Keeps the linkage (its item is not kept: the caller frees it). Any thread.
    void ShowAlarmLink(PendingLinkage linkage);
    QList<PendingLinkage> TakeShownLinks() { return m_shown.Take(); }

    // Opens channel of the device in alarm pane (window kind 2): 160 when the device is online,
    // else that 160 parked behind a login (202). value travels in param9, capture in param7,
    // reason in param4. Any thread.
    void OpenAlarmVideo(int deviceId, int channel, int value, int pane, bool capture, const QString& text, int reason);

private:
    CVideoPane* m_grid;
    KeptList<PendingLinkage> m_shown;
};
