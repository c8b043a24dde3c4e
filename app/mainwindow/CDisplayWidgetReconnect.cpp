// The reconnect pass: panes the operator opened wait, marked, while their device is offline; once a
// second each marked pane of a device that is online again gets one open of its channel. The live
// module's open result allows the next open of the channel and, on success, clears the mark and
// resumes the pane's local recording (LiveViewHandle); the timer halts on the first pass that finds
// no pane marked.
#include "CDisplayWidget.h"

#include "CPlayWndInfo.h"
#include "ChannelPlayState.h"
#include "CommandMessage.h"
#include "DataCenter.h"
#include "MainWindowHost.h"
#include "RuntimeState.h"

namespace {
constexpr int kCodeOpenVideo = 160;
constexpr int kDeviceOnline = 2;
} // namespace

void CDisplayWidget::slot_TimerOut() {
    RuntimeState* state = RuntimeState::GetInstance();
    DataCenter* store = DataCenter::GetInstance();
    bool marked = false;
    for (int pane = 0; pane < RuntimeState::kLivePanes; ++pane) {
        CPlayWndInfo* record = state->GetPreviewWndInfo(pane);
        CommandMessage open;
        {
            auto lock = state->LockPlayWnds();
            if (!record || !record->m_bAwaitReconnect)
                continue;
            open.code = kCodeOpenVideo;
            open.kind = 2;
            open.param1 = record->m_nChannel;
            open.param2 = record->m_nStreamType;
            open.param3 = record->m_nLiveGridKind;
            open.param5 = intptr_t(record->m_pRenderWnd);
            open.param6 = intptr_t(record->m_hWnd);
            open.deviceId = record->m_nDevID;
            open.param8 = pane;
        }
        marked = true;
        if (store->GetDeviceStatus(open.deviceId) != kDeviceOnline)
            continue;
        const QByteArray key = DataCenter::ChannelKey(open.deviceId, open.param1);
        ChannelPlayState play;
        store->GetChannelPlayState(key, &play);
        if (play.openAnswered != 1 || play.opened != 0)
            continue;
        play.openAnswered = 0;
        store->SetChannelPlayState(key, play);
        MainWindowHost::Get()->Post(&open);
    }
    if (!marked)
        m_reconnectTimer.stop();
}
