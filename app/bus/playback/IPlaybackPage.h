#pragma once

#include <QString>

// What the playback facade asks of the playback page, which installs itself with
// CPlaybackHandle::SetPage. Both may be called from the thread that dispatches the bus's answers;
// the page reaches its widgets through queued signals.
class IPlaybackPage {
public:
    virtual ~IPlaybackPage() = default;
    // A download's state for the download list: 1 downloading; 0 waiting for its device, which is
    // offline; 4 failed. With 0 and 4 the text says why.
    virtual void EmitFlushDownLoadStatus(int sessionId, int state, const QString& text) = 0;
    // The playback buttons of pane 0-8 return to their idle state; -1 names no pane.
    virtual void EmitResetWndBtnStatus(int pane) = 0;
};
