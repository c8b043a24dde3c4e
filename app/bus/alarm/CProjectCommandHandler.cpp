/*
 * Lets the monitor-scheme runner look at and change the live grid. Each decision reads a pane's
 * record under the play-window lock; the lock is dropped before the live-view facade is asked to
 * open or close anything, so a pane can change between the two. The window kind given at opening
 * later tells the scheme's panes from the operator's. Operator views closed for a scheme are
 * remembered by pane until they are given back or dropped.
 */
#include "CProjectCommandHandler.h"

#include "CPlayWndInfo.h"
#include "LiveViewHandle.h"
#include "RuntimeState.h"
#include "XMLChannel.h"

#include <mutex>

namespace {
constexpr int kSchemeWindowKind = 3;
constexpr int kOperatorWindowKind = 1;

std::mutex g_instanceMutex;
CProjectCommandHandler* g_instance = nullptr;
} // namespace

CProjectCommandHandler* CProjectCommandHandler::GetInstance() {
    std::lock_guard<std::mutex> locker(g_instanceMutex);
    if (!g_instance)
        g_instance = new CProjectCommandHandler;
    return g_instance;
}

// Destroys the runner along with the handler, so pointers from GetInstance or Runner must not be
// used afterwards; a later GetInstance builds a fresh pair.
void CProjectCommandHandler::ReleaseInstance() {
    std::lock_guard<std::mutex> locker(g_instanceMutex);
    delete g_instance;
    g_instance = nullptr;
}

// The runner is the last member, so the replaced-pane map and its lock are built before it and
// destroyed after it.
CProjectCommandHandler::CProjectCommandHandler() : m_runner(this) {}

CProjectCommandHandler::~CProjectCommandHandler() = default;

bool CProjectCommandHandler::IsWindowTaken(int pane) {
    RuntimeState* state = RuntimeState::GetInstance();
    auto locker = state->LockPlayWnds();
    const CPlayWndInfo* wnd = state->GetPreviewWndInfo(pane);
    if (!wnd)
        return true;
    // Mode 0 is free whatever its kind; mode 1 with kind 3 is free, but mode 1 with kind 1, or
    // mode 2, is taken.
    return !(wnd->m_nMode == 0 || (wnd->m_nMode == 1 && wnd->m_nLiveGridKind == kSchemeWindowKind));
}

int CProjectCommandHandler::CloseWindows(int count) {
    for (int pane = 0; pane < count; ++pane) {
        {
            RuntimeState* state = RuntimeState::GetInstance();
            auto locker = state->LockPlayWnds();
            const CPlayWndInfo* wnd = state->GetPreviewWndInfo(pane);
            if (wnd && wnd->m_nMode == 1 && wnd->m_nLiveGridKind == kOperatorWindowKind) {
                // Noted before the close below, while the record still names the camera. This lock
                // nests inside the play-window lock, so no code may take them in the opposite
                // order.
                std::lock_guard<std::mutex> replaced(m_replacedLock);
                m_replaced[pane] = Replaced{wnd->m_nDevID, wnd->m_nChannel, wnd->m_nStreamType};
            }
        }
        LiveViewHandle::GetInstance()->CloseWindowVideo(pane, kOperatorWindowKind);
    }
    return 0;
}

int CProjectCommandHandler::GiveBackWindows() {
    std::map<int, Replaced> replaced;
    {
        std::lock_guard<std::mutex> locker(m_replacedLock);
        // Emptying the map first means each pane is given back at most once, and no lock is held
        // when IsWindowTaken takes the play-window lock. Skipped panes are forgotten too.
        replaced.swap(m_replaced);
    }
    int given = 0;
    for (const auto& entry : replaced) {
        if (IsWindowTaken(entry.first))
            continue; // the operator has shown something else there meanwhile
        LiveViewHandle::GetInstance()->OpenVideo(entry.second.deviceId, entry.second.channel, entry.second.streamType,
                                                 entry.first, kOperatorWindowKind);
        ++given;
    }
    return given;
}

void CProjectCommandHandler::DropReplacedWindows() {
    std::lock_guard<std::mutex> locker(m_replacedLock);
    m_replaced.clear();
}

QByteArray CProjectCommandHandler::GetWindowCamera(int pane) {
    RuntimeState* state = RuntimeState::GetInstance();
    auto locker = state->LockPlayWnds();
    const CPlayWndInfo* wnd = state->GetPreviewWndInfo(pane);
    if (!wnd)
        return QByteArray();
    return QByteArray::number(wnd->m_nDevID) + ':' + QByteArray::number(wnd->m_nChannel);
}

int CProjectCommandHandler::OpenCameraInWindow(const XMLChannel* entry, int pane) {
    bool shown;
    {
        RuntimeState* state = RuntimeState::GetInstance();
        auto locker = state->LockPlayWnds();
        const CPlayWndInfo* wnd = state->GetPreviewWndInfo(pane);
        if (!wnd)
            return -1;
        // Who opened the view does not matter: an operator's view of the same channel stays as it
        // is and keeps its kind, so the pane still counts as taken.
        shown = wnd->IsChannel(entry->deviceId, entry->channelNo);
    }
    if (!shown)
        LiveViewHandle::GetInstance()->OpenVideo(entry->deviceId, entry->channelNo, entry->subStream, pane,
                                                 kSchemeWindowKind);
    return 0;
}

int CProjectCommandHandler::Reserved(int, int, int, int) {
    return 0;
}

int CProjectCommandHandler::CloseWindowUnlessUserView(int deviceId, int channel, int pane) {
    bool close;
    {
        RuntimeState* state = RuntimeState::GetInstance();
        auto locker = state->LockPlayWnds();
        const CPlayWndInfo* wnd = state->GetPreviewWndInfo(pane);
        if (!wnd)
            return 0;
        // For device 2, channel 1, an operator's live view of 2:1 stays, while one of 2:2 is
        // closed.
        close = wnd->m_nMode != 1 || wnd->m_nLiveGridKind == kSchemeWindowKind || !wnd->IsChannel(deviceId, channel);
    }
    if (close)
        LiveViewHandle::GetInstance()->CloseWindowVideo(pane, kOperatorWindowKind);
    return 0;
}
