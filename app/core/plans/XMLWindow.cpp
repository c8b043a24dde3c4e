/*
 * Owns the channels that one pane shows and keeps two separate positions in them: m_walk for
 * listing them and m_cycle for the channel on display. Removing channels resets both, because
 * either could point past the end of the shortened list.
 */
#include "XMLWindow.h"

XMLWindow::~XMLWindow() {
    ClearChannels();
}

XMLChannel* XMLWindow::AddChannel(int32_t deviceId, int32_t channelNo, int32_t subStream, int32_t timeSpan,
                                  int32_t presetPos) {
    auto* channel = new XMLChannel();
    channel->deviceId = deviceId;
    channel->channelNo = channelNo;
    channel->subStream = subStream;
    channel->timeSpan = timeSpan;
    channel->presetPos = presetPos;
    m_channels.append(channel);
    return channel;
}

void XMLWindow::ClearChannels() {
    qDeleteAll(m_channels);
    m_channels.clear();
    m_walk = 0;
    m_cycle = -1;
}

int XMLWindow::RemoveDevice(int32_t deviceId) {
    return RemoveChannels([deviceId](const XMLChannel& channel) { return channel.deviceId == deviceId; });
}

int XMLWindow::RemoveChannels(const std::function<bool(const XMLChannel&)>& test) {
    int removed = 0;
    // Backwards, so that takeAt does not shift entries still to be tested.
    for (int i = m_channels.size() - 1; i >= 0; --i) {
        if (test(*m_channels[i])) {
            delete m_channels.takeAt(i);
            ++removed;
        }
    }
    // When nothing was removed, both positions stay, so a running cycle is not disturbed.
    if (removed) {
        m_walk = 0;
        m_cycle = -1;
    }
    return removed;
}

XMLChannel* XMLWindow::GetFirstChannel() {
    m_walk = 0;
    return GetNextChannel();
}

XMLChannel* XMLWindow::GetNextChannel() {
    return m_walk < m_channels.size() ? m_channels[m_walk++] : nullptr;
}

// With three channels, repeated calls with advance set give 0, 1, 2 and then 0 again. Without
// advance it returns to the first channel; it does not repeat the current one.
XMLChannel* XMLWindow::NextChannelCyclic(bool advance) {
    if (m_channels.isEmpty())
        return nullptr;
    if (advance && m_cycle >= 0 && m_cycle + 1 < m_channels.size())
        ++m_cycle;
    else
        m_cycle = 0;
    return m_channels[m_cycle];
}

// Copies the window number and the channels, but not the walk or cycle position. The caller owns
// the result.
XMLWindow* XMLWindow::Clone() const {
    auto* copy = new XMLWindow(m_wndNo);
    for (const XMLChannel* channel : m_channels)
        copy->m_channels.append(channel->Clone());
    return copy;
}
