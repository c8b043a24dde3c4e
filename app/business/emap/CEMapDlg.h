#pragma once

#include <QObject>

// The e-map viewer as the alarm path sees it: it hears device alarms for its maps. This stand-in
// carries only the alarm signal until the e-map viewer itself is built.
class CEMapDlg : public QObject {
    Q_OBJECT
public:
    explicit CEMapDlg(QObject* parent = nullptr) : QObject(parent) {}

    // Emits sig_emapAlarm (device, channel, flag: alarm type not 0, alarm state).
    void EmitEmapAlarm(long deviceId, int channel, int flag, int state);
    // Clears the device's alarms on the maps: sig_emapAlarm (device, 0, -1, 0).
    void EmitDeviceAlarmsCleared(long deviceId, int alarmInputs);

signals:
    void sig_emapAlarm(long deviceId, int channel, int flag, int state);
};
