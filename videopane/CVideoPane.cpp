/*
 * Runs a grid of video panes with one toolbar, or none for alarm panes, and keeps track of page
 * size, view mode and active pane. Toolbar signals come in through slots that add the active
 * pane's number and go out as the grid's own signals. Messages to a pane go through
 * GetVideoWidget(), which gives null for a bad number, and button states and volume reach the
 * toolbar only for the active pane. updatePages() places the panes of the current view inside
 * m_paneArea, which resizeEvent() computes.
 */
#include "CVideoPane.h"

#include "CAlarmWidget.h"
#include "CMonitorToolBar.h"
#include "CMonitorWidget.h"
#include "CPaneLanguage.h"
#include "CPlaybackToolBar.h"
#include "CPlaybackWidget.h"
#include "CSkinSettings.h"
#include "PageLayout.h"
#include "QMyLabel.h"

#include <QMouseEvent>
#include <QThread>

namespace {

const int kDragCursor = 11;
const int kDragEndCursor = 12;

} // namespace

CVideoPane::CVideoPane(QWidget* parent, _WND_TYPE kind, int paneCount)
    : QWidget(parent), m_kind(kind), m_paneCount(qMax(paneCount, 0)) {
    CSkinSettings::Instance();
    m_dragAllowed.fill(false, m_paneCount);
    if (m_kind == WND_TYPE_MONITOR) {
        for (int i = 0; i < m_paneCount; ++i) {
            auto* pane = new CMonitorWidget(this, i);
            pane->hide();
            m_panes.append(pane);
            // The filter lets the grid see the mouse events of monitor panes, which is what makes
            // dragging one pane onto another work.
            pane->installEventFilter(this);
            m_dragAllowed[i] = true;
        }
        m_monitorBar = new CMonitorToolBar(this);
        // Qt calls slots in the order they were connected, so the grid has its new layout before
        // listeners of sig_wndNumberChanged hear of the new size.
        connect(m_monitorBar, &CMonitorToolBar::changePageNum, this, &CVideoPane::slot_changePageNo);
        connect(m_monitorBar, &CMonitorToolBar::changePageNum, this, &CVideoPane::sig_wndNumberChanged);
        connect(m_monitorBar, &CMonitorToolBar::wndBtnClicked, this,
                qOverload<Btn_type_EX>(&CVideoPane::slot_OnWndBtnClicked));
        connect(m_monitorBar, &CMonitorToolBar::voiceChanged, this, &CVideoPane::slot_VoiceChanged);
    } else if (m_kind == WND_TYPE_ALARM) {
        for (int i = 0; i < m_paneCount; ++i) {
            auto* pane = new CAlarmWidget(this, i);
            pane->hide();
            m_panes.append(pane);
        }
    } else {
        for (int i = 0; i < m_paneCount; ++i) {
            auto* pane = new CPlaybackWidget(this, i);
            pane->hide();
            m_panes.append(pane);
        }
        m_playbackBar = new CPlaybackToolBar(this);
        connect(m_playbackBar, &CPlaybackToolBar::wndBtnClicked, this,
                qOverload<Btn_type_EX>(&CVideoPane::slot_OnWndBtnClicked));
        connect(m_playbackBar, &CPlaybackToolBar::voiceChanged, this, &CVideoPane::slot_VoiceChanged);
        connect(m_playbackBar, &CPlaybackToolBar::playposeChanged, this, &CVideoPane::slot_SliderMoved);
        connect(m_playbackBar, &CPlaybackToolBar::sig_TimerSliderMoved, this, &CVideoPane::slot_TimerSliderMoved);
        connect(m_playbackBar, &CPlaybackToolBar::sig_TimerSliderDbClicked, this, &CVideoPane::slot_TimerSliderDbClick);
    }
}

CVideoPane::~CVideoPane() {
    // The settings are shared, so another grid that still exists gets a new object at its next
    // Instance() call; resizeEvent() asks for it each time and keeps no pointer.
    CSkinSettings::Discard();
}

bool CVideoPane::IsPlayback() const {
    // The kind is tested too, because the constructor gives a playback bar to whatever kind is
    // neither monitor nor alarm.
    return m_kind == WND_TYPE_PLAYBACK && m_playbackBar;
}

CVideoWidget* CVideoPane::GetVideoWidget(int pane) const {
    return pane >= 0 && pane < m_panes.size() ? m_panes.at(pane) : nullptr;
}

void* CVideoPane::GetHWND(int pane) {
    CVideoWidget* widget = GetVideoWidget(pane);
    // The cast to QWidget* before the conversion to void* fixes which address is handed out; a
    // caller has to cast it back to QWidget*.
    return widget ? static_cast<QWidget*>(widget->Surface()) : nullptr;
}

void CVideoPane::ResetWnd(int pane) {
    if (pane == m_current)
        SetToolBtnEnable(false, false);
    if (CVideoWidget* widget = GetVideoWidget(pane))
        emit widget->sig_resetWnd();
}

void CVideoPane::SetToolBtnEnable(bool enable, bool audioEnable) {
    if (m_kind == WND_TYPE_MONITOR)
        m_monitorBar->EnableButtons(enable, audioEnable);
    else if (IsPlayback())
        m_playbackBar->SetToolBtnEnable(enable, audioEnable);
}

void CVideoPane::SetWndBtnState(int pane, Btn_type_EX type, int state) {
    if (pane == m_current) {
        if (m_kind == WND_TYPE_MONITOR)
            m_monitorBar->setWndBtnState(type, state);
        else if (IsPlayback())
            m_playbackBar->SetWndBtnState(type, state);
    }
    // When no pane is active, -1 matches m_current, so the toolbar has taken the state above and
    // there is no pane to update.
    if (pane == -1)
        return;
    // Just these three types are also passed to the pane, with a non-zero state meaning on.
    if (type == BTN_RECORD)
        SetWndRecord(pane, state != 0);
    else if (type == BTN_AUDIO)
        SetWndAudio(pane, state != 0);
    else if (type == BTN_PLAY)
        SetWndPlay(pane, state != 0);
}

void CVideoPane::SetWndCheck(int pane, Btn_type_EX type, bool on) {
    if (CVideoWidget* widget = GetVideoWidget(pane))
        emit widget->sig_setBtnCheck(type, on);
}

void CVideoPane::SetWndAudio(int pane, bool on) {
    SetWndCheck(pane, BTN_AUDIO, on);
}

void CVideoPane::SetWndRecord(int pane, bool on) {
    SetWndCheck(pane, BTN_RECORD, on);
}

void CVideoPane::SetWndPlay(int pane, bool on) {
    SetWndCheck(pane, BTN_PLAY, on);
}

void CVideoPane::SetShowWndNo(int count) {
    if (m_kind == WND_TYPE_MONITOR)
        m_monitorBar->SetShowWndNo(count);
    // If the toolbar has already caused the change, the repeated count alters nothing.
    slot_changePageNo(count);
}

void CVideoPane::ShowSinglePane(int pane) {
    if (pane < 0 || pane >= m_paneCount)
        return;
    for (int i = 0; i < qMin(m_pageSize, m_panes.size()); ++i) {
        if (i != pane)
            m_panes.at(i)->hide();
    }
    // The pane shown alone before may lie beyond the page: after ShowSinglePane(5) the page size
    // is 1, so the loop above looks at pane 0 alone and pane 5 has to be hidden here.
    if (m_singlePane != pane)
        m_panes.at(m_singlePane)->hide();
    // A page size of 1 does not mean pane 0: m_singlePane says which pane fills the view, and it
    // must be set before updatePages() reads it.
    m_singlePane = pane;
    m_pageSize = 1;
    m_viewMode = SingleView;
    slot_setActiveWnd(pane);
    updatePages();
    update();
}

bool CVideoPane::IsShown(int pane) const {
    if (pane < 0)
        return false;
    // In the zoomed view the whole page counts as shown, including the panes hidden in favour of
    // the enlarged one.
    return m_viewMode == SingleView ? pane == m_singlePane : pane < m_pageSize;
}

void CVideoPane::SetLanguageFile(const QString& path) {
    CPaneLanguage::SetLanguageFile(path);
}

// The text kinds pass 0 as the value; the speed kind does the reverse, with a value and an empty
// text.
void CVideoPane::SetMessage(int pane, const QString& text) {
    if (CVideoWidget* widget = GetVideoWidget(pane))
        emit widget->sig_wndMesInfo(WND_MSG_MESSAGE, 0, text);
}

void CVideoPane::SetNote(int pane, const QString& text) {
    if (CVideoWidget* widget = GetVideoWidget(pane))
        emit widget->sig_wndMesInfo(WND_MSG_NOTE, 0, text);
}

void CVideoPane::SetPictureGone(int pane, const QString& text) {
    if (CVideoWidget* widget = GetVideoWidget(pane))
        emit widget->sig_wndMesInfo(WND_MSG_PICTURE_GONE, 0, text);
}

void CVideoPane::SetMessageUntilPicture(int pane, const QString& text) {
    if (CVideoWidget* widget = GetVideoWidget(pane))
        emit widget->sig_wndMesInfo(WND_MSG_UNTIL_PICTURE, 0, text);
}

void CVideoPane::SetTitle(int pane, const QString& text) {
    if (CVideoWidget* widget = GetVideoWidget(pane))
        emit widget->sig_wndMesInfo(WND_MSG_TITLE, 0, text);
}

void CVideoPane::SetSpeedInfo(int pane, int speed) {
    if (CVideoWidget* widget = GetVideoWidget(pane))
        emit widget->sig_wndMesInfo(WND_MSG_SPEED, speed, QString());
}

void CVideoPane::SetActiveWnd(int pane) {
    slot_setActiveWnd(pane);
}

void CVideoPane::SetFunctionParam(int pane, int mode) {
    if (QThread::currentThread() != thread()) {
        // The monitor-scheme runner calls from its own thread while the GUI thread may wait for that
        // runner to stop: hand the call over without waiting for it.
        bool first = false;
        {
            std::lock_guard<std::mutex> lock(m_queuedLock);
            // Only a call that finds the queue empty posts an event; calls added before that event
            // runs are picked up by it. Once the queue has been emptied, the next call posts
            // again.
            first = m_queued.empty();
            m_queued.push_back({pane, mode});
        }
        // The call names a slot: Qt makes and reads the event in its own code, ours reads nothing of it.
        if (first)
            QMetaObject::invokeMethod(this, "ApplyQueuedFunctionParams", Qt::QueuedConnection);
        return;
    }
    // Earlier calls from the other thread go first; otherwise their event, arriving later, would
    // overwrite the newer mode set here.
    ApplyQueuedFunctionParams();
    ApplyFunctionParam(pane, mode);
}

void CVideoPane::ApplyQueuedFunctionParams() {
    std::vector<FunctionParam> queued;
    {
        std::lock_guard<std::mutex> lock(m_queuedLock);
        // Swapping keeps the lock short and lets the modes be applied without holding it. If a
        // direct call has emptied the queue already, the event finds nothing to do.
        queued.swap(m_queued);
    }
    // Order matters: {2, 1} followed by {2, 0} leaves pane 2 in mode 0.
    for (const FunctionParam& call : queued)
        ApplyFunctionParam(call.pane, call.mode);
}

void CVideoPane::ApplyFunctionParam(int pane, int mode) {
    CVideoWidget* widget = GetVideoWidget(pane);
    if (!widget)
        return;
    widget->SetFunctionMode(mode);
    // Mode 0 is the one in which a pane may be dragged; the null check above also keeps this index
    // in range.
    m_dragAllowed[pane] = mode == 0;
}

void CVideoPane::SetProgressValue(int pane, int value) {
    // Progress of a pane that is not active is dropped, not stored, because the bar shows a single
    // position.
    if (IsPlayback() && pane == m_current)
        m_playbackBar->SetProgressValue(value);
}

void CVideoPane::SetVoiceValue(int pane, int value) {
    if (pane != m_current)
        return;
    if (m_kind == WND_TYPE_MONITOR)
        m_monitorBar->setVoiceValue(value);
    else if (IsPlayback())
        m_playbackBar->SetVoiceValue(value);
}

int CVideoPane::GetCurrentWnd() const {
    return m_current;
}

QString CVideoPane::GetSpeedInfo() const {
    CVideoWidget* widget = GetVideoWidget(m_current);
    return widget ? widget->GetSpeedText() : QString();
}

void CVideoPane::ChangePlaybackViewType(PlaybackViewType type) {
    if (m_playbackBar)
        m_playbackBar->ChangePlaybackViewType(type);
}

void CVideoPane::GetSelectedTime(short& startHour, short& startMinute, short& startSecond, short& endHour,
                                 short& endMinute, short& endSecond) {
    // Without a playback bar the six outputs keep what the caller put in them, so they should be
    // initialised beforehand.
    if (m_playbackBar)
        m_playbackBar->GetSelectedTime(startHour, startMinute, startSecond, endHour, endMinute, endSecond);
}

void CVideoPane::SetTimerSliderPose(const short& hour, const short& minute, const short& second) {
    if (m_playbackBar)
        m_playbackBar->SetTimerSliderPose(hour, minute, second);
}

void CVideoPane::SetTimerPeriod(const unsigned int* colors) {
    if (m_playbackBar)
        m_playbackBar->SetTimerPeriod(colors);
}

void CVideoPane::CalcPageRect(QRect& rect, int index, QRect area) {
    rect = PageLayout::PaneRect(m_pageSize, index, area);
}

// Places and shows panes, but hides them only in the zoomed view; for the other views the caller
// must first hide the panes that leave the page.
void CVideoPane::updatePages() {
    const int shown = qMin(m_pageSize, m_panes.size());
    switch (m_viewMode) {
    case GridView:
        for (int i = 0; i < shown; ++i) {
            QRect rect;
            CalcPageRect(rect, i, m_paneArea);
            m_panes.at(i)->setGeometry(rect);
            m_panes.at(i)->show();
        }
        break;
    case SingleView:
        if (shown > 0) {
            m_panes.at(m_singlePane)->setGeometry(m_paneArea);
            m_panes.at(m_singlePane)->show();
        }
        break;
    case ZoomedView:
        for (int i = 0; i < shown; ++i) {
            // The enlarged pane is the active one, so activating another pane changes which is
            // enlarged at the next layout.
            if (i == m_current) {
                m_panes.at(i)->setGeometry(m_paneArea);
                m_panes.at(i)->show();
            } else {
                m_panes.at(i)->hide();
            }
        }
        break;
    }
}

// The same size still counts as a change when a pane other than 0 is shown alone; otherwise it is
// ignored, which leaves a zoomed pane zoomed. A size of 0 is accepted and hides the page.
void CVideoPane::slot_changePageNo(int count) {
    // A negative size is bad input and ignored like one above the pane count.
    if ((count != m_pageSize || m_singlePane != 0) && count <= m_paneCount && count >= 0) {
        for (int i = count; i < m_pageSize; ++i)
            m_panes.at(i)->hide();
        // A pane shown alone stays only if it belongs to the new grid: pane 5 is hidden for a size
        // of 4 and kept for 9. For a size of 1, pane 0 takes its place.
        if (m_singlePane >= count || (count == 1 && m_singlePane != 0))
            m_panes.at(m_singlePane)->hide();
        m_singlePane = 0;
        m_pageSize = count;
        // An active pane outside the new page would be out of sight, so pane 0 takes over: with
        // pane 6 active, a change to 4 activates pane 0.
        if (m_current == -1 || m_current >= count)
            slot_setActiveWnd(0);
        m_viewMode = count == 1 ? SingleView : GridView;
        updatePages();
    }
    update();
}

// The number is not checked: -1 deactivates the old pane and leaves none active.
void CVideoPane::slot_setActiveWnd(int pane) {
    if (pane == m_current)
        return;
    if (CVideoWidget* widget = GetVideoWidget(pane))
        widget->SetActive(true);
    if (CVideoWidget* previous = GetVideoWidget(m_current))
        previous->SetActive(false);
    // Set before the signal, so listeners that call GetCurrentWnd() get the new pane.
    m_current = pane;
    emit sig_activeWnd(pane);
}

void CVideoPane::slot_OnRightMouseClick(int pane) {
    emit sig_OnRightMouseClick(pane);
}

void CVideoPane::slot_OnWndBtnClicked(int pane, Btn_type_EX code) {
    emit sig_OnWndBtnClick(pane, code);
}

void CVideoPane::slot_OnWndBtnClicked(Btn_type_EX code) {
    // Toolbar clicks carry no pane number, so the active pane is filled in; a click is dropped
    // when IsShown() denies that pane, as it does for -1.
    if (IsShown(m_current))
        emit sig_OnWndBtnClick(m_current, code);
}

void CVideoPane::slot_dbWndClick(int pane, int regionZoom) {
    if (regionZoom == 1) {
        emit sig_DbClickWnd(pane);
        return;
    }
    const int shown = qMin(m_pageSize, m_panes.size());
    // The double click toggles between grid and zoomed view; a single view stays as it is.
    if (m_viewMode == GridView) {
        for (int i = 0; i < shown; ++i)
            m_panes.at(i)->hide();
        if (CVideoWidget* widget = GetVideoWidget(pane)) {
            widget->setGeometry(m_paneArea);
            widget->show();
        }
        // From here on updatePages() enlarges m_current, so the clicked pane has to be the active
        // one to stay enlarged after a resize.
        m_viewMode = ZoomedView;
    } else if (m_viewMode == ZoomedView) {
        m_viewMode = GridView;
        updatePages();
    }
}

void CVideoPane::slot_SliderMoved(int position) {
    emit sig_SliderMoved(m_current, position);
}

void CVideoPane::slot_VoiceChanged(int volume) {
    emit sig_VoiceChanged(m_current, volume);
}

void CVideoPane::slot_TimerSliderMoved() {
    emit sig_TimerSliderReleased(m_current);
}

void CVideoPane::slot_TimerSliderDbClick() {
    emit sig_TimerSliderdbClicked(m_current);
}

void CVideoPane::slot_MouseBtnRelease() {}

int CVideoPane::PointAtTheWind(QEvent* event) {
    // Dragging needs a second pane to drop on, so outside the grid view no pane is reported.
    if (m_viewMode != GridView)
        return -1;
    // The event must be a mouse event. Its local position belongs to the filtered pane, so global
    // coordinates are compared; pane geometry is relative to the grid and is mapped to match.
    const QPoint at = static_cast<QMouseEvent*>(event)->globalPos();
    const int shown = qMin(m_pageSize, m_panes.size());
    for (int i = 0; i < shown; ++i) {
        const QRect& g = m_panes.at(i)->geometry();
        if (QRect(mapToGlobal(g.topLeft()), g.size()).contains(at))
            return i;
    }
    return -1;
}

bool CVideoPane::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const int pane = PointAtTheWind(event);
        // m_dragSource is updated only together with a true flag, so the move and release cases
        // test m_dragging before they use it.
        m_dragging = pane >= 0 && m_dragAllowed.value(pane);
        if (m_dragging)
            m_dragSource = pane;
        break;
    }
    case QEvent::MouseMove:
        if (m_dragging)
            m_panes.at(m_dragSource)->SetCursorKind(kDragCursor);
        break;
    case QEvent::MouseButtonRelease:
        if (m_dragging) {
            const int target = PointAtTheWind(event);
            // Dropping a pane on itself or outside the panes just ends the drag cursor.
            if (target >= 0 && target != m_dragSource) {
                // m_panes keeps its order here; acting on the exchange is left to listeners of the
                // signal.
                emit sig_ChangeWnd(m_dragSource, target);
                m_panes.at(target)->SetCursorKind(kDragEndCursor);
            } else {
                m_panes.at(m_dragSource)->SetCursorKind(kDragEndCursor);
            }
            m_dragging = false;
        }
        break;
    default:
        break;
    }
    // The filter watches without consuming: the base class returns false, so the pane gets its
    // events as well.
    return QWidget::eventFilter(watched, event);
}

void CVideoPane::resizeEvent(QResizeEvent* event) {
    const int w = width();
    const int h = height();
    if (m_kind == WND_TYPE_MONITOR) {
        const CSkinSettings* skin = CSkinSettings::Instance();
        const int t = m_monitorBar->height();
        const bool onTop = skin->BarPlace() == 0;
        m_monitorBar->setGeometry(0, onTop ? 0 : h - skin->BarHeight(), w, skin->BarHeight());
        m_paneArea = QRect(0, onTop ? skin->BarHeight() : 0, w, h - t);
    } else if (m_kind == WND_TYPE_ALARM) {
        m_paneArea = QRect(0, 0, w, h);
    } else if (m_kind == WND_TYPE_PLAYBACK) {
        // The toolbar is asked for the whole height; its maximum height of 125 limits it.
        const int t = m_playbackBar->height();
        // With a grid height of 600 and a bar 125 high, the bar starts at 475 and the panes get
        // the 475 pixels above it.
        m_playbackBar->setGeometry(0, h - t, w, h);
        const int edge = m_viewMode == ZoomedView ? 1 : 0;
        m_paneArea = QRect(edge, edge, w, h - t);
    }
    // Has to follow the new m_paneArea, otherwise the panes would be laid out for the previous
    // size.
    updatePages();
    QWidget::resizeEvent(event);
}
