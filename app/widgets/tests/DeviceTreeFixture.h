#pragma once

// What the device-tree tests share: a scratch installation (bin/, the installation's skin through a
// link, User/admin/data.xml) with the data store signed in over it, and a dump of a tree model.

#include "AppPaths.h"
#include "CommandMessage.h"
#include "DataCenter.h"
#include "RuntimeState.h"
#include "Tree_Item_Node.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidgetItem>

#include <cstdio>
#include <cstring>
#include <initializer_list>

// Groups: 0 Root > 1 North > 2 North Gate > 3 Gate Booth; 0 > 4 South; 0 > 5 Empty (no device);
// 6 and 7 name each other as parent; 8's parent 99 does not exist.
// Devices in id order: 2 DVR in South, 3 IP camera in Gate Booth, 4 NVR without a name in North,
// 5 DVR "192a168" in North, 6 IP camera "Cam 1" directly in Root, 7 decoder in South, 8 in the
// circle, 9 below the missing group, 10 in a group that does not exist, 11 a 40-channel NVR in Root.
inline const char* kDeviceTreeData = R"(<?xml version="1.0" encoding="UTF-8" ?>
<GlobalID ID="30" />
<DeviceInfo>
    <Device ID="2" bIp="0" MAC="" DevName="Dvr South" Adress="10.0.0.2" Port="8000" UserName="admin" PassWord="" TotalChannel="3" DigitChannel="0" AlarmChannel="2" DevFac="0" DevType="1" OrgID="4" />
    <Device ID="3" bIp="0" MAC="" DevName="Ipc Booth" Adress="10.0.0.3" Port="8000" UserName="admin" PassWord="" TotalChannel="3" DigitChannel="0" AlarmChannel="1" DevFac="0" DevType="2" OrgID="3" />
    <Device ID="4" bIp="0" MAC="" DevName="" Adress="192.168.1.2" Port="8000" UserName="admin" PassWord="" TotalChannel="2" DigitChannel="2" AlarmChannel="0" DevFac="0" DevType="3" OrgID="1" />
    <Device ID="5" bIp="0" MAC="" DevName="192a168" Adress="10.0.0.5" Port="8000" UserName="admin" PassWord="" TotalChannel="1" DigitChannel="0" AlarmChannel="0" DevFac="0" DevType="1" OrgID="1" />
    <Device ID="6" bIp="0" MAC="" DevName="Cam 1" Adress="10.0.0.6" Port="8000" UserName="admin" PassWord="" TotalChannel="1" DigitChannel="0" AlarmChannel="1" DevFac="0" DevType="2" OrgID="0" />
    <Device ID="7" bIp="0" MAC="" DevName="Decoder South" Adress="10.0.0.7" Port="8000" UserName="admin" PassWord="" TotalChannel="2" DigitChannel="0" AlarmChannel="0" DevFac="0" DevType="4" OrgID="4" />
    <Device ID="8" bIp="0" MAC="" DevName="Loop Cam" Adress="10.0.0.8" Port="8000" UserName="admin" PassWord="" TotalChannel="1" DigitChannel="0" AlarmChannel="0" DevFac="0" DevType="2" OrgID="6" />
    <Device ID="9" bIp="0" MAC="" DevName="Orphan Cam" Adress="10.0.0.9" Port="8000" UserName="admin" PassWord="" TotalChannel="1" DigitChannel="0" AlarmChannel="0" DevFac="0" DevType="2" OrgID="8" />
    <Device ID="10" bIp="0" MAC="" DevName="Lost Cam" Adress="10.0.0.10" Port="8000" UserName="admin" PassWord="" TotalChannel="1" DigitChannel="0" AlarmChannel="0" DevFac="0" DevType="2" OrgID="77" />
    <Device ID="11" bIp="0" MAC="" DevName="Big NVR" Adress="10.0.0.11" Port="8000" UserName="admin" PassWord="" TotalChannel="40" DigitChannel="40" AlarmChannel="0" DevFac="0" DevType="3" OrgID="0" />
</DeviceInfo>
<OrgInfo>
    <Org ID="0" OrgID="0" OrgName="Root">
        <Org ID="1" OrgID="0" OrgName="North">
            <Org ID="2" OrgID="1" OrgName="North Gate">
                <Org ID="3" OrgID="2" OrgName="Gate Booth" />
            </Org>
        </Org>
        <Org ID="4" OrgID="0" OrgName="South" />
        <Org ID="5" OrgID="0" OrgName="Empty" />
        <Org ID="6" OrgID="7" OrgName="Loop A" />
        <Org ID="7" OrgID="6" OrgName="Loop B" />
        <Org ID="8" OrgID="99" OrgName="Orphan" />
    </Org>
</OrgInfo>
)";

// The same groups without a device.
inline const char* kDeviceTreeNoDevices = R"(<?xml version="1.0" encoding="UTF-8" ?>
<GlobalID ID="30" />
<DeviceInfo />
<OrgInfo>
    <Org ID="0" OrgID="0" OrgName="Root">
        <Org ID="1" OrgID="0" OrgName="North" />
    </Org>
</OrgInfo>
)";

// A data.xml whose devices (their <Device> lines) are all in the root group, the only group.
inline QByteArray RootGroupData(const QString& devices, int globalId = 10) {
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<GlobalID ID=\"%1\" />\n<DeviceInfo>\n")
                .arg(globalId) +
            devices +
            QStringLiteral(
                "\n</DeviceInfo>\n<OrgInfo>\n    <Org ID=\"0\" OrgID=\"0\" OrgName=\"Root\" />\n</OrgInfo>\n"))
        .toUtf8();
}

class DeviceTreeFixture {
public:
    // Signs the store in as admin over data; the skin is the installation's. A config text is
    // written to User/Config.ini first.
    bool Install(const char* data, const QByteArray& config = QByteArray()) {
        QDir root(m_root.path());
        if (!root.mkpath(QStringLiteral("bin")) || !root.mkpath(QStringLiteral("User/admin")) ||
            !QFile::link(QStringLiteral(VELMO_INSTALLTREE_DIR "/Resources"),
                         root.filePath(QStringLiteral("Resources"))))
            return false;
        QFile file(root.filePath(QStringLiteral("User/admin/data.xml")));
        if (!file.open(QIODevice::WriteOnly) || file.write(data) < 0)
            return false;
        file.close();
        QFile ini(root.filePath(QStringLiteral("User/Config.ini")));
        if (!config.isEmpty() && (!ini.open(QIODevice::WriteOnly) || ini.write(config) < 0))
            return false;
        ini.close();
        AppPaths::SetProgramFolder(root.filePath(QStringLiteral("bin")));
        RuntimeState::GetInstance();
        DataCenter* store = DataCenter::GetInstance();
        store->SetCurrentUser(QStringLiteral("admin"), root.filePath(QStringLiteral("User/admin")));
        store->LoadOrgs();
        store->LoadDevices();
        return true;
    }
    ~DeviceTreeFixture() {
        DataCenter::ReleaseInstance();
        RuntimeState::ReleaseInstance();
        AppPaths::SetProgramFolder(QString());
    }
    QString Path(const QString& relative) const { return m_root.filePath(relative); }

    // Stores channel names for a device: names[i] for channel i.
    static void StoreChannelNames(int deviceId, const QStringList& names) {
        RQ_CHANNELNAME_CFG block{};
        for (int i = 0; i < names.size() && i < 32; ++i) {
            block.entries[i].channel = i;
            const QByteArray utf8 = names[i].toUtf8();
            std::strncpy(block.entries[i].name, utf8.constData(), sizeof block.entries[i].name - 1);
        }
        DataCenter::GetInstance()->SetDeviceChannelNames(deviceId, block);
    }
    // Registers enabled makers with the store, each named "Maker<n>".
    static void AddMakers(std::initializer_list<int> makers) {
        for (int fac : makers) {
            SdkInfo sdk;
            sdk.enabled = 1;
            sdk.fac = fac;
            std::snprintf(sdk.info, sizeof sdk.info, "Maker%d", fac);
            DataCenter::GetInstance()->AddSdkInfo(fac, sdk);
        }
    }
    // Marks the device as shown by the live page's tree (its tree-item slot set).
    static void SetShownInLiveTree(int deviceId, void* item) {
        if (DEVICE_INFO* device = DataCenter::GetInstance()->GetDevice(deviceId)) {
            device->TreeItem = item;
            DataCenter::ReleaseDevice(device);
        }
    }

private:
    QTemporaryDir m_root;
};

// Adds a device to the store; its new id (0 for a duplicate address).
inline int AddStoreDevice(const char* name, const char* address, int group, int type, int channels, int inputs) {
    DEVICE_INFO device;
    std::strncpy(device.DevName, name, sizeof device.DevName - 1);
    std::strncpy(device.Adress, address, sizeof device.Adress - 1);
    device.Port = 8000;
    device.OrgID = group;
    device.DevType = type;
    device.TotalChannel = channels;
    device.AlarmChannel = inputs;
    return DataCenter::GetInstance()->AddDevice(&device);
}

// Replaces the stored device record by a changed copy, as an edit of the device does; false when the
// store does not know the device or refuses the change.
template <class Change> bool ChangeStoreDevice(int id, Change change) {
    DEVICE_INFO* stored = DataCenter::GetInstance()->GetDevice(id);
    if (!stored)
        return false;
    DEVICE_INFO copy(*stored);
    DataCenter::ReleaseDevice(stored);
    change(&copy);
    return DataCenter::GetInstance()->ModifyDevice(id, &copy) == 0;
}

// The device's item in the live page's tree (its record's tree-item slot), null when none.
inline QTreeWidgetItem* LiveTreeItem(int deviceId) {
    DEVICE_INFO* device = DataCenter::GetInstance()->GetDevice(deviceId);
    if (!device)
        return nullptr;
    auto* item = static_cast<QTreeWidgetItem*>(device->TreeItem);
    DataCenter::ReleaseDevice(device);
    return item;
}

// True when the item shows the skin's tree icon of the kind and state, and the icon has a picture.
inline bool HasTreeIcon(const QTreeWidgetItem* item, int kind, int state) {
    const QIcon* icon = RuntimeState::GetInstance()->GetTreeIcon(kind, state);
    return item && icon && item->icon(0).cacheKey() == icon->cacheKey() && !icon->pixmap(16, 16).isNull();
}

// The device-status event (code 1) of the device, as the login module posts it.
inline CommandMessage DeviceStatusEvent(int deviceId) {
    CommandMessage message{};
    message.code = 1;
    message.kind = 2;
    message.deviceId = deviceId;
    return message;
}

inline void AddStoreGroup(int id, int parent, const char* name) {
    OrgRecord org;
    org.ID = id;
    org.OrgID = parent;
    std::strncpy(org.OrgName, name, sizeof org.OrgName - 1);
    DataCenter::GetInstance()->AddOrg(&org);
}

enum DumpOption { DumpLetters = 1, DumpNoChannels = 2 };

// The texts of a tree below parent: "A{B,C{D}},E"; with DumpLetters each text is followed by its
// kind letter in brackets, with DumpNoChannels channel rows are left out.
inline QString DumpTree(const QAbstractItemModel& model, int options = 0, const QModelIndex& parent = QModelIndex()) {
    QStringList rows;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        const Tree_Item_Node* node = TreeNodeOf(index);
        if ((options & DumpNoChannels) && node && node->kind == Tree_Item_Node::Channel)
            continue;
        QString text = index.data().toString();
        if (options & DumpLetters)
            text += QLatin1Char('(') + index.data(kTreeLetterRole).toString() + QLatin1Char(')');
        const QString below = DumpTree(model, options, index);
        if (!below.isEmpty())
            text += QLatin1Char('{') + below + QLatin1Char('}');
        rows << text;
    }
    return rows.join(QLatin1Char(','));
}

// The index reached from the top through the given row texts ("Root/South/Dvr South").
inline QModelIndex IndexAt(const QAbstractItemModel& model, const QString& path) {
    QModelIndex at;
    for (const QString& text : path.split(QLatin1Char('/'))) {
        const QModelIndex parent = at;
        at = QModelIndex();
        for (int row = 0; row < model.rowCount(parent) && !at.isValid(); ++row) {
            if (model.index(row, 0, parent).data().toString() == text)
                at = model.index(row, 0, parent);
        }
        if (!at.isValid())
            return at;
    }
    return at;
}

// "prefix<first>,...,prefix<last>".
inline QString Numbered(const QString& prefix, int first, int last) {
    QStringList texts;
    for (int i = first; i <= last; ++i)
        texts << prefix + QString::number(i);
    return texts.join(QLatin1Char(','));
}
