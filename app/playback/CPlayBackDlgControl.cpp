// The control half of the playback page: the answers and events of the bus, the emitters the facade
// uses, and the slots that reach the panes. Playing, seeking and the search answers come with the
// device record search; until then those slots leave everything as it is.
#include "CPlayBackDlg.h"

#include "BusCodes.h"
#include "CDownloadList.h"
#include "CPlayBackMdl.h"
#include "CPlaybackHandle.h"
#include "CVideoPane.h"
#include "RuntimeState.h"
#include "TipsDlg.h"

void CPlayBackDlg::OnRequestResult(const CommandMessage& request, const CommandMessage& response) {
    if (request.code == CPlayBackMdl::kCodeStart || request.code == CPlayBackMdl::kCodeStop)
        m_facade->OnResponse(request, response);
}

void CPlayBackDlg::OnPlaybackEvent(const CommandMessage& event) {
    m_facade->OnEvent(event);
    if (event.code == kEventPlaybackProgress)
        emit sig_PlaybackProgress(event.deviceId, event.param1, event.param7);
}

void CPlayBackDlg::ShowWndMessage(int pane, const QString& text) {
    bool playing = false;
    {
        RuntimeState* state = RuntimeState::GetInstance();
        auto lock = state->LockPlayWnds();
        const CPlayWndInfo* info = state->GetPlaybackWndInfo(pane);
        playing = info && info->m_nMode != 0;
    }
    emit sig_SetWndMessage(pane, playing ? text : QString());
}

void CPlayBackDlg::EmitResetWndBtnStatus(int pane) {
    if (pane >= 0 && pane < kPanes)
        emit sig_ResetWndBtnStatus(pane);
}

void CPlayBackDlg::EmitFlushDownLoadStatus(int sessionId, int state, const QString& text) {
    emit sig_FlushDownLoadStatus(static_cast<unsigned long>(static_cast<uint32_t>(sessionId)), state, text);
}

void CPlayBackDlg::slot_SetWndPose(int pane, unsigned long value, bool isTime) {
    if (!isTime) {
        m_pVideoPane->SetProgressValue(pane, int(value));
        return;
    }
    const QTime time = QDateTime::fromSecsSinceEpoch(qint64(value)).time();
    m_pVideoPane->SetTimerSliderPose(short(time.hour()), short(time.minute()), short(time.second()));
}

void CPlayBackDlg::slot_Messagebox(QString title, QString text) {
    TipsDlg tip(this);
    tip.ShowTip(text, title, true, 0);
}

void CPlayBackDlg::slot_ResetWndBtnStatus(int pane) {
    m_pVideoPane->ResetWnd(pane);
}

void CPlayBackDlg::slot_SetWndBtnStatus(int pane, Btn_type_EX button, int state) {
    m_pVideoPane->SetWndBtnState(pane, button, state);
}

void CPlayBackDlg::slot_SetWndMessage(int pane, QString text) {
    m_pVideoPane->SetMessage(pane, text);
}

void CPlayBackDlg::slot_SetSpeedInfo(int pane, int speed) {
    m_pVideoPane->SetSpeedInfo(pane, speed);
}

void CPlayBackDlg::slot_VoiceChange(int pane, int level) {
    m_facade->SetVolume(pane, level);
}

void CPlayBackDlg::slot_SliderMoved(int, int) {}
void CPlayBackDlg::slot_BtnClicked(int, Btn_type_EX) {}
void CPlayBackDlg::slot_StartFilePlayback(Series_Play_Info_t) {}
void CPlayBackDlg::slot_StartTimePlayback() {}
void CPlayBackDlg::slot_SeekTimePlayback(int) {}
void CPlayBackDlg::slot_chanelListChange(long, int, QDateTime, QDateTime, int) {}
