#pragma once

#include <QStringList>

// A list of recording-drive folders (DrivesInfo/Drive FilePath), distinct texts in order.
class DriveListDocument {
public:
    // 0; -101; -102; -201 no root; -202 a Drive without FilePath (earlier paths kept).
    int LoadFile(const char* path);
    int SaveFile(const char* path);
    bool AddDrive(const QString& path);
    bool ContainsDrive(const QString& path) const { return m_drives.contains(path); }
    bool RemoveDrive(const QString& path) { return m_drives.removeOne(path); }
    int GetFirstDrive(QString* path);
    int GetNextDrive(QString* path);
    void Clear() { m_drives.clear(); }

private:
    QStringList m_drives;
    int m_walk = 0;
};
