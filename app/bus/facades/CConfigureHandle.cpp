/*
 * Turns calls for device configuration into command messages and turns their answers into Qt
 * signals. A request method fills the parameters its code needs and hands the message to the
 * private Post, which adds code, kind and device and passes it to the main window. The answer
 * comes back later through OnResponse, which picks a signal by the response code and, for a screen
 * division, first updates DataCenter. Some methods post nothing and only relay a device event as a
 * signal.
 */
#include "CConfigureHandle.h"

#include "BusCodes.h"
#include "DataCenter.h"
#include "DeviceRef.h"
#include "LiveViewHandle.h"
#include "MainWindowHost.h"

#include <cstring>

namespace {

CConfigureHandle* g_configureHandle = nullptr;

// Result of the requests that answer success with 1.
constexpr int kDone = 1;

// Copies the block's raw bytes, without conversion or terminator, so the receiver has to read the
// field as the same struct. A block larger than the text field stops the build.
template <typename Block> void PutBlock(char* field, const Block& block) {
    static_assert(sizeof(Block) <= sizeof(CommandMessage::text));
    std::memcpy(field, &block, sizeof block);
}

} // namespace

CConfigureHandle* CConfigureHandle::GetInstance() {
    if (!g_configureHandle)
        g_configureHandle = new CConfigureHandle();
    return g_configureHandle;
}

void CConfigureHandle::ReleaseInstance() {
    delete g_configureHandle;
    // Without this reset GetInstance would hand out the deleted object; with it, the next call
    // creates a new one.
    g_configureHandle = nullptr;
}

// Sets only the common fields, so callers fill in their parameters first. The request id is read
// after the host has had the message, not before.
int CConfigureHandle::Post(CommandMessage* message, int code, long deviceId) {
    message->code = code;
    message->kind = 0;
    message->deviceId = int32_t(deviceId);
    MainWindowHost::Get()->Post(message);
    return message->requestId;
}

void CConfigureHandle::GetChannelNames(long deviceId) {
    CommandMessage m;
    Post(&m, kCodeGetChannelNames, deviceId);
}

void CConfigureHandle::SetChannelNames(long deviceId, const RQ_CHANNELNAME_CFG& names) {
    // The store already holds the new names when the answer arrives, so OnResponse has nothing to
    // copy and only signals a refresh.
    DataCenter::GetInstance()->SetDeviceChannelNames(int(deviceId), names);
    CommandMessage m;
    Post(&m, kCodeSetChannelNames, deviceId);
}

void CConfigureHandle::GetDecoderScreen(long deviceId) {
    CommandMessage m;
    Post(&m, kCodeScreenDivision, deviceId);
}

void CConfigureHandle::RefreshDecoderScreen(long deviceId) {
    // This only posts the read: sig_deviceLogined goes out without waiting for the division, which
    // is announced later by refreshDecodeScreenDiv.
    GetDecoderScreen(deviceId);
    emit sig_deviceLogined(deviceId);
}

void CConfigureHandle::ChannelNamesRead(long deviceId) {
    emit sig_RefreshChannelName(deviceId);
}

void CConfigureHandle::DeviceOnline(long deviceId) {
    emit sig_deviceOnline(deviceId);
}

void CConfigureHandle::DeviceLoginFailed(long deviceId) {
    emit sig_deviceLoginFailed(deviceId);
}

void CConfigureHandle::DeviceOffline(long deviceId) {
    emit sig_deviceOffline(deviceId);
}

void CConfigureHandle::GetDigitalChannelTour(long deviceId, int index, const std::shared_ptr<RequestBytes>& block) {
    CommandMessage m;
    m.param7 = index;
    // Only the id of the bytes travels in the message, and 0 when there is no block; the message
    // itself does not keep them alive.
    m.param5 = block ? block->Id() : 0;
    Post(&m, kCodeGetDigitalTour, deviceId);
}

void CConfigureHandle::SetDigitalChannelTour(long deviceId, int index, const std::shared_ptr<RequestBytes>& block) {
    CommandMessage m;
    m.param7 = index;
    m.param5 = block ? block->Id() : 0;
    Post(&m, kCodeSetDigitalTour, deviceId);
}

// The message is addressed to the decoder; the camera travels as parameters.
void CConfigureHandle::SetDecoderOutput(long cameraId, int cameraChannel, long decoderId, int output) {
    CommandMessage m;
    m.param7 = output;
    m.param8 = int32_t(cameraId);
    m.param9 = cameraChannel;
    Post(&m, kCodeDecoderOutput, decoderId);
}

void CConfigureHandle::SetDecoderChannel(long deviceId, int mode, int channel) {
    CommandMessage m;
    m.param1 = mode;
    m.param2 = channel;
    Post(&m, kCodeDecoderChannel, deviceId);
}

// OnResponse emits no signal for this code, so the returned id is the caller's link to the answer.
int CConfigureHandle::GetDevConfig(long deviceId, int channel, int command, const std::shared_ptr<RequestBytes>& bytes,
                                   int extra) {
    CommandMessage m;
    m.param1 = extra;
    m.param2 = channel;
    m.param5 = bytes ? bytes->Id() : 0;
    m.param7 = command;
    return Post(&m, kCodeGetConfig, deviceId);
}

int CConfigureHandle::SetDevConfig(long deviceId, int channel, int command, const std::shared_ptr<RequestBytes>& bytes,
                                   int extra) {
    CommandMessage m;
    m.param1 = extra;
    m.param2 = channel;
    m.param5 = bytes ? bytes->Id() : 0;
    m.param7 = command;
    return Post(&m, kCodeSetConfig, deviceId);
}

void CConfigureHandle::SetAlarmOutput(long deviceId, int output, int ioType, bool on) {
    CommandMessage m;
    // OnResponse reads this value back from the kept request to choose the icon.
    m.param1 = on ? 1 : 0;
    m.param2 = output;
    m.param7 = ioType;
    Post(&m, kCodeAlarmOutput, deviceId);
}

void CConfigureHandle::ModifyDeviceNetwork(const RQ_NET_CONFIGURE& network, const LOGININFO& login) {
    CommandMessage m;
    PutBlock(m.text, network);
    PutBlock(m.text2, login);
    // Device id 0, because the login block in text2 goes along in place of a stored device's id.
    Post(&m, kCodeNetworkByLogin, 0);
}

void CConfigureHandle::SetNetworkOverLan(const RQ_CONFIG_NET_COMMON& network, const LOGININFO& login) {
    CommandMessage m;
    PutBlock(m.text, network);
    PutBlock(m.text2, login);
    Post(&m, kCodeNetworkOverLan, 0);
}

void CConfigureHandle::LoginDevice(long deviceId) {
    LiveViewHandle::GetInstance()->LoginDevice(int(deviceId));
}

// Success is not the same number for every code: channel names and alarm output answer 0, tours
// and screen division answer kDone.
void CConfigureHandle::OnResponse(const CommandMessage& request, const CommandMessage& response) {
    const long deviceId = response.deviceId;
    switch (response.code) {
    case kCodeGetChannelNames:
        // Any failure is passed on as -1, whatever the device's own result was.
        if (response.result == 0)
            emit sig_RefreshChannelName(deviceId);
        else
            emit sig_GetChannelNameResult(deviceId, -1);
        break;
    case kCodeSetChannelNames:
        if (response.result == 0)
            emit sig_RefreshChannelName(deviceId);
        break;
    case kCodeGetDigitalTour:
        emit updateDigiChTourCfg(response.result == kDone);
        break;
    case kCodeSetDigitalTour:
        emit digiChTourSeted(response.result == kDone);
        break;
    case kCodeDecoderOutput:
    // A param2 of 0 is stored as division 1, any other value as 4.
    case kCodeScreenDivision:
        // Only a division the decoder reported is recorded: a failed read carries none, and an
        // output change carries no division at all.
        if (response.code == kCodeScreenDivision && response.result == kDone)
            DataCenter::GetInstance()->SetDecoderScreenDivision(response.deviceId, response.param2 != 0 ? 4 : 1);
        // Sent after a failed read too; the stored division is then left as it was.
        emit refreshDecodeScreenDiv(ulong(deviceId));
        break;
    case kCodeAlarmOutput: {
        if (response.result != 0)
            break;
        // The device may have gone since the request; the answer is then dropped. Switching output
        // 2 on sent param1 = 1, which gives image state 0; switching it off sent 0, which gives
        // state 1.
        DeviceRef device(DataCenter::GetInstance()->GetDevice(response.deviceId));
        if (device)
            MainWindowHost::Get()->SetChannelImage(device->TreeItem, response.param2, request.param1 == 0 ? 1 : 0,
                                                   device->DevType == 2 || device->DevType == 3, true);
        break;
    }
    default:
        break;
    }
}
