// The main window's system duties: the key button's menu, the About box on the logo, and the end of
// every local recording before the program closes.
#include "CMainWidget.h"

#include "BusCodes.h"
#include "CInitLanguage.h"
#include "CMainWidgetForm.h"
#include "CMyThread.h"
#include "CPictureButton.h"
#include "CRealPlayMdl.h"
#include "CommonHelpers.h"
#include "DataCenter.h"
#include "TipsDlg.h"
#include "VersionDlg.h"
#include "VersionInfoReader.h"

#include <QAction>
#include <QCursor>
#include <QDebug>
#include <QMenu>

namespace {
// Data of the system menu's actions.
constexpr int kActionLogout = 410;
constexpr int kActionChangePassword = 411;
constexpr int kActionLockScreen = 412;
// The record-stop worker's rest between passes that found a recording.
constexpr int kRecordStopPassMs = 1000;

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
    if (!action || action->data().toInt() != kActionLogout)
        return; // the password and lock-screen dialogs are not part of the client yet
    // Automatic login is off from now on, even when the operator stays.
    DataCenter* store = DataCenter::GetInstance();
    store->GetSystemSettings()->AutoLogin = false;
    store->SaveSystemSettings();
    TipsDlg tip;
    if (tip.ShowTip(LanguageText("Tip.Are you sure to Logout?"), LanguageText("System.Prompt"), false, 0) == 1)
        on_closeBtn_clicked(true, false);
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
    m_recordStopThread->wait();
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
    for (int pass = 1; !m_bStopRecordStop.load(); ++pass) {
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
        if (pass >= m_recordStopPassLimit.load()) {
            qDebug() << "Local recordings still running after" << pass << "stop requests each; closing anyway";
            return;
        }
        CMyThread::Sleep(kRecordStopPassMs);
    }
}
