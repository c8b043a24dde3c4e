/*
 * Ties a dialog's requests to the pane, device and channel last given to Set. Request stamps the
 * three into a message, and Accepts later compares the same fields of the answered request with
 * the current target. Until Set is called the pane is -1, so PaneShowsLive is false and PostIfLive
 * posts nothing.
 */
#include "PtzSetupTarget.h"

#include "CPlayWndInfo.h"
#include "DataCenter.h"
#include "DeviceRef.h"
#include "MainWindowHost.h"
#include "RuntimeState.h"

namespace {
constexpr int kModeLive = 1;
constexpr int kLivePanes = 64;
// The answers that concern one tour.
constexpr int kAddTourPoint = 256;
constexpr int kClearTour = 258;
} // namespace

void PtzSetupTarget::Set(int pane, int deviceId, int channel) {
    m_pane = pane;
    m_deviceId = deviceId;
    m_channel = channel;
}

QByteArray PtzSetupTarget::Key() const {
    return DataCenter::ChannelKey(m_deviceId, m_channel);
}

int PtzSetupTarget::Maker() const {
    DeviceRef device(DataCenter::GetInstance()->GetDevice(m_deviceId));
    return device ? device->DevFac : -1;
}

bool PtzSetupTarget::PaneShowsLive() const {
    if (m_pane < 0 || m_pane >= kLivePanes)
        return false;
    RuntimeState* state = RuntimeState::GetInstance();
    // The lock is held until the function returns, so the record is still protected when its mode
    // is read.
    auto lock = state->LockPlayWnds();
    const CPlayWndInfo* record = state->GetPreviewWndInfo(m_pane);
    return record && record->m_nMode == kModeLive;
}

CommandMessage PtzSetupTarget::Request(int code) const {
    CommandMessage request;
    request.code = code;
    request.kind = 0;
    request.param1 = m_channel;
    request.deviceId = m_deviceId;
    request.linkId = m_pane;
    return request;
}

void PtzSetupTarget::Post(CommandMessage* request) {
    MainWindowHost::Get()->Post(request);
}

void PtzSetupTarget::PostIfLive(CommandMessage* request) const {
    if (PaneShowsLive())
        Post(request);
}

bool PtzSetupTarget::Accepts(const CommandMessage& request, const CommandMessage& answer, int shownTour) const {
    // An answer to clearing tour 3 is rejected once the dialog shows tour 4; codes 252 to 255
    // ignore shownTour.
    const bool tourAnswer = request.code >= kAddTourPoint && request.code <= kClearTour;
    return answer.result == 0 && request.linkId == m_pane && request.deviceId == m_deviceId &&
           request.param1 == m_channel && (!tourAnswer || request.param2 == shownTour);
}
