#pragma once

#include <QString>
#include <QStringList>

// Takes a deleted device out of the documents of a user folder on disk: data.xml, the device rights
// of userinfo.xml, the recording plan (backup.xml), the monitor tasks (MonitorScheme.xml) and the
// alarm linkage (alarmlink.xml). The signed-in user's documents live in DataCenter, which forgets the
// device there itself; this serves the folders of the other users. A document is written back only
// when it loaded cleanly and named the device.
class DeletedDeviceFiles {
public:
    static void RemoveFromUserFolder(const QString& folder, int deviceId);
    // Logs a document that could not be written back (result is its save result, 0 when written).
    static void NoteWritten(const char* file, int deviceId, int result);
};
