/*
 * Builds the wording of alarm notices from translated texts, device fields and numbers. The
 * functions keep no state; callers combine them, passing the results of DeviceText and
 * AlarmTypeText to AlarmDescription.
 */
#include "NoticeTexts.h"

#include "CInitLanguage.h"
#include "DEVICE_INFO.h"

QString Tr(const char* key) {
    return LanguageText(key);
}

QString AlarmTypeText(int type) {
    // The position in the table is the alarm type, so the order must not change; IsDeviceWideAlarm
    // relies on the same numbers.
    static const char* const kKeys[] = {"Alarm.AlarmSensor", "Alarm.Motion",    "Alarm.Shelter",
                                        "Alarm.Lost",        "Alarm.DiskFul",   "Alarm.DiskError",
                                        "Alarm.SoundDetect", "Alarm.Disconnect"};
    if (type < 0 || type >= int(sizeof kKeys / sizeof kKeys[0]))
        return QString();
    return Tr(kKeys[type]);
}

bool IsDeviceWideAlarm(int type) {
    return type == 4 || type == 5 || type == 7;
}

QString DeviceText(const DeviceFields& device) {
    // The length is capped at the array size, so a name that fills the whole field without a
    // terminating zero is still read within bounds.
    if (device.DevName[0])
        return QString::fromUtf8(device.DevName, int(qstrnlen(device.DevName, sizeof device.DevName)));
    return QString::fromUtf8(device.Adress, int(qstrnlen(device.Adress, sizeof device.Adress)));
}

QString AlarmDescription(const QString& device, int channel, bool withChannel, const QString& typeText) {
    QString text = Tr("Alarm.Device") + QStringLiteral("[%1].").arg(device);
    if (withChannel)
        text += Tr("Alarm.Channel") + QStringLiteral("[%1].").arg(channel + 1);
    return text + typeText;
}

QString StartsText(uint32_t starts) {
    // 0 counts like 1 and adds nothing. With the fallback text, 3 starts give " (3)".
    if (starts <= 1)
        return QString();
    QString text = Tr("Alarm.Like starts");
    if (!text.contains(QLatin1String("%1")))
        text = QStringLiteral("(%1)"); // a language without the text
    return QLatin1Char(' ') + text.arg(starts);
}
