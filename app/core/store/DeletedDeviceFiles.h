#pragma once

#include <QString>
#include <QStringList>

// Takes a deleted device out of the documents of a user folder on disk: data.xml, the device rights
// of userinfo.xml, the recording plan (backup.xml), the monitor tasks (MonitorScheme.xml) and the
// alarm linkage (alarmlink.xml), and the layouts. The signed-in user's documents live in DataCenter,
// which forgets the device there itself; this serves the folders of the other users. A document is
// written back only when it loaded cleanly and named the device.
class DeletedDeviceFiles {
public:
    static void RemoveFromUserFolder(const QString& folder, int deviceId);
    // The layouts no page of the store holds: the TV wall (TVWall.xml), whose windows that show the
    // device keep their place without a decoder, and the last live layout (preview.xml), whose panes
    // of the device go. Serves every user folder, the signed-in user's as well.
    static void RemoveFromLayouts(const QString& folder, int deviceId);
    // Logs a document that could not be written back (result is its save result, 0 when written).
    static void NoteWritten(const char* file, int deviceId, int result);
};
