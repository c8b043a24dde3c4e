// What the operator does with the mouse on the live grid: the pane menu, PTZ by mouse, the
// rectangle over the video, region zoom, double click and dragging one pane onto another.
#include "CDisplayWidget.h"

#include "CInitLanguage.h"
#include "CPlayWndInfo.h"
#include "CVideoPane.h"
#include "CommandMessage.h"
#include "DataCenter.h"
#include "DeviceRef.h"
#include "LiveViewHandle.h"
#include "MainWindowHost.h"
#include "MessagePoint.h"
#include "RuntimeState.h"

#include <QCursor>
#include <QMenu>

namespace {
// Window kind of a pane the operator opened; greater kinds belong to a running monitor scheme.
constexpr int kOperatorWindowKind = 1;
// The user's right to steer PTZ heads.
constexpr int kPtzRight = 2;
// Mouse functions of a pane.
constexpr int kMouseNone = -1;
constexpr int kMouseNormal = 0;
constexpr int kMousePtz = 1;
constexpr int kMouseZoom = 2;
// Action data of the pane menu's entries.
enum MenuAction { kActionPtz = 2, kActionZoom = 3, kActionClose = 4, kActionCloseAll = 5, kActionRecord = 6 };
// Makers whose panes show no PTZ simulation entry, and whose panes are neither zoomed nor exchanged.
constexpr int kMakerWithoutPtzMouse = 12;
bool MakerWithoutRegion(int maker) {
    return maker == 4 || maker == 9;
}
// Codes posted from here.
constexpr int kCodeSwapPanes = 156;
constexpr int kCodeDrawRect = 169;
constexpr int kCodeZoomRegion = 170;
constexpr int kNoPtzCommand = 255;

// The PTZ command of a mouse direction code (255: none).
int PtzCommandOf(int direction) {
    static const int kCommands[] = {0, 1, 2, 3, 32, 34, 33, 35, 4, 5};
    return direction >= 1 && direction <= 10 ? kCommands[direction - 1] : kNoPtzCommand;
}

// What the pointer work reads of a pane record, taken under the pane lock.
struct PaneView {
    bool exists = false;
    bool live = false;
    int deviceId = 0;
    int channel = 0;
    int streamType = 0;
    int windowKind = 0;
    int mouse = kMouseNone;
    bool recording = false;
    bool waiting = false; // for its device to come back
    intptr_t render = 0;
};

PaneView ViewOf(int pane) {
    PaneView view;
    RuntimeState* state = RuntimeState::GetInstance();
    auto lock = state->LockPlayWnds();
    CPlayWndInfo* record = state->GetPreviewWndInfo(pane);
    if (!record)
        return view;
    view.exists = true;
    view.live = record->m_nMode == 1;
    view.deviceId = record->m_nDevID;
    view.channel = record->m_nChannel;
    view.streamType = record->m_nStreamType;
    view.windowKind = record->m_nLiveGridKind;
    view.mouse = record->m_nFunctionMode;
    view.recording = record->m_bRecording != 0;
    view.waiting = record->m_bAwaitReconnect != 0;
    view.render = intptr_t(record->m_pRenderWnd);
    return view;
}

// The maker number of a device; -1 when the store does not know it.
int MakerOf(int deviceId) {
    DeviceRef device(DataCenter::GetInstance()->GetDevice(deviceId));
    return device ? device->DevFac : -1;
}
} // namespace

void CDisplayWidget::SetMouseFunction(int pane, int mode) {
    m_grid->SetFunctionParam(pane, mode);
    RuntimeState* state = RuntimeState::GetInstance();
    auto lock = state->LockPlayWnds();
    if (CPlayWndInfo* record = state->GetPreviewWndInfo(pane))
        record->m_nFunctionMode = mode;
}

// ---- the pane menu ----

void CDisplayWidget::slot_OnRBtnWnd(int pane) {
    const PaneView view = ViewOf(pane);
    if (!view.live)
        return;
    TakeMessageSeen(pane);
    const int maker = MakerOf(view.deviceId);
    if (maker < 0)
        return;
    DataCenter* store = DataCenter::GetInstance();
    QMenu menu(m_grid);
    menu.setObjectName(QStringLiteral("paneMenu"));
    auto add = [&menu](const QString& text, int data, bool checkable, bool checked) {
        QAction* action = menu.addAction(text);
        action->setData(data);
        action->setCheckable(checkable);
        action->setChecked(checked);
    };
    // PTZ by mouse sends PTZ commands: only for a user who may steer PTZ heads.
    if (maker != kMakerWithoutPtzMouse && store->HasRight(kPtzRight))
        add(LanguageText("Dis.Ptz simulate"), kActionPtz, true, view.mouse == kMousePtz);
    if (!MakerWithoutRegion(maker))
        add(LanguageText("Dis.Region enlarge"), kActionZoom, true, view.mouse == kMouseZoom);
    const bool recording = store->IsChannelRecording(DataCenter::ChannelKey(view.deviceId, view.channel)) != 0;
    // A pane waiting for its device has no video to record.
    if (recording || !view.waiting)
        add(LanguageText(recording ? "Dis.Stop Record" : "Dis.Start Record"), kActionRecord, false, false);
    menu.addSeparator();
    add(LanguageText("Dis.Close Video"), kActionClose, false, false);
    add(LanguageText("Dis.Close All Video"), kActionCloseAll, false, false);
    connect(&menu, &QMenu::triggered, this, &CDisplayWidget::slot_OnMenuTriggered);
    menu.exec(QCursor::pos());
}

void CDisplayWidget::slot_OnMenuTriggered(QAction* action) {
    const int pane = RuntimeState::GetInstance()->m_nActiveLiveWnd;
    const PaneView view = ViewOf(pane);
    if (!action || !view.live)
        return;
    LiveViewHandle* live = LiveViewHandle::GetInstance();
    switch (action->data().toInt()) {
    case kActionPtz:
        if (view.mouse == kMousePtz) {
            SetMouseFunction(pane, kMouseNormal);
        } else {
            SetMouseFunction(pane, kMousePtz);
            if (view.mouse == kMouseZoom)
                PostZoom(pane, QPoint(), QPoint());
        }
        break;
    case kActionZoom:
        if (view.mouse == kMouseZoom) {
            PostZoom(pane, QPoint(), QPoint());
            SetMouseFunction(pane, kMouseNormal);
        } else {
            SetMouseFunction(pane, kMouseZoom);
        }
        break;
    case kActionClose:
        if (ConfirmCloseRecording(pane))
            live->CloseWindowVideo(pane, kOperatorWindowKind);
        SetMouseFunction(pane, kMouseNone);
        break;
    case kActionCloseAll:
        for (int i = 0; i < RuntimeState::kLivePanes; ++i)
            live->CloseWindowVideo(i, kOperatorWindowKind);
        m_grid->SetFunctionParam(pane, kMouseNone);
        break;
    case kActionRecord:
        ShowRecordResult(live->ToggleRecording(pane));
        break;
    default:
        break;
    }
}

// ---- mouse PTZ ----

void CDisplayWidget::slot_OnPTZSend(int, int direction, int action) {
    // The same right as the PTZ panel's: no PTZ command leaves for a user without it.
    if (!DataCenter::GetInstance()->HasRight(kPtzRight))
        return;
    const int command = PtzCommandOf(direction);
    if (command == kNoPtzCommand)
        return;
    LiveViewHandle::GetInstance()->SendPtzCommand(command, action, 0);
}

// ---- rectangle, region zoom and double click ----

void CDisplayWidget::PostPaneRegion(int code, int pane, QPoint first, QPoint second, int enable) {
    const PaneView view = ViewOf(pane);
    if (!view.live)
        return;
    CommandMessage message;
    message.code = code;
    message.kind = 2;
    message.param1 = view.channel;
    message.param2 = view.streamType;
    message.param5 = view.render;
    message.deviceId = view.deviceId;
    message.param8 = pane;
    if (code == kCodeZoomRegion)
        message.param3 = enable;
    PutPoint(message.text, first);
    PutPoint(message.text2, second);
    MainWindowHost::Get()->Post(&message);
}

void CDisplayWidget::PostZoom(int pane, QPoint first, QPoint second) {
    const bool bothZero = first.isNull() && second.isNull();
    const int enable = first.x() > std::max(second.x(), 0) || bothZero ? 0 : 1;
    PostPaneRegion(kCodeZoomRegion, pane, first, second, enable);
}

void CDisplayWidget::slot_RectanglePoint(int pane, QPoint first, QPoint second) {
    PostPaneRegion(kCodeDrawRect, pane, first, second, 0);
}

void CDisplayWidget::slot_RealRange(int pane, QPoint first, QPoint second) {
    PostZoom(pane, first, second);
}

void CDisplayWidget::slot_DbClickWnd(int pane) {
    if (ViewOf(pane).mouse != kMouseZoom)
        return;
    PostZoom(pane, QPoint(), QPoint());
    SetMouseFunction(pane, kMouseNormal);
}

// ---- pane exchange ----

void CDisplayWidget::slot_ExchangeDisplay(int source, int target) {
    const PaneView from = ViewOf(source);
    const PaneView to = ViewOf(target);
    if (!from.exists || !to.exists || (!from.live && !to.live))
        return;
    if (from.windowKind > kOperatorWindowKind || to.windowKind > kOperatorWindowKind)
        return;
    for (const PaneView* view : {&from, &to}) {
        if (MakerWithoutRegion(MakerOf(view->deviceId)))
            return;
    }
    CommandMessage message;
    message.code = kCodeSwapPanes;
    message.kind = 0;
    message.param1 = from.deviceId;
    message.param2 = to.deviceId;
    message.param3 = from.channel;
    message.param4 = to.channel;
    message.param5 = from.render;
    message.param6 = to.render;
    message.deviceId = source;
    message.param7 = target;
    MainWindowHost::Get()->Post(&message);
}
