#include "CAlarmVideoDlg.h"

#include "BusCodes.h"
#include "CPlayWndInfo.h"
#include "CVideoPane.h"
#include "DataCenter.h"
#include "LiveViewHandle.h"
#include "MainWindowHost.h"
#include "RuntimeState.h"

#include <QVBoxLayout>

#include <cstring>

CAlarmVideoDlg::CAlarmVideoDlg(QWidget* parent) : QWidget(parent, Qt::Dialog) {
    setObjectName(QStringLiteral("CAlarmVideoDlg"));
    m_grid = new CVideoPane(this, WND_TYPE_ALARM, kPanes);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_grid);
    resize(800, 600);
}

void CAlarmVideoDlg::ShowAlarmLink(PendingLinkage linkage) {
    linkage.item = nullptr;
    m_shown.Add(linkage);
}

void CAlarmVideoDlg::OpenAlarmVideo(int deviceId, int channel, int value, int pane, bool capture, const QString& text,
                                    int reason) {
    RuntimeState* state = RuntimeState::GetInstance();
    CommandMessage open;
    open.code = 160;
    open.kind = kMessageNotify;
    open.deviceId = deviceId;
    open.param1 = channel;
    open.param3 = 2;
    open.param4 = reason;
    open.param7 = capture ? 1 : 0;
    open.param8 = pane;
    open.param9 = value;
    const QByteArray bytes = text.toUtf8();
    std::strncpy(open.text, bytes.constData(), sizeof open.text - 1);
    {
        auto lock = state->LockPlayWnds();
        CPlayWndInfo* record = state->GetAlarmWndInfo(pane);
        if (!record)
            return;
        open.param5 = intptr_t(record->m_pRenderWnd);
        open.param6 = intptr_t(record->m_hWnd);
    }
    DataCenter* store = DataCenter::GetInstance();
    if (store->GetDeviceStatus(deviceId) != 2) {
        CommandMessage login;
        login.code = kCodeLoginDevice;
        login.deviceId = deviceId;
        login.linkId = LiveViewHandle::GetInstance()->ParkRequest(open);
        MainWindowHost::Get()->Post(&login);
        return;
    }
    {
        auto lock = state->LockPlayWnds();
        CPlayWndInfo* record = state->GetAlarmWndInfo(pane);
        record->m_nDevID = deviceId;
        record->m_nChannel = channel;
        record->m_nStreamType = 0;
        record->m_nPlayStatus = 1;
        record->m_nMode = 1;
        record->m_nLiveGridKind = 2;
    }
    MainWindowHost::Get()->Post(&open);
}
