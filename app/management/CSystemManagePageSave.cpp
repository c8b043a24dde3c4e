// CSystemManagePage: OK (the form into the settings, both Config.ini files and the autostart
// entry, then the restart offers) and the Restart button.
#include "CSystemManagePage.h"

#include "AutoStart.h"
#include "CInitLanguage.h"
#include "CSystemManagePageForm.h"
#include "ClientLog.h"
#include "CommonHelpers.h"
#include "DataCenter.h"
#include "MainWindowHost.h"
#include "NetworkInputCheck.h"
#include "StoragePathLimit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QToolButton>

namespace {

template <class Server> QString StoredAddress(const Server& server) {
    return QStringLiteral("%1:%2").arg(server.ServerIP).arg(server.ServerPort);
}

// Whether a server field may be stored: as it is stored, empty (no server), or a host name or
// IPv4 address, a colon and a port from 1 to 65535.
template <class Server> bool AddressFits(const QString& text, const Server& stored) {
    if (text == StoredAddress(stored) || text.trimmed().isEmpty())
        return true;
    QString host;
    QString port;
    return SplitColonPair(text.trimmed(), &host, &port) == 0 && NetworkInputCheck::IsHostAddress(host) &&
           !host.contains(QLatin1Char(':')) && NetworkInputCheck::Port(port) != 0;
}

// Stores "host:port" text (AddressFits) into a server's host and port when it differs from the
// stored pair; an empty text gives an empty host and port 0. True when it differed.
template <class Server> bool TakeAddress(const QString& text, Server* server) {
    if (StoredAddress(*server) == text)
        return false;
    QString host;
    QString port;
    SplitColonPair(text.trimmed(), &host, &port);
    server->ServerIP = host;
    server->ServerPort = NetworkInputCheck::Port(port);
    return true;
}

// The folder itself when it exists, else the nearest folder above it that does.
QFileInfo ExistingFolderOf(const QString& path) {
    QFileInfo info(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    while (!info.exists() && !info.isRoot() && info.absoluteFilePath() != info.absolutePath())
        info = QFileInfo(info.absolutePath());
    return info;
}

} // namespace

QString CSystemManagePage::CheckFolders() const {
    StorageSettings stored;
    DataCenter::GetInstance()->GetStorageSettings(&stored);
    const qint64 minimumMiB = FormMinimumSpace();
    const struct {
        const QLineEdit* edit;
        const QString& stored;
    } folders[] = {{ui->m_lePicturePath, stored.PicturePath},
                   {ui->m_leHandleRdPath, stored.HandleRecordPath},
                   {ui->m_leRemoteRdPath, stored.RemoteRecordPath},
                   {ui->m_leBackupRdPath, stored.BackupRecordPath}};
    QStringList lines;
    for (const auto& f : folders) {
        const QString folder = f.edit->text();
        if (folder.isEmpty())
            continue;
        const QFileInfo info(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
        // A stored folder not made yet (the installation's defaults) is made on first use where it
        // can be; a folder the operator names must be there.
        const QFileInfo existing = folder == f.stored ? ExistingFolderOf(folder) : info;
        const char* key = nullptr;
        if (!StoragePathLimit::FolderFits(folder))
            key = "Tip.The path is too long!";
        else if (!existing.isDir())
            key = "Tip.The directory is not exist!";
        else if (!existing.isWritable())
            key = existing == info ? "Tip.The folder is not writable!" : "Tip.The directory is not exist!";
        else if (CheckFreeDiskSpace(existing.absoluteFilePath(), f.edit == ui->m_leHandleRdPath ? minimumMiB : 0) == -2)
            key = "Tip.There is no enough disk space!";
        const QString line = key ? LanguageText(key) + QLatin1Char('\n') + QDir::toNativeSeparators(folder) : QString();
        if (key && !lines.contains(line))
            lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

int CSystemManagePage::FormMinimumSpace() const {
    // The field shows the stored megabytes, bound by the drive: left as it was shown, it stands for
    // the stored figure, which may lie beyond a smaller drive.
    const int shown = ui->m_spbMiniLimitSpace->value();
    if (shown == m_nShownMinimumSpace)
        return DataCenter::GetInstance()->GetSystemSettings().Storage.MiniLimitSpace;
    return shown;
}

bool CSystemManagePage::SaveFormToSettings() {
    // The form goes into a copy of the settings, committed whole: other threads read them meanwhile.
    SystemSettings s = DataCenter::GetInstance()->GetSystemSettings();
    const SystemSettings stored = s;
    const bool machine = MayChangeMachineSettings();
    const int pictureFormat = ui->m_radioJPEG->isChecked() ? 0 : 1;
    const int recordType = ui->m_radioavi->isChecked() ? 1 : 0;
    const int minimumMiB = FormMinimumSpace();

    m_bBackupChanged =
        MayChangeStorageSettings() &&
        (s.Storage.BackupRecordPath != ui->m_leBackupRdPath->text() || s.Storage.MiniLimitSpace != minimumMiB ||
         s.Storage.TimePackInterval != ui->m_spTimePackInterval->value() ||
         s.Storage.isTimeCover != ui->m_ckTimeCover->isChecked() ||
         s.Storage.PictureFormat != (ui->m_radioBMP->isChecked() ? 1 : 0) ||
         s.Storage.RecordType != (ui->m_radioavi->isChecked() ? 1 : 0));

    if (machine && TakeAddress(ui->m_leZOBTAddr->text(), &s.Ddns))
        m_bZobtChanged = true;
    if (machine && TakeAddress(ui->m_leQMXP2PServerAddr->text(), &s.Qumox))
        m_bP2PChanged = true;
    // An empty key field keeps the stored key: the field never shows it.
    const QString key = ui->m_leQMXP2Pkey->text();
    if (machine && !key.isEmpty() && key != s.Qumox.LoginPwd) {
        m_bP2PChanged = true;
        s.Qumox.LoginPwd = key;
    }
    s.Language = ui->m_cmblanguage->currentData().toString();

    s.AutoStart = ui->m_ckbAutoStart->isChecked();
    s.AutoLogin = ui->m_ckAutoLogin->isChecked();
    s.StartRecordPlan = ui->m_ckbRecordePlan->isChecked();
    s.RecoverPreview = ui->m_ckbRecoveryPreview->isChecked();
    s.Alarm.Sound = ui->m_ckbAlarmSound->isChecked();
    s.Alarm.SoundFile = ui->m_leAlarmSoundPath->text();
    s.Alarm.PopDialog = ui->m_ckbAlarmDialog->isChecked();
    s.Alarm.WindowsCount = ui->m_spbDlgWndCount->value();
    s.Alarm.AcceptAll = ui->m_ckbAcceptAll->isChecked();
    s.Alarm.PopEmap = ui->m_ckEmap->isChecked();
    int mask = s.TimeSync.isCheck & ~0xff;
    mask |= ui->m_ckbCheckTime->isChecked() ? 1 : 0;
    for (int d = 0; d < CSystemManagePageForm::kDays; ++d)
        mask |= ui->days[d]->isChecked() ? 1 << (d + 1) : 0;
    s.TimeSync.isCheck = mask;
    s.TimeSync.CheckTime = ui->m_teTime->time();
    s.Storage.PictureFormat = pictureFormat;
    s.Storage.RecordType = recordType;
    s.Storage.PicturePath = ui->m_lePicturePath->text();
    s.Storage.HandleRecordPath = ui->m_leHandleRdPath->text();
    s.Storage.RemoteRecordPath = ui->m_leRemoteRdPath->text();
    s.Storage.BackupRecordPath = ui->m_leBackupRdPath->text();
    s.Storage.MiniLimitSpace = minimumMiB;
    s.Storage.HandlePackInterval = ui->m_spbHandPackInterval->value();
    s.Storage.isCover = ui->m_ckbCover->isChecked();
    s.Storage.TimePackInterval = ui->m_spTimePackInterval->value();
    s.Storage.isTimeCover = ui->m_ckTimeCover->isChecked();
    s.AlarmLogSaveTime = ui->m_spbAlarmLogSV->value();
    s.SystemLogSaveTime = ui->m_spbSysLogSV->value();
    KeepMachineSettings(stored, &s);
    DataCenter::GetInstance()->CommitSystemSettings(s);

    m_bLanguageChanged = false;
    m_nLanguageIndex = ui->m_cmblanguage->currentIndex();

    // The autostart entry follows the box on every OK, changed or not, when this user may set it.
    if (!machine)
        return true;
    const std::string name = kAutoStartName;
    if (s.AutoStart)
        return platform::SetAutoStart(name, QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString());
    return platform::RemoveAutoStart(name);
}

void CSystemManagePage::on_m_btnOK_clicked() {
    // Folders that cannot take files are told together, each with its reason, and send the operator
    // back to the form: nothing is kept until every folder can take the files written into it.
    const QString folders = CheckFolders();
    if (!folders.isEmpty()) {
        Prompt(folders, false);
        return;
    }
    // A peer server is a host and a port, or none: nothing else reaches Config.ini.
    if (MayChangeMachineSettings()) {
        const SystemSettings stored = DataCenter::GetInstance()->GetSystemSettings();
        if (!AddressFits(ui->m_leZOBTAddr->text(), stored.Ddns) ||
            !AddressFits(ui->m_leQMXP2PServerAddr->text(), stored.Qumox)) {
            Prompt(
                LanguageText(
                    "Tip.The server address must be a host name or IPv4 address, a colon and a port from 1 to 65535 (for example 192.168.1.2:8000)."),
                false);
            return;
        }
    }
    QString changes;
    int counter = 1;
    if (m_bLanguageChanged && MayChangeMachineSettings())
        changes = QStringLiteral("\n  %1.%2").arg(counter++).arg(LanguageText("Tip.Change language."));
    const bool autoStartSaved = SaveFormToSettings();
    const bool settingsSaved = DataCenter::GetInstance()->SaveSystemSettings();
    if (!autoStartSaved || !settingsSaved)
        Prompt(LanguageText("Tip.Save failed!"), false);
    // Nothing needs a restart while the new settings are not on disk.
    if (!settingsSaved)
        return;
    if (m_bZobtChanged)
        changes += QStringLiteral("\n %1.%2").arg(counter++).arg(LanguageText("Tip.Change ZOBT server address."));
    if (m_bP2PChanged)
        changes += QStringLiteral("\n %1.%2").arg(counter++).arg(LanguageText("Tip.Change Qumoxp2p server info."));
    if (!changes.isEmpty()) {
        const QString text = LanguageText("Tip.The following change will be in effect after restart application:") +
                             changes + QStringLiteral("\n") +
                             LanguageText("Tip.Do you want to restart the application?");
        if (Prompt(text, true) == 1)
            MainWindowHost::Get()->CloseMainWindow(true, false);
    }
    if (m_bBackupChanged &&
        Prompt(LanguageText("Tip.If you change the time backup configure,you need to restart the backup progress?"),
               true) == 1)
        emit sig_sendBackProgressInfo(4);
}

void CSystemManagePage::on_m_btnRestart_clicked() {
    // Every user of the computer works with this client: only the system manager restarts it.
    if (!MayChangeMachineSettings()) {
        qCInfo(AuditLog).noquote() << "restart refused:" << DataCenter::GetInstance()->GetCurrentUserName()
                                   << "is not the system manager";
        return;
    }
    MainWindowHost::Get()->CloseMainWindow(true, true);
}
