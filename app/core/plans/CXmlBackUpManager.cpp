/*
 * Holds a backup plan in memory, its settings, channels and disks, and moves it between an XML
 * file and two lists. LoadFile replaces the lists and remembers the path that SaveFile later
 * writes to, so a save needs an earlier load, even a failed one. Every load result after the path
 * check is reported to m_guard, which SaveFile asks before it writes. The lists own their objects:
 * pointers handed out end with a removal, a clear or the next load.
 */
#include "CXmlBackUpManager.h"

#include "XmlAttributes.h"

#include <tinyxml.h>

using namespace XmlAttributes;

namespace {
const int kChannelNameBytes = 35;

// Returns the item at the cursor and moves on. At the end the cursor stays put, so further calls
// give null until an item is appended or the cursor is reset.
template <class T> T* Walk(QList<T*>& list, int* cursor) {
    return *cursor < list.size() ? list[(*cursor)++] : nullptr;
}
} // namespace

CXmlBackUpManager::~CXmlBackUpManager() {
    ClearChannels();
    ClearDisks();
}

int CXmlBackUpManager::LoadFile(const char* path) {
    if (!path || !*path)
        return -101;
    // Emptied before the file is read, so a failed load leaves no old channels or disks. A null or
    // empty path has already returned and changes nothing.
    ClearChannels();
    ClearDisks();
    m_path = path;
    TiXmlDocument doc;
    if (!XmlAttributes::LoadDocument(&doc, path)) {
        m_guard.NoteLoad(m_path, -102);
        return -102;
    }
    // The lambda gathers every way out of the parsing, so that NoteLoad below is reached with each
    // result.
    const int result = [&]() {
        const TiXmlElement* root = doc.FirstChildElement("BackupManager");
        if (!root)
            return -201;
        if (const TiXmlElement* main = root->FirstChildElement("Maininfo")) {
            PacketTime = IntOr0(main, "PacketTime");
            Cover = IntOr0(main, "Cover") != 0;
            Reservetime = IntOr0(main, "Reservetime");
            Linkpackettime = IntOr0(main, "Linkpackettime");
            ReadText(main, "Name", &Name, 255);
            for (const TiXmlElement* d = main->FirstChildElement("Disk"); d; d = d->NextSiblingElement("Disk"))
                AddDisk(IntOr0(d, "Diskid"));
        }
        const TiXmlElement* channels = root->FirstChildElement("ChannelS");
        // A plan without channels is valid: SaveFile leaves out the "ChannelS" element when the
        // list is empty.
        if (!channels)
            return 0;
        for (const TiXmlElement* c = channels->FirstChildElement("Channel"); c; c = c->NextSiblingElement("Channel")) {
            QByteArray name;
            // A channel whose name cannot be read ends the load with -202; the channels before it
            // stay in the list. The plan's own name above is optional, as its result is not
            // tested.
            if (!ReadText(c, "Name", &name, kChannelNameBytes))
                return -202;
            AddChannel(IntOr0(c, "DevID"), IntOr0(c, "ChannelNo"), name, IntOr0(c, "channeltype"));
        }
        return 0;
    }();
    m_guard.NoteLoad(m_path, result);
    return result;
}

int CXmlBackUpManager::SaveFile() {
    if (m_path.isEmpty())
        return -101;
    // Asked before any element is created, so a refusal has nothing to free. The caller cannot
    // tell it from a failed write, as both give -102.
    if (!m_guard.BeforeSave(m_path, !m_channels.isEmpty() || !m_disks.isEmpty()))
        return -102;
    auto* root = new TiXmlElement("BackupManager");
    auto* main = new TiXmlElement("Maininfo");
    main->SetAttribute("Name", Bounded(Name, 255).constData());
    SetInt(main, "PacketTime", PacketTime);
    SetInt(main, "Cover", Cover ? 1 : 0);
    SetInt(main, "Reservetime", Reservetime);
    SetInt(main, "Linkpackettime", Linkpackettime);
    for (const CXmlBackupDisk* disk : qAsConst(m_disks)) {
        auto* d = new TiXmlElement("Disk");
        SetInt(d, "Diskid", disk->Diskid);
        // LinkEndChild gives the element to its parent, which frees it; the same holds for the
        // other elements linked here.
        main->LinkEndChild(d);
    }
    root->LinkEndChild(main);
    if (!m_channels.isEmpty()) {
        auto* channels = new TiXmlElement("ChannelS");
        for (const CXmlBackupChannel* channel : qAsConst(m_channels)) {
            auto* c = new TiXmlElement("Channel");
            SetInt(c, "DevID", channel->DevID);
            SetInt(c, "ChannelNo", channel->ChannelNo);
            c->SetAttribute("Name", channel->Name.constData());
            SetInt(c, "channeltype", channel->channeltype);
            channels->LinkEndChild(c);
        }
        root->LinkEndChild(channels);
    }
    return SaveWithDeclaration(root, m_path) ? 0 : -102;
}

CXmlBackupChannel* CXmlBackUpManager::AddChannel(int32_t devId, int32_t channelNo, const QByteArray& name,
                                                 int32_t channelType) {
    auto* channel = new CXmlBackupChannel();
    channel->DevID = devId;
    channel->ChannelNo = channelNo;
    // Cut to the same 35 bytes that LoadFile reads. The device and channel pair is not checked for
    // duplicates; HasChannel answers that beforehand.
    channel->Name = Bounded(name, kChannelNameBytes);
    channel->channeltype = channelType;
    m_channels.append(channel);
    return channel;
}

CXmlBackupChannel* CXmlBackUpManager::GetFirstChannel() {
    // Each list has a single cursor, so two walks over the channels at once would disturb each
    // other.
    m_channelWalk = 0;
    return GetNextChannel();
}

CXmlBackupChannel* CXmlBackUpManager::GetNextChannel() {
    return Walk(m_channels, &m_channelWalk);
}

void CXmlBackUpManager::ClearChannels() {
    qDeleteAll(m_channels);
    m_channels.clear();
    m_channelWalk = 0;
}

int CXmlBackUpManager::RemoveDevice(int32_t devId) {
    int removed = 0;
    // Runs backwards because takeAt shifts the later items down. For the devices 7, 7, 3 and devId
    // 7, index 2 is kept, 1 and 0 are removed, and the result is 2.
    for (int i = m_channels.size() - 1; i >= 0; --i) {
        if (m_channels[i]->DevID == devId) {
            delete m_channels.takeAt(i);
            ++removed;
        }
    }
    // Positions have shifted, so a walk in progress starts over: the next GetNextChannel returns
    // the first channel left.
    if (removed)
        m_channelWalk = 0;
    return removed;
}

CXmlBackupDisk* CXmlBackUpManager::AddDisk(int32_t diskId) {
    auto* disk = new CXmlBackupDisk();
    disk->Diskid = diskId;
    // Appended without a look for the same number, so a repeated disk is listed twice.
    m_disks.append(disk);
    return disk;
}

bool CXmlBackUpManager::RemoveDisk(int32_t diskId) {
    for (int i = 0; i < m_disks.size(); ++i) {
        if (m_disks[i]->Diskid == diskId) {
            // Removes the first match only; with a number listed twice, HasDisk stays true after
            // one call.
            delete m_disks.takeAt(i);
            m_diskWalk = 0;
            return true;
        }
    }
    return false;
}

bool CXmlBackUpManager::HasDisk(int32_t diskId) const {
    for (const CXmlBackupDisk* disk : m_disks) {
        if (disk->Diskid == diskId)
            return true;
    }
    return false;
}

bool CXmlBackUpManager::HasChannel(int32_t devId, int32_t channelNo) const {
    for (const CXmlBackupChannel* channel : m_channels) {
        if (channel->DevID == devId && channel->ChannelNo == channelNo)
            return true;
    }
    return false;
}

CXmlBackupDisk* CXmlBackUpManager::GetFirstDisk() {
    m_diskWalk = 0;
    return GetNextDisk();
}

CXmlBackupDisk* CXmlBackUpManager::GetNextDisk() {
    return Walk(m_disks, &m_diskWalk);
}

void CXmlBackUpManager::ClearDisks() {
    // Deletes the objects before the list drops its pointers; the cursor then returns to 0 to suit
    // the empty list.
    qDeleteAll(m_disks);
    m_disks.clear();
    m_diskWalk = 0;
}
