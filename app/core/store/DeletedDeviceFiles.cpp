/*
 * Removes a deleted device from the XML files of a user folder, so that none of them goes on
 * naming its id. RemoveFromUserFolder goes through the files one after the other: it skips a file
 * that is missing or cannot be loaded, takes the device out and saves only if something changed.
 * It ends with the two layout files, which have no document class here and are edited directly as
 * XML through EditDocument and a callback that counts its changes. Results of saving end in
 * NoteWritten, which logs a failure and lets the work go on.
 */
#include "DeletedDeviceFiles.h"

#include "AlarmLinkageConfig.h"
#include "CXmlBackUpManager.h"
#include "UserCardDocument.h"
#include "XMLDeviceInfo.h"
#include "XMLMonitorScheme.h"
#include "XmlAttributes.h"

#include <tinyxml.h>

#include <QFile>
#include <QtGlobal>

namespace {

// Clears DEVID of every MONITOR of the wall that shows the device; the number of windows changed.
int ClearWallDecoder(TiXmlDocument* doc, int deviceId) {
    TiXmlElement* wall = doc->FirstChildElement("TVWALL");
    int changed = 0;
    for (TiXmlElement* e = wall ? wall->FirstChildElement("MONITOR") : nullptr; e; e = e->NextSiblingElement()) {
        int32_t id = 0;
        if (XmlAttributes::ReadInt(e, "DEVID", &id) && id == deviceId) {
            // The window stays in the wall and only loses its device, unlike a preview pane, which
            // is removed altogether. An id of 0 stands for no device here.
            XmlAttributes::SetUnsigned(e, "DEVID", 0);
            ++changed;
        }
    }
    return changed;
}

// Removes every pane of the live layout that shows the device; the number of panes removed.
int RemovePreviewPanes(TiXmlDocument* doc, int deviceId) {
    TiXmlElement* preview = doc->FirstChildElement("preview");
    TiXmlElement* monitor = preview ? preview->FirstChildElement("monitor") : nullptr;
    int removed = 0;
    for (TiXmlElement* e = monitor ? monitor->FirstChildElement() : nullptr; e;) {
        // Fetched before the removal, because RemoveChild deletes the element and its link to the
        // next one with it.
        TiXmlElement* next = e->NextSiblingElement();
        int32_t id = 0;
        if (XmlAttributes::ReadInt(e, "DevID", &id) && id == deviceId) {
            monitor->RemoveChild(e);
            ++removed;
        }
        e = next;
    }
    return removed;
}

// Loads the document at path, lets edit change it and writes it back when it did.
void EditDocument(const QString& path, const char* file, int deviceId, int (*edit)(TiXmlDocument*, int)) {
    if (!QFile::exists(path))
        return;
    const QByteArray name = path.toUtf8();
    TiXmlDocument doc;
    // The callback runs only on a document that could be loaded. A count of 0 means the device
    // does not appear in it, and the file is left unwritten.
    if (!XmlAttributes::LoadDocument(&doc, name.constData()) || edit(&doc, deviceId) == 0)
        return;
    DeletedDeviceFiles::NoteWritten(file, deviceId, XmlAttributes::SaveDocument(&doc, name.constData()) ? 0 : -1);
}

} // namespace

// Only logs. One file that cannot be written must not keep the device in the files that follow, so
// the callers get nothing back to stop on.
void DeletedDeviceFiles::NoteWritten(const char* file, int deviceId, int result) {
    if (result != 0)
        qWarning("%s could not be written after the device %d was deleted (%d)", file, deviceId, result);
}

void DeletedDeviceFiles::RemoveFromUserFolder(const QString& folder, int deviceId) {
    auto path = [&folder](const char* file) { return (folder + QLatin1Char('/') + QLatin1String(file)).toUtf8(); };
    auto present = [&folder](const char* file) {
        return QFile::exists(folder + QLatin1Char('/') + QLatin1String(file));
    };
    if (present("data.xml")) {
        XMLDeviceInfo devices;
        // DeleteDevice gives 0 only when it succeeded, so a list without this device is not
        // written again.
        if (devices.LoadFile(path("data.xml")) == 0 && devices.DeleteDevice(deviceId) == 0)
            NoteWritten("data.xml", deviceId, devices.SaveFile());
    }
    if (present("userinfo.xml")) {
        UserCardDocument card;
        if (card.LoadFile(path("userinfo.xml")) == 0) {
            // The sizes before and after the call show whether the card held the device; the file
            // is saved only if the list became shorter.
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
    RemoveFromLayouts(folder, deviceId);
}

// Can be called by itself for a folder where only the layouts matter. An empty folder is refused,
// because the paths would otherwise become /TVWall.xml and /preview.xml in the root of the file
// system.
void DeletedDeviceFiles::RemoveFromLayouts(const QString& folder, int deviceId) {
    if (folder.isEmpty())
        return;
    EditDocument(folder + QStringLiteral("/TVWall.xml"), "TVWall.xml", deviceId, ClearWallDecoder);
    EditDocument(folder + QStringLiteral("/preview.xml"), "preview.xml", deviceId, RemovePreviewPanes);
}
