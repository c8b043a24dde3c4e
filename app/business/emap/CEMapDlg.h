#pragma once

#include <QWidget>

// The e-map viewer window. This stand-in carries the alarm signal and hears the main window's
// device and group deletions until the e-map viewer itself is built.
class CEMapDlg : public QWidget {
    Q_OBJECT
public:
    explicit CEMapDlg(QWidget* parent = nullptr);

    // Emits sig_emapAlarm (device, channel, flag: alarm type not 0, alarm state).
    void EmitEmapAlarm(long deviceId, int channel, int flag, int state);
    // Clears the device's alarms on the maps: sig_emapAlarm (device, 0, -1, 0).
    void EmitDeviceAlarmsCleared(long deviceId, int alarmInputs);

signals:
    void sig_emapAlarm(long deviceId, int channel, int flag, int state);

public slots:
    // A deleted device or group leaves the maps; no map is shown yet, so nothing changes.
    void slot_DelDevice(long deviceId, long groupId);
    void slot_DelGroupOrg(long groupId);
};
