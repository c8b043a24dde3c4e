#pragma once

#include <QString>

// Where local recordings and snapshots go and how they are kept.
struct StorageSettings {
    QString PicturePath;
    QString HandleRecordPath;
    QString RemoteRecordPath;
    QString BackupRecordPath;
    int MiniLimitSpace = 1;     // MiB to keep free on the manual-record disk
    int HandlePackInterval = 0; // minutes per manual-record file (0: 30)
    int PictureFormat = 0;      // 0 JPEG, other BMP
    int RecordType = 0;         // 0 raw stream, other AVI
    bool isCover = false;
    int TimePackInterval = 15;
    bool isTimeCover = false;
};
