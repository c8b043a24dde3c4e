// CSystemManagePage: filling the form from the settings, and the drive bound of the minimum-space
// field.
#include "CSystemManagePage.h"

#include "CInitLanguage.h"
#include "CPictureButton.h"
#include "CSystemManagePageForm.h"
#include "CommonHelpers.h"
#include "DataCenter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QToolButton>

#include <climits>

// Copies the stored settings into the form's controls, sets the range of the minimum-space field
// from the drive that holds the manual-record folder, and locks what the user may not change. The
// load works on one copy of the settings and ends with the rights, which rely on the check boxes
// already being filled. The drive bound is computed by one helper, used by the load and again on
// each edit of that folder. The minimum-space figure as finally displayed is remembered, so that
// saving can tell an untouched field from an edited one.
void CSystemManagePage::LoadSettingsToForm() {
    const SystemSettings s = DataCenter::GetInstance()->GetSystemSettings();
    SelectStoredLanguage();
    ui->m_leZOBTAddr->setText(QStringLiteral("%1:%2").arg(s.Ddns.ServerIP).arg(s.Ddns.ServerPort));
    ui->m_leQMXP2PServerAddr->setText(QStringLiteral("%1:%2").arg(s.Qumox.ServerIP).arg(s.Qumox.ServerPort));
    // The stored key is never shown; a text typed here replaces it.
    ui->m_leQMXP2Pkey->clear();

    ui->m_ckbAutoStart->setChecked(s.AutoStart);
    ui->m_ckAutoLogin->setChecked(s.AutoLogin);
    ui->m_ckbRecordePlan->setChecked(s.StartRecordPlan);
    ui->m_ckbRecoveryPreview->setChecked(s.RecoverPreview);
    ui->m_ckbAlarmSound->setChecked(s.Alarm.Sound);
    ui->m_leAlarmSoundPath->setText(s.Alarm.SoundFile);
    ui->m_leAlarmSoundPath->setEnabled(s.Alarm.Sound);
    ui->m_ckbAlarmDialog->setChecked(s.Alarm.PopDialog);
    ui->m_spbDlgWndCount->setValue(s.Alarm.WindowsCount);
    ui->m_spbDlgWndCount->setEnabled(s.Alarm.PopDialog);
    ui->m_ckbAcceptAll->setChecked(s.Alarm.AcceptAll);
    ui->m_ckEmap->setChecked(s.Alarm.PopEmap);

    // Bit 0 of the mask switches the check on and bit d + 1 stands for days[d]: a mask of 11 (1 +
    // 2 + 8) ticks the check, days[0] and days[2].
    const bool check = (s.TimeSync.isCheck & 1) != 0;
    ui->m_ckbCheckTime->setChecked(check);
    ui->m_teTime->setTime(s.TimeSync.CheckTime);
    ui->m_lbTime->setEnabled(check);
    ui->m_teTime->setEnabled(check);
    for (int d = 0; d < CSystemManagePageForm::kDays; ++d) {
        ui->days[d]->setChecked((s.TimeSync.isCheck & (1 << (d + 1))) != 0);
        ui->days[d]->setEnabled(check);
    }

    (s.Storage.PictureFormat == 0 ? ui->m_radioJPEG : ui->m_radioBMP)->setChecked(true);
    (s.Storage.RecordType == 1 ? ui->m_radioavi : ui->m_radioh264)->setChecked(true);
    ui->m_lePicturePath->setText(s.Storage.PicturePath);
    ui->m_leHandleRdPath->setText(s.Storage.HandleRecordPath);
    ui->m_leRemoteRdPath->setText(s.Storage.RemoteRecordPath);
    ui->m_leBackupRdPath->setText(s.Storage.BackupRecordPath);

    // The bound must come before the value, because a spin box clamps what it is given to its
    // current maximum.
    ApplyDriveBound(s.Storage.HandleRecordPath, true);
    ui->m_spbMiniLimitSpace->setValue(s.Storage.MiniLimitSpace);
    // Read back after clamping: with 500000 stored and a drive of 100000 MiB the field shows
    // 100000, and FormMinimumSpace still returns 500000 while that number is left alone.
    m_nShownMinimumSpace = ui->m_spbMiniLimitSpace->value();
    ui->m_spbHandPackInterval->setValue(s.Storage.HandlePackInterval);
    ui->m_ckbCover->setChecked(s.Storage.isCover);
    ui->m_spbAlarmLogSV->setValue(s.AlarmLogSaveTime);
    ui->m_spbSysLogSV->setValue(s.SystemLogSaveTime);
    ui->m_spTimePackInterval->setValue(s.Storage.TimePackInterval);
    ui->m_ckTimeCover->setChecked(s.Storage.isTimeCover);
    ApplyMachineRights();
}

void CSystemManagePage::on_m_leHandleRdPath_textChanged(const QString& text) {
    // The file system of the folder typed or chosen; the bound stays when it cannot be measured.
    char local[1024];
    Utf8ToAnsi(text.toUtf8().constData(), local, sizeof local);
    ApplyDriveBound(QString::fromUtf8(local), false);
}

void CSystemManagePage::ApplyDriveBound(const QString& path, bool boundOnFailure) {
    qint64 totalMiB = 0;
    if (GetDriveSpace(&totalMiB, path, 2)) {
        // A file system under 1 MiB still leaves the field its lowest value.
        ui->m_spbMiniLimitSpace->setMaximum(int(qBound<qint64>(1, totalMiB, INT_MAX)));
        ui->m_lbTotalSpace->setText(QStringLiteral("(%1%2MB)").arg(LanguageText("Sys.Total:")).arg(totalMiB));
        return;
    }
    // Without a measurable drive the load raises the maximum to the stored figure, so that the
    // setValue after it does not cut the figure down.
    if (boundOnFailure) {
        const int stored = DataCenter::GetInstance()->GetSystemSettings().Storage.MiniLimitSpace;
        ui->m_spbMiniLimitSpace->setMaximum(qMax(1, stored));
    }
    ui->m_lbTotalSpace->setText(LanguageText("Sys.No such disk or Directory"));
}
