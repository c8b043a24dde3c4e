#pragma once

#include "XMLChannel.h"

#include <QList>

#include <cstdint>
#include <functional>

// One pane of a monitor task and the channels it cycles through.
class XMLWindow {
public:
    explicit XMLWindow(int32_t slot) : m_wndNo(slot) {}
    virtual ~XMLWindow();
    XMLWindow(const XMLWindow&) = delete;
    XMLWindow& operator=(const XMLWindow&) = delete;

    int32_t GetWndNo() const { return m_wndNo; }
    XMLChannel* AddChannel(int32_t deviceId, int32_t channelNo, int32_t subStream, int32_t timeSpan, int32_t presetPos);
    void ClearChannels();
    // Removes every channel of the device from the cycle, which starts over; how many were removed.
    int RemoveDevice(int32_t deviceId);
    // Removes the channels the test is true for; how many were removed.
    int RemoveChannels(const std::function<bool(const XMLChannel&)>& test);
    XMLChannel* GetFirstChannel();
    XMLChannel* GetNextChannel();
    // advance false: the first channel, restarting the cycle; true: the next one, wrapping.
    XMLChannel* NextChannelCyclic(bool advance);
    XMLWindow* Clone() const;
    int ChannelCount() const { return m_channels.size(); }

private:
    int32_t m_wndNo;
    QList<XMLChannel*> m_channels;
    int m_walk = 0;
    int m_cycle = -1; // -1: at the end
};
