// The reconnect pass: panes the operator opened, and alarm panes whose stay goes on, wait, marked,
// while their device is offline; once a second each marked pane of a device that is online again gets
// one open of its channel. The live module's open result allows the next open of the channel and, on
// success, clears the mark and resumes the pane's local recording (LiveViewHandle); the timer halts on
// the first pass that finds no pane marked.
#include "CDisplayWidget.h"

#include "CPlayWndInfo.h"
#include "ChannelPlayState.h"
#include "CommandMessage.h"
#include "DataCenter.h"
#include "DeviceRef.h"
#include "MainWindowHost.h"
#include "RuntimeState.h"

namespace {
constexpr int kCodeOpenVideo = 160;
constexpr int kDeviceOnline = 2;

// The open of a marked pane's channel; false for a pane that is not marked.
bool ReopenOf(CPlayWndInfo* record, int pane, CommandMessage* open) {
    auto lock = RuntimeState::GetInstance()->LockPlayWnds();
    if (!record || !record->m_bAwaitReconnect)
        return false;
    open->code = kCodeOpenVideo;
    open->kind = 2;
    open->param1 = record->m_nChannel;
    open->param2 = record->m_nStreamType;
    open->param3 = record->m_nLiveGridKind;
    open->param5 = intptr_t(record->m_pRenderWnd);
    open->param6 = intptr_t(record->m_hWnd);
    open->deviceId = record->m_nDevID;
    open->param8 = pane;
    return true;
}
} // namespace

void CDisplayWidget::slot_TimerOut() {
    RuntimeState* state = RuntimeState::GetInstance();
    DataCenter* store = DataCenter::GetInstance();
    QList<CommandMessage> marked;
    for (int pane = 0; pane < RuntimeState::kLivePanes; ++pane) {
        CommandMessage open;
        if (ReopenOf(state->GetPreviewWndInfo(pane), pane, &open))
            marked.append(open);
    }
    for (int pane = 0; pane < RuntimeState::kAlarmPanes; ++pane) {
        CommandMessage open;
        if (!ReopenOf(state->GetAlarmWndInfo(pane), pane, &open))
            continue;
        // As the pop-up opens it: the peer-to-peer paths ask for the sub stream.
        DeviceRef device(store->GetDevice(open.deviceId));
        if (device && device->bIp >= 3)
            open.param2 = 2;
        marked.append(open);
    }
    for (CommandMessage& open : marked) {
        if (store->GetDeviceStatus(open.deviceId) != kDeviceOnline)
            continue;
        const QByteArray key = DataCenter::ChannelKey(open.deviceId, open.param1);
        ChannelPlayState play;
        store->GetChannelPlayState(key, &play);
        // One open of a channel at a time; a channel open in a pane of another kind (a live pane and an
        // alarm pane showing one camera) is added to.
        const int kindBit = 1 << (open.param3 - 1);
        if (play.openAnswered != 1 || (play.opened != 0 && (play.windowKinds & kindBit) != 0))
            continue;
        play.openAnswered = 0;
        store->SetChannelPlayState(key, play);
        MainWindowHost::Get()->Post(&open);
    }
    if (marked.isEmpty())
        m_reconnectTimer.stop();
}
