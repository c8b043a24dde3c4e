#pragma once

#include "CommandMessage.h"
#include "DeviceAdapterTypes.h"
#include "DeviceNetworkRecords.h"
#include "RequestBytes.h"

#include <QObject>

#include <memory>

// The user-interface side of the configuration module: pages ask for configuration work through
// its request methods and learn the outcome from its signals. It keeps no state of its own; it posts
// and reaches the device tree through the main window (MainWindowHost).
//
// The request methods run on the GUI thread; OnResponse runs on the main window's poll thread, so
// receivers get the signals queued. GetDevConfig, SetDevConfig, GetDigitalChannelTour and
// SetDigitalChannelTour lend the device the request's own bytes, never the caller's memory: the caller
// holds them while it waits for the response and takes the answer from them then; a caller that lets
// go of them before the configuration module reaches them has its request reach no device.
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
    // The block's bytes hold DigitalTourBlock::kBytes; a read answers one entry (index) or the whole
    // block (a negative index) at its place in them.
    void GetDigitalChannelTour(long deviceId, int index, const std::shared_ptr<RequestBytes>& block);
    void SetDigitalChannelTour(long deviceId, int index, const std::shared_ptr<RequestBytes>& block);
    void SetDecoderOutput(long cameraId, int cameraChannel, long decoderId, int output);
    void SetDecoderChannel(long deviceId, int mode, int channel);
    // Both return the request id, so that the remote-configuration host can match its response.
    int GetDevConfig(long deviceId, int channel, int command, const std::shared_ptr<RequestBytes>& bytes, int extra);
    int SetDevConfig(long deviceId, int channel, int command, const std::shared_ptr<RequestBytes>& bytes, int extra);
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
