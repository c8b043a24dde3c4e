#include "CEMapDlg.h"

CEMapDlg::CEMapDlg(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("CEMapDlg"));
}

void CEMapDlg::EmitEmapAlarm(long deviceId, int channel, int flag, int state) {
    emit sig_emapAlarm(deviceId, channel, flag, state);
}

void CEMapDlg::EmitDeviceAlarmsCleared(long deviceId, int /*alarmInputs*/) {
    emit sig_emapAlarm(deviceId, 0, -1, 0);
}

void CEMapDlg::slot_DelDevice(long, long) {}

void CEMapDlg::slot_DelGroupOrg(long) {}
