#pragma once

#include "VideoPaneGlobal.h"
#include "VideoPaneTypes.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QVector>
#include <QWidget>

#include <mutex>
#include <vector>

class CMonitorToolBar;
class CPlaybackToolBar;
class CVideoWidget;

// The pane grid, the one class the library exports: a fixed number of video panes shown a page at a
// time in fixed arrangements, the current pane, double-click zoom, the exchange of two live panes by
// dragging, and the monitor toolbar of live grids or the playback toolbar with its time bar. The client
// draws video into each pane's surface (GetHWND) and hears the operator's actions as signals that carry
// the pane number. Pane n is the n-th pane created, whatever page is shown.
//
// GUI thread only, except SetFunctionParam, which other threads may call.
class VIDEOPANE_EXPORT CVideoPane : public QWidget {
    Q_OBJECT

public:
    explicit CVideoPane(QWidget* parent = nullptr, _WND_TYPE kind = WND_TYPE_MONITOR, int paneCount = 64);
    ~CVideoPane() override;

    // The pane's video surface (a QLabel); null for a number outside the panes.
    void* GetHWND(int pane);
    void ResetWnd(int pane);
    void SetToolBtnEnable(bool enable, bool audioEnable);
    void SetWndBtnState(int pane, Btn_type_EX type, int state);
    void SetShowWndNo(int count);
    // One pane alone over the whole pane area, made current: the grid of one that shows a pane other
    // than the first. A later SetShowWndNo returns to the grid.
    void ShowSinglePane(int pane);
    // The first path given is kept for the life of the process and read for the library's texts.
    static void SetLanguageFile(const QString& path);
    void SetMessage(int pane, const QString& text);
    // A note shown over the pane's picture beside its message while the pane plays (the stream's
    // pictures come late); an empty text takes it away, and so does the pane's reset.
    void SetNote(int pane, const QString& text);
    // The pane's pictures no longer come (its stream was lost): the last picture goes at once, also one a
    // renderer's own window shows over the surface, and text takes its place as the pane's message. The
    // text speaks of no picture that comes later (a stream opened again): it is not shown over one, and
    // stays the message until another replaces it.
    void SetPictureGone(int pane, const QString& text);
    // The pane's message until its next picture comes (what stopped its pictures, such as a decode
    // password, no longer holds then).
    void SetMessageUntilPicture(int pane, const QString& text);
    void SetTitle(int pane, const QString& text);
    void SetActiveWnd(int pane);
    // The pane's mouse mode (0 or -1 normal, 1 mouse PTZ, 2 region zoom); only mode 0 lets it be dragged.
    // Called off the GUI thread it is queued to the GUI thread without waiting, and applied in call order.
    void SetFunctionParam(int pane, int mode);
    void SetSpeedInfo(int pane, int speed);
    void SetProgressValue(int pane, int value);
    void SetVoiceValue(int pane, int value);
    int GetCurrentWnd() const;
    QString GetSpeedInfo() const;
    void ChangePlaybackViewType(PlaybackViewType type);
    void GetSelectedTime(short& startHour, short& startMinute, short& startSecond, short& endHour, short& endMinute,
                         short& endSecond);
    void SetTimerSliderPose(const short& hour, const short& minute, const short& second);
    // A day of 86,400 RGB entries, one per second, grey (128, 128, 128) where there is nothing.
    void SetTimerPeriod(const unsigned int* colors);

signals:
    void sig_wndNumberChanged(int count);
    void sig_activeWnd(int pane);
    void sig_OnRightMouseClick(int pane);
    void sig_OnWndBtnClick(int pane, Btn_type_EX code);
    void sig_OnDbWndClick(int pane);
    void sig_SliderMoved(int pane, int position);
    void sig_SendPtzCommand(int pane, int code, int stop);
    void sig_RectanglePoint(int pane, QPoint start, QPoint end);
    void sig_SelectRegion(int pane, QPoint start, QPoint end);
    void sig_DbClickWnd(int pane);
    void sig_VoiceChanged(int pane, int volume);
    void sig_TimerSliderdbClicked(int pane);
    void sig_TimerSliderReleased(int pane);
    void sig_ChangeViewType(int type);
    void sig_ChangeWnd(int from, int to);

public slots:
    void slot_changePageNo(int count);

private slots:
    // Applies the calls queued by other threads, oldest first.
    void ApplyQueuedFunctionParams();
    void slot_setActiveWnd(int pane);
    void slot_OnRightMouseClick(int pane);
    void slot_OnWndBtnClicked(int pane, Btn_type_EX code);
    void slot_OnWndBtnClicked(Btn_type_EX code);
    void slot_dbWndClick(int pane, int regionZoom);
    void slot_SliderMoved(int position);
    void slot_VoiceChanged(int volume);
    void slot_TimerSliderMoved();
    void slot_TimerSliderDbClick();
    void slot_MouseBtnRelease();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    enum ViewMode { GridView = 0, SingleView = 1, ZoomedView = 2 };

    CVideoWidget* GetVideoWidget(int pane) const;
    void CalcPageRect(QRect& rect, int index, QRect area);
    void updatePages();
    // The pane under the mouse in grid view, -1 when none.
    int PointAtTheWind(QEvent* event);
    void SetWndAudio(int pane, bool on);
    void SetWndRecord(int pane, bool on);
    void SetWndPlay(int pane, bool on);
    void SetWndCheck(int pane, Btn_type_EX type, bool on);
    bool IsPlayback() const;
    // Whether the pane is one the page shows now.
    bool IsShown(int pane) const;
    void ApplyFunctionParam(int pane, int mode);

    const int m_kind;
    const int m_paneCount;
    QList<CVideoWidget*> m_panes;
    int m_pageSize = 0;
    ViewMode m_viewMode = GridView;
    int m_current = -1;
    int m_singlePane = 0; // the pane the single view shows
    CMonitorToolBar* m_monitorBar = nullptr;
    CPlaybackToolBar* m_playbackBar = nullptr;
    QRect m_paneArea;
    QVector<bool> m_dragAllowed;
    bool m_dragging = false;
    int m_dragSource = 0;

    struct FunctionParam {
        int pane;
        int mode;
    };
    std::mutex m_queuedLock;             // a standard lock, which the thread sanitizer follows
    std::vector<FunctionParam> m_queued; // guarded by m_queuedLock
};
