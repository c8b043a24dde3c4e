// The main window's system duties: the key button's menu, the About box on the logo, the daily time
// check of the devices, and the end of every local recording before the program closes.
#include "CMainWidget.h"

#include "BusCodes.h"
#include "CDownloadList.h"
#include "CInitLanguage.h"
#include "CMainWidgetForm.h"
#include "CMyThread.h"
#include "CPictureButton.h"
#include "CPlayBackDlg.h"
#include "CRealPlayMdl.h"
#include "ChangePW.h"
#include "ClientLog.h"
#include "CommonHelpers.h"
#include "DEVICE_INFO.h"
#include "DataCenter.h"
#include "LockDlg.h"
#include "TipsDlg.h"
#include "VersionDlg.h"
#include "VersionInfoReader.h"

#include <QAction>
#include <QCursor>
#include <QDebug>
#include <QMenu>
#include <QStringList>
#include <QTimerEvent>

#include <algorithm>

namespace {
// Data of the system menu's actions.
constexpr int kActionLogout = 410;
constexpr int kActionChangePassword = 411;
constexpr int kActionLockScreen = 412;
// The record-stop worker's rest between passes that found a recording, in steps.
constexpr int kRecordStopPassMs = 1000;
constexpr int kRecordStopStepMs = 20;
// A time-check tick this many seconds after Time/CheckTime or later is past that day's window.
constexpr int kTimeCheckWindowS = 60;

} // namespace

void CMainWidget::slot_KeyBtnClick() {
    // Built anew on every click and gone once it has closed.
    auto* menu = new QMenu(this);
    ui->m_KeyMenu->setMenu(menu);
    const struct {
        const char* key;
        int data;
        bool adminOnly;
    } actions[] = {{"LoginOut", kActionLogout, false},
                   {"ChangePassWord", kActionChangePassword, true},
                   {"LockScreen", kActionLockScreen, false}};
    const bool admin = DataCenter::GetInstance()->IsAdmin();
    for (const auto& entry : actions) {
        if (entry.adminOnly && !admin)
            continue;
        menu->addAction(LanguageText(entry.key))->setData(entry.data);
    }
    connect(menu, &QMenu::triggered, this, &CMainWidget::slot_ButtonClick);
    menu->exec(QCursor::pos());
    ui->m_KeyMenu->setMenu(nullptr);
    delete menu;
}

void CMainWidget::slot_ButtonClick(QAction* action) {
    if (!action)
        return;
    switch (action->data().toInt()) {
    case kActionLogout: {
        // Automatic login is off from now on, even when the operator stays.
        DataCenter* store = DataCenter::GetInstance();
        SystemSettings settings = store->GetSystemSettings();
        settings.AutoLogin = false;
        store->CommitSystemSettings(settings);
        store->SaveSystemSettings();
        TipsDlg tip;
        if (tip.ShowTip(StopQuestion("Tip.Are you sure to Logout?"), LanguageText("System.Prompt"), false, 0) == 1) {
            qCInfo(AuditLog).noquote() << "signed out:" << store->GetCurrentUserName();
            on_closeBtn_clicked(true, false);
        }
        break;
    }
    case kActionChangePassword: {
        ChangePW dialog(nullptr);
        dialog.exec();
        break;
    }
    case kActionLockScreen: {
        LockDlg dialog(nullptr);
        dialog.exec();
        break;
    }
    default:
        break;
    }
}

QString CMainWidget::StopQuestion(const char* key) const {
    const int downloads = m_playbackDlg ? m_playbackDlg->DownloadList()->PendingCount() : 0;
    if (downloads == 0)
        return LanguageText(key);
    return LanguageText(key) + QLatin1Char('\n') + LanguageText("Tip.Downloads will be stopped").arg(downloads);
}

void CMainWidget::ShowAbout() {
    const QString backup = QStringLiteral("Arkivo3.exe");
    const QString configure = QStringLiteral("Configure.dll");
    const QString text = VersionInfoReader(LanguageText("Velmo3.exe"), nullptr) +
                         VersionInfoReader(LanguageText("Arkivo3.exe"), &backup) +
                         VersionInfoReader(LanguageText("Configure.dll"), &configure);
    VersionDlg dialog;
    dialog.ShowVersion(text);
}

void CMainWidget::StopLocalRecordings() {
    m_bStopRecordStop = false;
    if (!m_recordStopThread)
        m_recordStopThread = new CMyThread();
    m_recordStopThread->SetThreadFunc(&CMainWidget::RecordStopThreadProc, this);
    m_recordStopEnd.Started();
    m_recordStopThread->start(QThread::InheritPriority);
    if (!m_recordStopThread->wait(static_cast<unsigned long>(std::max(0, m_recordStopLimitMs)))) {
        // A channel whose stop never takes effect must not hold the shutdown for good.
        m_bStopRecordStop = true;
        m_recordStopThread->wait();
        QStringList still;
        DataCenter* store = DataCenter::GetInstance();
        int flag = 0;
        QByteArray key;
        for (int more = store->GetFirstRecordingFlag(&flag, &key); more == 0;
             more = store->GetNextRecordingFlag(&flag, &key)) {
            if (flag)
                still << QString::fromLatin1(key);
        }
        qDebug() << "Local recordings still flagged after" << m_recordStopLimitMs << "ms, closing anyway:" << still;
    }
    m_recordStopEnd.AwaitEnd();
}

int CMainWidget::RecordStopThreadProc(void* context) {
    if (auto* window = static_cast<CMainWidget*>(context)) {
        window->RecordStopLoop();
        window->m_recordStopEnd.Ended();
    }
    return 0;
}

void CMainWidget::RecordStopLoop() {
    DataCenter* store = DataCenter::GetInstance();
    while (!m_bStopRecordStop.load()) {
        bool recording = false;
        int flag = 0;
        QByteArray key;
        for (int more = store->GetFirstRecordingFlag(&flag, &key); more == 0;
             more = store->GetNextRecordingFlag(&flag, &key)) {
            QString device, channel;
            if (!flag || SplitColonPair(QString::fromLatin1(key), &device, &channel) != 0)
                continue;
            CommandMessage request;
            request.code = CRealPlayMdl::kCodeStopRecord;
            request.kind = kMessageRequest;
            request.deviceId = device.toInt();
            request.param1 = channel.toInt();
            PostRequest(&request);
            recording = true;
        }
        if (!recording)
            return;
        // The rest between passes ends early when the waiting side gives up.
        for (int rested = 0; rested < kRecordStopPassMs && !m_bStopRecordStop.load(); rested += kRecordStopStepMs)
            CMyThread::Sleep(kRecordStopStepMs);
    }
}

void CMainWidget::timerEvent(QTimerEvent* event) {
    if (event->timerId() != m_timerId) {
        CTranslationBase::timerEvent(event);
        return;
    }
    CheckDeviceTime();
}

void CMainWidget::CheckDeviceTime() {
    const QDateTime now = m_clock ? m_clock() : QDateTime::currentDateTime();
    DataCenter* store = DataCenter::GetInstance();
    const TimeSyncSettings sync = store->GetSystemSettings().TimeSync;
    if (!(sync.isCheck & 1) || !(sync.isCheck & (1 << now.date().dayOfWeek())))
        return;
    // A tick that comes late still counts within the minute; a day is synchronised once.
    const int late = sync.CheckTime.secsTo(now.time());
    if (late < 0 || late >= kTimeCheckWindowS || m_lastTimeCheck == now.date())
        return;
    m_lastTimeCheck = now.date();
    // Setting the devices' clocks needs the right the device tree's time sync needs.
    if (!store->MayChangeDevices()) {
        qCInfo(AuditLog).noquote() << "device time check refused:" << store->GetCurrentUserName()
                                   << "may not change devices";
        return;
    }
    for (int id : store->GetDeviceIds()) {
        DEVICE_INFO* device = store->GetDevice(id);
        if (!device)
            continue;
        if (device->LoginHandle != 0) {
            qDebug() << "Time Checked!";
            CommandMessage notify;
            notify.code = kCodeSyncTime;
            notify.kind = kMessageNotify;
            notify.deviceId = id;
            PostRequest(&notify);
        }
        DataCenter::ReleaseDevice(device);
    }
}
