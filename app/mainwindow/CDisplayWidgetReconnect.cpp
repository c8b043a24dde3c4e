// The reconnect pass: panes the operator opened, and alarm panes whose stay goes on, wait, marked,
// while their device is offline; once a second each marked pane of a device that is online again gets
// one open of its channel (LiveViewHandle::ReopenWaitingPanes). The live module's open result allows
// the next open of the channel and, on success, clears the mark and resumes the pane's local recording
// (LiveViewHandle); the timer halts on the first pass that finds no pane marked.
#include "CDisplayWidget.h"

#include "LiveViewHandle.h"

void CDisplayWidget::slot_TimerOut() {
    if (LiveViewHandle::GetInstance()->ReopenWaitingPanes() == 0)
        m_reconnectTimer.stop();
}
