// CSystemManagePage: the settings that are the machine's rather than the signed-in user's. The
// server addresses, the autostart entry, automatic sign-in, the language and the restart of the
// client are shared by every user of the computer and need the system manager; the backup
// program's settings, the storage folders and the start of the recording plan need the system
// manager or the backup right; the daily device time check sets the devices' clocks and needs the
// right to manage devices, as the device tree's time sync does. Anyone else sees them read-only,
// and OK keeps what is stored for them.
#include "CSystemManagePage.h"

#include "CInitLanguage.h"
#include "CPictureButton.h"
#include "CSystemManagePageForm.h"
#include "DataCenter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QToolButton>

#include <initializer_list>

namespace {

constexpr int kBackupRight = 3;

void AllowOnly(bool allowed, std::initializer_list<QWidget*> controls) {
    const QString note = allowed ? QString() : LanguageText("Sys.Only the system manager can change this setting.");
    for (QWidget* control : controls) {
        control->setEnabled(allowed);
        control->setToolTip(note);
    }
}

} // namespace

bool CSystemManagePage::MayChangeMachineSettings() {
    return DataCenter::GetInstance()->IsAdmin();
}

bool CSystemManagePage::MayChangeTimeCheck() {
    return DataCenter::GetInstance()->MayChangeDevices();
}

bool CSystemManagePage::MayChangeStorageSettings() {
    return DataCenter::GetInstance()->HasRight(kBackupRight);
}

void CSystemManagePage::ApplyMachineRights() {
    AllowOnly(MayChangeMachineSettings(), {ui->m_btnChange, ui->m_btnQMXAddrChange, ui->m_btnQMXKey, ui->m_ckbAutoStart,
                                           ui->m_ckAutoLogin, ui->m_cmblanguage, ui->m_btnRestart});
    AllowOnly(MayChangeStorageSettings(),
              {ui->m_btnPicturePreview, ui->m_btnHandlePreview, ui->m_btnRomotePreview, ui->m_btnBackupRd,
               ui->m_radioJPEG, ui->m_radioBMP, ui->m_radioavi, ui->m_radioh264, ui->m_spbMiniLimitSpace,
               ui->m_spTimePackInterval, ui->m_ckTimeCover, ui->m_ckbRecordePlan});
    // Allowed, the time and the days stay enabled as the check box is, as the load set them.
    const bool timeCheck = MayChangeTimeCheck();
    QList<QWidget*> timeControls{ui->m_lbTime, ui->m_teTime};
    for (QToolButton* day : ui->days)
        timeControls << day;
    AllowOnly(timeCheck, {ui->m_ckbCheckTime});
    for (QWidget* control : timeControls) {
        control->setEnabled(timeCheck && ui->m_ckbCheckTime->isChecked());
        control->setToolTip(ui->m_ckbCheckTime->toolTip());
    }
}

void CSystemManagePage::KeepMachineSettings(const SystemSettings& stored, SystemSettings* settings) {
    if (!MayChangeMachineSettings()) {
        settings->Ddns = stored.Ddns;
        settings->Qumox = stored.Qumox;
        settings->AutoStart = stored.AutoStart;
        settings->AutoLogin = stored.AutoLogin;
        settings->Language = stored.Language;
    }
    if (!MayChangeTimeCheck())
        settings->TimeSync = stored.TimeSync;
    if (!MayChangeStorageSettings()) {
        settings->StartRecordPlan = stored.StartRecordPlan;
        StorageSettings& storage = settings->Storage;
        storage.PicturePath = stored.Storage.PicturePath;
        storage.HandleRecordPath = stored.Storage.HandleRecordPath;
        storage.RemoteRecordPath = stored.Storage.RemoteRecordPath;
        storage.BackupRecordPath = stored.Storage.BackupRecordPath;
        storage.PictureFormat = stored.Storage.PictureFormat;
        storage.RecordType = stored.Storage.RecordType;
        storage.MiniLimitSpace = stored.Storage.MiniLimitSpace;
        storage.TimePackInterval = stored.Storage.TimePackInterval;
        storage.isTimeCover = stored.Storage.isTimeCover;
    }
}
