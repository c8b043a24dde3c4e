#pragma once

// What the two halves of the playback page's control share: the bus's event kinds and what the page
// reads of a pane record (under the pane lock, copied out).

#include "CPlaybackHandle.h"
#include "RuntimeState.h"

#include <cstdint>

class QWidget;

namespace PlaybackPaneLook {

constexpr int kProgressDone = 10000;
constexpr int kSliderEnd = 1000; // the progress slider's range is per mille
constexpr int kSubKindProgress = 3;
constexpr int kSubKindFailed = 7;
constexpr int kSubKindSaved = 8;
enum EventMode { kFilePlayback = 0, kTimePlayback = 1, kFileDownload = 2, kTimeDownload = 3 };
constexpr int kDownloadFailed = 4;
constexpr int kDeviceOnline = 2;

// What the page needs of a pane record, read under the lock.
struct PaneLook {
    bool exists = false;
    int mode = 0;
    int state = 0;
    int session = 0;
    int speed = CPlaybackHandle::kNormalSpeed;
    int deviceId = 0;
    int channel = 0;
    bool byTime = false;
    bool recording = false;
    bool sound = false;
    bool pending = false;
    int linked = -1;
    bool primary = false;
    QWidget* widget = nullptr;
    uint64_t window = 0;
};

inline PaneLook LookAt(int pane) {
    PaneLook look;
    RuntimeState* state = RuntimeState::GetInstance();
    auto lock = state->LockPlayWnds();
    const CPlayWndInfo* info = state->GetPlaybackWndInfo(pane);
    if (!info)
        return look;
    look.exists = true;
    look.mode = info->m_nMode;
    look.state = info->m_nPlayStatus;
    look.session = info->m_nSessionId;
    look.speed = info->m_nSpeed;
    look.deviceId = info->m_nDevID;
    look.channel = info->m_nChannel;
    look.byTime = info->m_bTimePlayback != 0;
    look.recording = info->m_bRecording != 0;
    look.sound = info->m_bSoundOn != 0;
    look.pending = info->m_bTimePlaybackPending != 0;
    look.linked = info->m_pLinked ? info->m_pLinked->nWndNo : -1;
    look.primary = info->m_bLinked != 0;
    look.widget = info->m_pRenderWnd;
    look.window = info->m_hWnd;
    return look;
}

template <class Change> void ChangePane(int pane, Change change) {
    RuntimeState* state = RuntimeState::GetInstance();
    auto lock = state->LockPlayWnds();
    if (CPlayWndInfo* info = state->GetPlaybackWndInfo(pane))
        change(*info);
}

inline bool Plays(const PaneLook& look) {
    return look.mode == 2 || look.mode == 3;
}


} // namespace PlaybackPaneLook
