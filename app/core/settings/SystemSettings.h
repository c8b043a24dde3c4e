#pragma once

#include "AlarmSettings.h"
#include "DdnsSettings.h"
#include "QumoxServerSettings.h"
#include "StorageSettings.h"
#include "TimeSyncSettings.h"

#include <QString>

// The signed-in user's settings, filled once per login from ../User/Config.ini and the user's
// Config.ini (DataCenter::LoadSystemSettings); read afterwards as copies and changed by committing an
// edited copy (DataCenter::GetSystemSettings, CommitSystemSettings).
struct SystemSettings {
    QString Language = QStringLiteral("English");
    bool AutoStart = false;
    bool AutoLogin = false;
    bool StartRecordPlan = false;
    bool RecoverPreview = false;
    DdnsSettings Ddns;
    QumoxServerSettings Qumox;
    AlarmSettings Alarm;
    TimeSyncSettings TimeSync;
    StorageSettings Storage;
    int AlarmLogSaveTime = 0;
    int SystemLogSaveTime = 0;
};
