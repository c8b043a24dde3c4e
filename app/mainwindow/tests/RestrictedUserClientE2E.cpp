// The client on an X server against the simulator, signed in as a user who holds only the playback
// and PTZ rights: both devices log in, and the DVR's menu in the live page's tree, opened with the
// operator's mouse, offers neither remote configuration nor the device clock; on the system tab the
// settings shared by every user of the computer (server address, autostart, automatic sign-in, the
// language, the restart, the start of the recording plan, the backup program and the storage
// folders) and the daily device time check, which sets the devices' clocks, are read-only and OK keeps
// them as stored, while the user's own settings are taken. Captures stay in client_e2e/.
#include "ClientE2EFixture.h"

#include "CDeviceTreeWidget.h"
#include "CMyFilterTreeView.h"
#include "CRTMonitorOption.h"
#include "MenuProbe.h"
#include "ScreenSamples.h"

#include "AppPaths.h"
#include "CSystemManagePage.h"
#include "RuntimeState.h"
#include "TipsDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QToolButton>

namespace {

constexpr int kPlaybackAndPtz = (1 << 1) | (1 << 2);

} // namespace

class RestrictedUserClientE2E : public QObject {
    Q_OBJECT
private:
    ClientE2EFixture m_client;
    QTemporaryDir m_xdg; // where an autostart entry would go

    template <class T> T* Field(QWidget* page, const char* name) {
        T* field = page->findChild<T*>(QLatin1String(name));
        if (!field)
            qWarning("no %s", name);
        return field;
    }
    QPoint Centre(QWidget* w) const { return w->mapToGlobal(w->rect().center()); }

    CMyFilterTreeView* View() const { return m_client.window->MonitorOption()->DeviceTree()->View(); }

private slots:
    void initTestCase() {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_xdg.path()));
        TipsDlg::SetTestAnswer(1);
        QString error;
        const bool started = m_client.StartOnScreen(&error, [this] {
            DataCenter* store = DataCenter::GetInstance();
            store->SetCurrentUser(QStringLiteral("guard"), m_client.m_tree.Path(QStringLiteral("User/admin")));
            store->GetUserCard()->UserPower = kPlaybackAndPtz;
        });
        QVERIFY2(started, qPrintable(error));
    }

    void theDvrMenuLacksTheDeviceActions() {
        QTreeWidgetItem* dvr = LiveTreeItem(ClientE2EFixture::kDvr);
        QTRY_VERIFY_WITH_TIMEOUT(dvr->childCount() == 4, 30000);
        const QModelIndex row = IndexAt(*View()->model(), QStringLiteral("Root/Test DVR"));
        QVERIFY(row.isValid());
        QList<int> entries;
        MenuProbe probe(
            [&](QMenu* menu) {
                for (QAction* action : menu->actions())
                    entries << action->data().toInt();
                ScreenSamples::CaptureScreen(QStringLiteral("restricted-menu"));
                menu->close();
            },
            50);
        QVERIFY(XClick(View()->viewport()->mapToGlobal(View()->visualRect(row).center()), 3));
        QTRY_VERIFY_WITH_TIMEOUT(!entries.isEmpty(), 10000);
        // The online DVR's menu (talk, names, streams) without remote configuration and clock.
        QCOMPARE(entries, (QList<int>{302, 303, 307, 308, 309}));
    }

    void machineSettingsAreReadOnly() {
        CMainWidget* window = m_client.window.get();
        auto* tab = window->findChild<QToolButton*>(QStringLiteral("tabpage_SystemManage"));
        QVERIFY(tab && tab->isVisible());
        QVERIFY(XClick(Centre(tab), 1));
        QTRY_VERIFY_WITH_TIMEOUT(window->SystemPage() && window->SystemPage()->isVisible(), 10000);
        CSystemManagePage* page = window->SystemPage();
        ScreenSamples::CaptureScreen(QStringLiteral("restricted-settings"));
        const SystemSettings before = DataCenter::GetInstance()->GetSystemSettings();

        const QStringList readOnly{"m_btnChange",          "m_ckbAutoStart",     "m_ckAutoLogin", "m_btnPicturePreview",
                                   "m_btnHandlePreview",   "m_btnRomotePreview", "m_btnBackupRd", "m_radioJPEG",
                                   "m_radioBMP",           "m_radioavi",         "m_radioh264",   "m_spbMiniLimitSpace",
                                   "m_spTimePackInterval", "m_ckTimeCover",      "m_cmblanguage", "m_btnRestart",
                                   "m_ckbRecordePlan"};
        const QStringList timeCheckControls{"m_ckbCheckTime", "m_teTime",       "m_btnMonday",
                                            "m_btnTuesday",   "m_btnWednesday", "m_btnThursday",
                                            "m_btnFriday",    "m_btnSaturday",  "m_btnSunday"};
        for (const QString& name : readOnly + timeCheckControls) {
            QWidget* field = Field<QWidget>(page, qPrintable(name));
            QVERIFY2(field && !field->isEnabled(), qPrintable(name));
        }
        for (const char* name : {"m_ckbAlarmDialog", "m_ckbAcceptAll", "m_spbAlarmLogSV", "m_btnOK"}) {
            QWidget* field = Field<QWidget>(page, name);
            QVERIFY2(field && field->isEnabled(), name);
        }
        // The mouse on Change and on autostart changes nothing.
        auto* address = Field<QLineEdit>(page, "m_leZOBTAddr");
        auto* autoStart = Field<QCheckBox>(page, "m_ckbAutoStart");
        QVERIFY(XClick(Centre(Field<QToolButton>(page, "m_btnChange")), 1));
        QVERIFY(XClick(Centre(autoStart), 1));
        auto* timeCheck = Field<QCheckBox>(page, "m_ckbCheckTime");
        QVERIFY(XClick(Centre(timeCheck), 1));
        QTest::qWait(200);
        QVERIFY(address->isReadOnly());
        QCOMPARE(autoStart->isChecked(), before.AutoStart);
        QCOMPARE(timeCheck->isChecked(), (before.TimeSync.isCheck & 1) != 0);

        // A form changed behind the controls' backs is not stored either; the user's own box is.
        address->setText(QStringLiteral("ddns.example.org:9999"));
        autoStart->setChecked(!before.AutoStart);
        Field<QCheckBox>(page, "m_ckAutoLogin")->setChecked(!before.AutoLogin);
        Field<QLineEdit>(page, "m_leBackupRdPath")->setText(m_xdg.path());
        Field<QRadioButton>(page, before.Storage.RecordType == 1 ? "m_radioh264" : "m_radioavi")->setChecked(true);
        Field<QCheckBox>(page, "m_ckbRecordePlan")->setChecked(!before.StartRecordPlan);
        timeCheck->setChecked(true);
        for (const QString& day : timeCheckControls.mid(2))
            Field<QToolButton>(page, qPrintable(day))->setChecked(true);
        Field<QTimeEdit>(page, "m_teTime")->setTime(before.TimeSync.CheckTime.addSecs(3600));
        auto* language = Field<QComboBox>(page, "m_cmblanguage");
        language->addItem(QStringLiteral("Other"), QStringLiteral("Other"));
        language->setCurrentIndex(language->count() - 1);
        auto* acceptAll = Field<QCheckBox>(page, "m_ckbAcceptAll");
        QVERIFY(XClick(Centre(acceptAll), 1));
        QTRY_COMPARE(acceptAll->isChecked(), !before.Alarm.AcceptAll);
        QVERIFY(XClick(Centre(Field<QWidget>(page, "m_btnOK")), 1));
        QTRY_COMPARE(DataCenter::GetInstance()->GetSystemSettings().Alarm.AcceptAll, !before.Alarm.AcceptAll);
        const SystemSettings after = DataCenter::GetInstance()->GetSystemSettings();
        QCOMPARE(after.Ddns.ServerIP, before.Ddns.ServerIP);
        QCOMPARE(after.Ddns.ServerPort, before.Ddns.ServerPort);
        QCOMPARE(after.AutoStart, before.AutoStart);
        QCOMPARE(after.AutoLogin, before.AutoLogin);
        QCOMPARE(after.Storage.BackupRecordPath, before.Storage.BackupRecordPath);
        QCOMPARE(after.Storage.RecordType, before.Storage.RecordType);
        QCOMPARE(after.StartRecordPlan, before.StartRecordPlan);
        QCOMPARE(after.Language, before.Language);
        QCOMPARE(after.TimeSync.isCheck, before.TimeSync.isCheck);
        QCOMPARE(after.TimeSync.CheckTime, before.TimeSync.CheckTime);
        // The shared file holds the stored server; no autostart entry was made.
        QSettings global(AppPaths::GlobalUserFolder() + QStringLiteral("/Config.ini"), QSettings::IniFormat);
        QVERIFY(global.value(QStringLiteral("DDNS/ServerIP")).toString() != QStringLiteral("ddns.example.org"));
        QVERIFY(QDir(m_xdg.path() + QStringLiteral("/autostart")).isEmpty());
        QVERIFY(global.value(QStringLiteral("Basic/Language")).toString() != QStringLiteral("Other"));

        // Restart, reached however, leaves the client running.
        QVERIFY(QMetaObject::invokeMethod(page, "on_m_btnRestart_clicked"));
        QTest::qWait(300);
        QCOMPARE(int(RuntimeState::GetInstance()->m_bRestartWanted), 0);
        QVERIFY(window->isVisible());
    }

    void cleanupTestCase() {
        TipsDlg::ClearTestAnswer();
        qunsetenv("XDG_CONFIG_HOME");
    }
};

QTEST_MAIN(RestrictedUserClientE2E)
#include "RestrictedUserClientE2E.moc"
