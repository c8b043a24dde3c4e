#pragma once

#include "CommandMessage.h"

#include <QByteArray>

// The live pane, device and channel a PTZ set-up dialog was opened for: builds, posts and checks the
// dialog's requests and recognises the answers meant for it.
class PtzSetupTarget {
public:
    void Set(int pane, int deviceId, int channel);
    int Pane() const { return m_pane; }
    int DeviceId() const { return m_deviceId; }
    int Channel() const { return m_channel; }
    // The store's key of the channel, "<device id>:<channel>".
    QByteArray Key() const;
    // The device's maker number; -1 when the store no longer holds the device.
    int Maker() const;
    // Whether the dialog's pane shows live video now.
    bool PaneShowsLive() const;
    // A zero-filled request of the code with the channel, the device and the pane filled in.
    CommandMessage Request(int code) const;
    // Hands the request to the main window's request posting.
    static void Post(CommandMessage* request);
    // Posts the request only while the pane shows live video.
    void PostIfLive(CommandMessage* request) const;
    // Whether the device accepted a request of this pane, device and channel; a tour answer (256,
    // 257, 258) counts only for the tour the dialog shows.
    bool Accepts(const CommandMessage& request, const CommandMessage& answer, int shownTour) const;

private:
    int m_pane = -1;
    int m_deviceId = 0;
    int m_channel = 0;
};
