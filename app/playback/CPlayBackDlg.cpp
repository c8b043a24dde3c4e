#include "CPlayBackDlg.h"

#include "CPlayBackMdl.h"
#include "CPlaybackHandle.h"
#include "CVideoPane.h"
#include "DayTimeline.h"
#include "PaneRecordBinding.h"
#include "RuntimeState.h"

#include <QVBoxLayout>

CPlayBackDlg::CPlayBackDlg(QWidget* parent, CPlaybackHandle* facade)
    : QWidget(parent, Qt::Dialog | Qt::FramelessWindowHint),
      m_facade(facade ? facade : CPlaybackHandle::GetInstance()) {
    setObjectName(QStringLiteral("CPlayBackDlg"));
    m_grid = new CVideoPane(this, WND_TYPE_PLAYBACK, RuntimeState::kPlaybackPanes);
    m_grid->setObjectName(QStringLiteral("playbackGrid"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_grid);
    BindPaneRecords(m_grid, RuntimeState::kPlaybackPanes, &RuntimeState::BindPlaybackWnd);
    RuntimeState* state = RuntimeState::GetInstance();
    connect(m_grid, &CVideoPane::sig_activeWnd, this, [state](int pane) { state->m_nActivePlaybackWnd = pane; });
    m_facade->SetPage(this);
    connect(m_facade, &CPlaybackHandle::sig_activeWnd, this, &CPlayBackDlg::slot_onActiveWnd);
}

CPlayBackDlg::~CPlayBackDlg() {
    if (m_facade->Page() == this)
        m_facade->SetPage(nullptr);
}

int CPlayBackDlg::OnResponse(const CommandMessage& request, const CommandMessage& response) {
    if (response.code == CPlayBackMdl::kCodeStart || response.code == CPlayBackMdl::kCodeStop)
        m_facade->OnResponse(request, response);
    return 0;
}

int CPlayBackDlg::OnEvent(const CommandMessage& event) {
    if (event.code != kEventPlaybackProgress)
        return 0;
    m_facade->OnEvent(event);
    emit sig_PlaybackProgress(event.deviceId, event.param1, event.param7);
    return 0;
}

void CPlayBackDlg::EmitFlushDownLoadStatus(int sessionId, int state, const QString& text) {
    emit sig_FlushDownLoadStatus(sessionId, state, text);
}

void CPlayBackDlg::EmitResetWndBtnStatus(int pane) {
    emit sig_ResetWndBtnStatus(pane);
}

void CPlayBackDlg::ShowOnGeometry(const QRect& geometry, bool fullScreen) {
    setGeometry(geometry);
    if (fullScreen)
        showFullScreen();
    else
        showNormal();
    raise();
}

void CPlayBackDlg::SetMaxButtonChecked(bool checked) {
    m_maxChecked = checked;
}

void CPlayBackDlg::slot_UpDateDevice(long) {}
void CPlayBackDlg::slot_InsertDev(long, int) {}
void CPlayBackDlg::slot_DelGroupDev(long, long, int) {}

void CPlayBackDlg::slot_onActiveWnd(int pane) {
    DayTimeline timeline;
    {
        RuntimeState* state = RuntimeState::GetInstance();
        auto lock = state->LockPlayWnds();
        const CPlayWndInfo* info = state->GetPlaybackWndInfo(pane);
        if (!info || !info->DayTimeline())
            return;
        std::copy(info->DayTimeline(), info->DayTimeline() + timeline.size(), timeline.begin());
    }
    m_grid->SetTimerPeriod(timeline.data());
}
