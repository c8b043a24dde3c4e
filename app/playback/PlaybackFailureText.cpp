/*
 * Words failed searches and broken playbacks for the operator and the log. A Cause picks an entry
 * of one table, whose key is translated for display and whose plain text serves the log; the
 * message builders add device name and channel.
 */
#include "PlaybackFailureText.h"

#include "CInitLanguage.h"
#include "DataCenter.h"
#include "DeviceRef.h"

namespace PlaybackFailureText {

namespace {

constexpr int kDeviceOnline = 2;

struct CauseWords {
    const char* key;
    const char* log;
};
// Indexed by Cause, so the entries keep the enum's order: kLinkCut (2) is the third.
constexpr CauseWords kCauses[] = {
    {"Tip.the device is offline", "the device is offline"},
    {"Tip.the device did not answer", "the device did not answer"},
    {"Tip.the connection to the device was cut", "the connection to the device was cut"},
};

} // namespace

QString CauseText(Cause cause) {
    return LanguageText(kCauses[cause].key);
}

const char* CauseLogText(Cause cause) {
    return kCauses[cause].log;
}

QString DeviceName(int deviceId) {
    const DeviceRef device{DataCenter::GetInstance()->GetDevice(deviceId)};
    return device ? DeviceTitleName(*device) : QString::number(deviceId);
}

QString SearchFailed(int deviceId, int channel, Cause cause) {
    // One arg call fills all three places, so a "%2" inside a device name stays as it is.
    return LanguageText("Tip.The search of %1 channel %2 failed: %3")
        .arg(DeviceName(deviceId), QString::number(channel + 1), CauseText(cause));
}

QString PlaybackBrokeOff(int deviceId, int channel, Cause cause) {
    return LanguageText("Tip.The playback of %1 channel %2 broke off: %3")
        .arg(DeviceName(deviceId), QString::number(channel + 1), CauseText(cause));
}

// Any status other than 2 gives kOffline; kNoAnswer never comes from here.
Cause CauseOfLoss(int deviceId) {
    return DataCenter::GetInstance()->GetDeviceStatus(deviceId) == kDeviceOnline ? kLinkCut : kOffline;
}

} // namespace PlaybackFailureText
