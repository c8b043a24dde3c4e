#pragma once

#include "CXmlBackupChannel.h"
#include "CXmlBackupDisk.h"
#include "DocumentSaveGuard.h"

#include <QByteArray>
#include <QList>

#include <cstdint>

// The recording plan, backup.xml: settings, disks and channels. The outside backup program works
// from this file, so its layout is kept exactly.
class CXmlBackUpManager {
public:
    CXmlBackUpManager() = default;
    virtual ~CXmlBackUpManager();
    CXmlBackUpManager(const CXmlBackUpManager&) = delete;
    CXmlBackUpManager& operator=(const CXmlBackUpManager&) = delete;

    // 0; -101; -102; -201 no root; -202 a Channel without Name (earlier entries kept).
    int LoadFile(const char* path);
    // 0; -101; -102 write failure, or the file did not load cleanly and the plan is empty.
    int SaveFile();
    CXmlBackupChannel* AddChannel(int32_t devId, int32_t channelNo, const QByteArray& name, int32_t channelType);
    CXmlBackupChannel* GetFirstChannel();
    CXmlBackupChannel* GetNextChannel();
    void ClearChannels();
    // Removes every channel of the device; how many were removed.
    int RemoveDevice(int32_t devId);
    CXmlBackupDisk* AddDisk(int32_t diskId);
    bool RemoveDisk(int32_t diskId);
    bool HasDisk(int32_t diskId) const;
    bool HasChannel(int32_t devId, int32_t channelNo) const;
    CXmlBackupDisk* GetFirstDisk();
    CXmlBackupDisk* GetNextDisk();
    void ClearDisks();
    QByteArray Path() const { return m_path; }

    int32_t PacketTime = 15;
    bool Cover = false;
    int32_t Linkpackettime = 1;
    int32_t Reservetime = 5;
    QByteArray Name; // at most 255 bytes

private:
    QList<CXmlBackupChannel*> m_channels;
    int m_channelWalk = 0;
    QByteArray m_path;
    QList<CXmlBackupDisk*> m_disks;
    int m_diskWalk = 0;
    DocumentSaveGuard m_guard;
};
