#pragma once

#include "CommandMessage.h"
#include "DeviceAdapterTypes.h"
#include "DeviceNetworkRecords.h"

#include <QObject>

// The user-interface side of the configuration module: pages ask for configuration work through
// its request methods and learn the outcome from its signals. It keeps no state of its own; it posts
// and reaches the device tree through the main window (MainWindowHost).
//
// The request methods run on the GUI thread; OnResponse runs on the main window's poll thread, so
// receivers get the signals queued. Buffers handed to GetDevConfig, SetDevConfig,
// GetDigitalChannelTour and SetDigitalChannelTour stay owned by the caller, who keeps them alive
// until the response has arrived.
class CConfigureHandle : public QObject {
    Q_OBJECT
public:
    // The global instance, created on first use (on the GUI thread, before responses can arrive).
    static CConfigureHandle* GetInstance();
    static void ReleaseInstance();

    void GetChannelNames(long deviceId);
    // Stores the names first, then asks the device to take them.
    void SetChannelNames(long deviceId, const RQ_CHANNELNAME_CFG& names);
    void GetDecoderScreen(long deviceId);
    // Called by the main window after each device login: reads the screen division and tells the
    // receivers of sig_deviceLogined.
    void RefreshDecoderScreen(long deviceId);
    // A device came online, perhaps logged in by the reconnect pass with no login answer to follow:
    // the receivers of sig_RefreshChannelName show the names read at that login.
    void ChannelNamesRead(long deviceId);
    // A device came online by any login, the reconnect pass's included: tells the receivers of
    // sig_deviceOnline.
    void DeviceOnline(long deviceId);
    // A login asked for a device was not taken: tells the receivers of sig_deviceLoginFailed.
    void DeviceLoginFailed(long deviceId);
    // A device was lost (its status event): the pages that work with it tell it at once.
    void DeviceOffline(long deviceId);
    void GetDigitalChannelTour(long deviceId, int index, void* block);
    void SetDigitalChannelTour(long deviceId, int index, void* block);
    void SetDecoderOutput(long cameraId, int cameraChannel, long decoderId, int output);
    void SetDecoderChannel(long deviceId, int mode, int channel);
    // Both return the request id, so that the remote-configuration host can match its response.
    int GetDevConfig(long deviceId, int channel, int command, const void* in, void* out, int extra);
    int SetDevConfig(long deviceId, int channel, int command, const void* in, int extra);
    void SetAlarmOutput(long deviceId, int output, int ioType, bool on);
    void ModifyDeviceNetwork(const RQ_NET_CONFIGURE& network, const LOGININFO& login);
    void SetNetworkOverLan(const RQ_CONFIG_NET_COMMON& network, const LOGININFO& login);
    // Logs the device in through the live-view facade.
    void LoginDevice(long deviceId);

    // The answer to one of this facade's requests (codes 264 to 271 and 273), with the kept request.
    void OnResponse(const CommandMessage& request, const CommandMessage& response);

signals:
    void sig_deviceLogined(long deviceId);
    void sig_deviceOnline(long deviceId);
    void sig_deviceLoginFailed(long deviceId);
    void sig_deviceOffline(long deviceId);
    void updateCfgInfo();
    void updateDigiChTourCfg(bool ok);
    void digiChTourSeted(bool ok);
    void linkWallResponse(bool ok);
    void refreshDecodeScreenDiv(ulong deviceId);
    void sig_RefreshChannelName(long deviceId);
    void sig_GetChannelNameResult(long deviceId, int result);
    void sig_SetChannelResult(long deviceId, int result);

private:
    CConfigureHandle() = default;
    // Posts a request of code for the device; the request id.
    int Post(CommandMessage* message, int code, long deviceId);
};
