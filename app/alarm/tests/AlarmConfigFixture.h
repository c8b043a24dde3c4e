#pragma once

// What the alarm-configuration tests share: the scratch installation of the device-tree tests
// signed in as admin (every right), prompts answered by TipsDlg's test seam, the user's
// alarmlink.xml and the live alarm-linkage document, and a stand-in for the main window that
// records the backup commands it receives together with the file as it was at that moment.

#include "AlarmLinkageConfig.h"
#include "CInitLanguage.h"
#include "CMyDeviceListModel.h"
#include "DataCenter.h"
#include "DeviceTreeFixture.h"
#include "MainWindowLink.h"
#include "TipsDlg.h"

#include <QFile>
#include <QObject>
#include <QStringList>

#include <functional>

inline QString Text(const char* key) {
    return CInitLanguage::GetInstance()->GetText(QLatin1String(key));
}

// Receives slot_SendBackUpProgress as the main window would.
class BackupSeam : public QObject {
    Q_OBJECT
public:
    explicit BackupSeam(std::function<QByteArray()> file) : m_file(std::move(file)) { MainWindowLink::SetWindow(this); }
    ~BackupSeam() override { MainWindowLink::SetWindow(nullptr); }

    QList<int> commands;
    // alarmlink.xml as it was when each command arrived.
    QList<QByteArray> filesAtCommand;

public slots:
    void slot_SendBackUpProgress(int command) {
        commands << command;
        filesAtCommand << m_file();
    }

private:
    std::function<QByteArray()> m_file;
};

class AlarmConfigFixture {
public:
    bool Install(const char* data = kDeviceTreeData) {
        if (!m_tree.Install(data))
            return false;
        TipsDlg::SetTestAnswer(1);
        return true;
    }
    ~AlarmConfigFixture() {
        TipsDlg::ClearTestAnswer();
        CMyDeviceListModel::ReleaseInstance();
    }

    QString LinkFile() const { return m_tree.Path(QStringLiteral("User/admin/alarmlink.xml")); }
    QByteArray ReadLinkFile() const {
        QFile file(LinkFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Runs change on the live document under the alarm-link lock.
    static void Live(const std::function<void(AlarmLinkageConfig*)>& change) {
        DataCenter* store = DataCenter::GetInstance();
        store->LockAlarmLink();
        change(store->GetAlarmLinkConfig());
        store->UnlockAlarmLink();
    }
    static bool LiveHas(int device, int channel, int type) {
        bool has = false;
        Live([&](AlarmLinkageConfig* live) { has = live->HasSource(device, int16_t(channel), int16_t(type)); });
        return has;
    }
    // The file as a document; empty when it does not load.
    bool LoadFile(AlarmLinkageConfig* into) const { return into->Load(LinkFile().toUtf8()) == 0; }
    // Makes alarmlink.xml impossible to write: a folder takes its name.
    bool BlockLinkFile() const {
        QFile::remove(LinkFile());
        return QDir().mkpath(LinkFile());
    }

private:
    DeviceTreeFixture m_tree;
};
