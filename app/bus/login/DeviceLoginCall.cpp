/*
 * Carries out one device login on a private copy of the settings. The constructor keeps two
 * copies: one stays as given, the other is overwritten with what the DDNS server and the device
 * report. ResolveAddress has to run before LogIn, since LogIn connects to whatever address and
 * port the second copy then holds. A failure in either step leaves its reason in m_failure and the
 * login handle at 0.
 */
#include "DeviceLoginCall.h"

#include "DdnsClient.h"
#include "LogSubject.h"
#include "LoginAddress.h"
#include "NetSdkInterface.h"

#include <algorithm>
#include <cstring>

namespace {

// Time-outs of the two reads after a login (ms); -1 lets the adapter use its own.
constexpr int kChannelNameTimeoutMs = -1;
constexpr int kTalkFormatTimeoutMs = 1000;

// The adapter's connect type for a device's connection mode.
int ConnectTypeOf(int bIp) {
    // Modes 0, 1 and 2 all connect directly: by the time of the login, a host name or a DDNS id
    // has been turned into an address.
    switch (bIp) {
    case 3:
        return LoginConnectDeviceId;
    case 4:
        return LoginConnectPeerForward;
    case 5:
        return LoginConnectPortMapping;
    default:
        return LoginConnectDirect;
    }
}

void CopyText(char* field, size_t size, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    const size_t n = std::min(static_cast<size_t>(utf8.size()), size - 1);
    std::memcpy(field, utf8.constData(), n);
    field[n] = '\0';
}

} // namespace

DeviceLoginCall::DeviceLoginCall(const DEVICE_INFO& settings) {
    m_outcome.settings.CopyDeviceInfo(settings);
    m_outcome.answer.CopyDeviceInfo(settings);
    m_outcome.answer.LoginHandle = 0;
    m_outcome.answer.LoginFac = settings.DevFac;
}

bool DeviceLoginCall::ResolveAddress() {
    DEVICE_INFO& device = m_outcome.answer;
    if (device.bIp != 2)
        return true;
    // Filled only by a successful query, so it is not read on the failure path.
    unsigned char answer[kDdnsAnswerSize];
    int error = 0;
    if (!DdnsClient::Lock()->QueryDevice(device.MAC, answer, &error)) {
        m_failure = LoginFailureUnreachable;
        return false;
    }
    CopyText(device.Adress, sizeof device.Adress, DdnsClient::AnswerAddress(answer));
    device.Port = DdnsClient::AnswerPort(answer);
    return true;
}

int DeviceLoginCall::LogIn(NetSdkInterface* adapter) {
    DEVICE_INFO& device = m_outcome.answer;
    const QString address = LoginAddress::Of(device);
    LoginDeviceInfo info{};
    info.totalChannels = device.TotalChannel;
    info.alarmInputs = device.AlarmChannel;
    info.alarmOutputs = device.AlarmOutChannel;
    info.ipChannels = device.DigitChannel;
    info.deviceKind = device.DevType;
    // Stands as the reason if the adapter refuses the login without giving one.
    info.failure = LoginFailureUnknown;
    info.callerBytes[0] = device.CallerByte0;
    info.callerBytes[1] = device.CallerByte1;

    // What the adapter says during the login (a count it cut, a connection lost) names the device.
    const LogSubject subject(QStringLiteral("login of %1 (id %2)")
                                 .arg(QString::fromUtf8(device.DevName, int(qstrnlen(device.DevName, sizeof device.DevName))))
                                 .arg(device.ID));
    const int handle = adapter->Korv_LoginDevice(address.toUtf8().constData(), device.Port, device.UserName,
                                                 device.PassWord, &info, ConnectTypeOf(device.bIp));
    if (handle == 0) {
        m_failure = info.failure;
        return 0;
    }

    // Compared before the fields below are overwritten, or the difference would be lost. Settings
    // with 4 channels and a device reporting 8 set the flag; a change in alarm outputs or IP
    // channels alone does not.
    m_countsChanged = info.totalChannels != device.TotalChannel || info.alarmInputs != device.AlarmChannel;
    device.TotalChannel = info.totalChannels;
    device.AlarmChannel = info.alarmInputs;
    device.AlarmOutChannel = info.alarmOutputs;
    device.AudioChannel = info.audioChannels;
    device.DigitChannel = info.ipChannels;
    device.DeviceValue = info.deviceValue;
    device.DevType = info.deviceKind;
    device.CallerByte0 = info.callerBytes[0];
    device.CallerByte1 = info.callerBytes[1];

    // Both reads need the handle of the granted login. Their results are stored in the outcome and
    // not checked here, so the login stands even if a read fails.
    m_outcome.named = adapter->Korv_GetDevConfig(handle, DevConfigChannelNames, -1, nullptr, &m_outcome.names,
                                                 kChannelNameTimeoutMs, 0, false);
    m_outcome.talks = adapter->Korv_GetDevConfig(handle, DevConfigTalkFormats, -1, nullptr, &m_outcome.formats,
                                                 kTalkFormatTimeoutMs, 0, false);
    device.LoginHandle = handle;
    return handle;
}
