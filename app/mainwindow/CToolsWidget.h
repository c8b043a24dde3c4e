#pragma once

#include "CommandMessage.h"

#include <QFrame>

class CColorControlWidget;
class CPlanTaskContralWidget;
class CToolsMoreWidget;
class QAbstractButton;
class QButtonGroup;
class QGridLayout;
class QToolButton;
class ThreadHandOver;

// The tools section of the monitor panel: three tabs (colour, plan task, more) over one page at a
// time. A page is made the first time its tab is chosen and kept; one switched away is hidden. The
// colour tab is chosen at construction.
class CToolsWidget : public QFrame {
    Q_OBJECT
public:
    explicit CToolsWidget(QWidget* parent = nullptr);

    // GUI thread: the colour page and, once it exists, the more page follow the active live pane.
    void SetActiveWnd(int pane);
    // Poll thread: the colour values of a channel (event 15) go to the colour page when they are
    // those of the active live pane's device and channel. 0.
    int OnNotify(const CommandMessage& event);

    QToolButton* PlanTaskTab() const { return m_btnPlanTask; }
    QToolButton* ColorTab() const { return m_btnColor; }
    QToolButton* MoreTab() const { return m_btnMore; }
    QWidget* CurrentPage() const { return m_curPage; }
    CColorControlWidget* ColorPage() const { return m_colorPage; }
    CPlanTaskContralWidget* PlanTaskPage() const { return m_planTaskPage; }
    CToolsMoreWidget* MorePage() const { return m_morePage; }

signals:
    // The operator asked for the alarm video pop-up.
    void sig_ShowAlarmvideoPane();
    // Brightness, contrast, saturation and hue of the active pane's channel (emitted on the GUI thread).
    void sig_setColor(int brightness, int contrast, int saturation, int hue);

public slots:
    // Shows the page of a tab, making it first when needed; other buttons do nothing.
    void slot_tabChange(QAbstractButton* button);
    void slot_showAlarmvideoPane();

private:
    QToolButton* MakeTab(const char* key);

    QGridLayout* m_gridLayout = nullptr;
    QButtonGroup* m_tabGroup = nullptr;
    QToolButton* m_btnPlanTask = nullptr;
    QToolButton* m_btnColor = nullptr;
    QToolButton* m_btnMore = nullptr;
    QWidget* m_curPage = nullptr;
    CColorControlWidget* m_colorPage = nullptr;
    QWidget* m_channelPage = nullptr; // the channel tool is not made
    CPlanTaskContralWidget* m_planTaskPage = nullptr;
    CToolsMoreWidget* m_morePage = nullptr;
    ThreadHandOver* m_handOver = nullptr; // colour answers to the GUI thread
};
