/*
 * Cleans five documents of one folder in independent blocks: each checks that its file exists,
 * loads it, removes the device and saves only after a real change. A document that fails to load
 * or save does not stop the blocks after it. Save results go to NoteWritten for the log, and the
 * caller learns nothing of them.
 */
#include "DeletedDeviceFiles.h"

#include "AlarmLinkageConfig.h"
#include "CXmlBackUpManager.h"
#include "UserCardDocument.h"
#include "XMLDeviceInfo.h"
#include "XMLMonitorScheme.h"

#include <QFile>
#include <QtGlobal>

void DeletedDeviceFiles::NoteWritten(const char* file, int deviceId, int result) {
    if (result != 0)
        qWarning("%s could not be written after the device %d was deleted (%d)", file, deviceId, result);
}

void DeletedDeviceFiles::RemoveFromUserFolder(const QString& folder, int deviceId) {
    auto path = [&folder](const char* file) { return (folder + QLatin1Char('/') + QLatin1String(file)).toUtf8(); };
    auto present = [&folder](const char* file) {
        return QFile::exists(folder + QLatin1Char('/') + QLatin1String(file));
    };
    // DeleteDevice reports success as 0, whereas the RemoveDevice calls for the plan, scheme and
    // linkage are tested for a result above 0. Keep the two conventions apart when copying a
    // block.
    if (present("data.xml")) {
        XMLDeviceInfo devices;
        if (devices.LoadFile(path("data.xml")) == 0 && devices.DeleteDevice(deviceId) == 0)
            NoteWritten("data.xml", deviceId, devices.SaveFile());
    }
    if (present("userinfo.xml")) {
        UserCardDocument card;
        if (card.LoadFile(path("userinfo.xml")) == 0) {
            // The change is detected by comparing the list size before and after, so a card
            // without rights on this device is not rewritten.
            const int before = card.Devices.size();
            card.RemoveDevice(deviceId);
            if (card.Devices.size() != before)
                NoteWritten("userinfo.xml", deviceId, card.SaveFile(path("userinfo.xml")));
        }
    }
    if (present("backup.xml")) {
        CXmlBackUpManager plan;
        if (plan.LoadFile(path("backup.xml")) == 0 && plan.RemoveDevice(deviceId) > 0)
            NoteWritten("backup.xml", deviceId, plan.SaveFile());
    }
    if (present("MonitorScheme.xml")) {
        XMLMonitorScheme scheme;
        if (scheme.LoadFile(path("MonitorScheme.xml")) == 0 && scheme.RemoveDevice(deviceId) > 0)
            NoteWritten("MonitorScheme.xml", deviceId, scheme.SaveFile());
    }
    if (present("alarmlink.xml")) {
        AlarmLinkageConfig linkage;
        if (linkage.Load(path("alarmlink.xml")) == 0 && linkage.RemoveDevice(deviceId) > 0)
            NoteWritten("alarmlink.xml", deviceId, linkage.Save(path("alarmlink.xml")));
    }
}
