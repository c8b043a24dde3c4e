#include "CPlayBackDlg.h"

#include "CPlayBackMdl.h"
#include "CPlaybackHandle.h"
#include "CVideoPane.h"
#include "DayTimeline.h"
#include "RuntimeState.h"

CPlayBackDlg::CPlayBackDlg(QWidget* parent, CPlaybackHandle* facade)
    : QWidget(parent), m_facade(facade ? facade : CPlaybackHandle::GetInstance()) {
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

void CPlayBackDlg::slot_onActiveWnd(int pane) {
    if (!m_grid)
        return;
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
