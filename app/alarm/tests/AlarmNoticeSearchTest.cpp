/*
 * Checks the panel's search tab: which prompts it gives, which logged rows it finds for a user,
 * device, type, channel and time range, and how its lists follow the store. The helpers write log
 * rows straight into the database for the user signed in at that moment, set the search fields,
 * and then call the panel's slots, whose results are checked at once. The order of calls matters:
 * sign in first, then build the panel, then choose device, type and range. PromptCapture collects
 * the prompts that a search raises.
 */
#include "CAlarmNoticeWidget.h"
#include "CInitLanguage.h"
#include "NoticePanelFixture.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QRadioButton>
#include <QTableWidget>

#include <cstring>

namespace {

// Eight o'clock local time. The number of seconds depends on the time zone of the machine, but the
// searches and the expected texts use local time as well.
const int64_t kBase = QDateTime(QDate(2026, 3, 1), QTime(8, 0, 0)).toSecsSinceEpoch();

} // namespace

// The log search tab over the scratch store (device 2 "Dvr South": 3 channels, 2 alarm inputs;
// device 3 "Ipc Booth") and its log database; prompts are answered through TipsDlg's seam.
class AlarmNoticeSearchTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        m_fixture.reset(new NoticePanelFixture);
        QVERIFY(m_fixture->Install());
        UserListDocument* users = DataCenter::GetInstance()->GetUserList();
        for (const char* name : {"alice", "Admin", "bad-name", "bob"}) {
            UserListEntry entry;
            entry.UserName = name;
            // The result for "Admin" is not checked. The user lists expected below hold a single
            // "admin", whichever way this call ends.
            QVERIFY(users->AddUser(&entry) > 0 || std::strcmp(name, "Admin") == 0);
        }
        m_log = DataCenter::GetInstance()->GetLogDatabase();
    }
    void cleanup() {
        // The panel goes before the store and the log database that it uses.
        m_panel.reset();
        m_fixture.reset();
    }

    // The rows follow the order of the checks. The first has no device, no type and a reversed
    // range, yet only the device may be prompted for; each next row removes one cause.
    void prompts_data() {
        QTest::addColumn<bool>("device");
        QTest::addColumn<bool>("type");
        QTest::addColumn<int>("span"); // end minus begin, seconds
        QTest::addColumn<QString>("prompt");
        QTest::newRow("no device first") << false << false << -5 << "Tip.Please select one device!";
        QTest::newRow("then no type") << true << false << -5 << "Tip.Please select the search alarm type!";
        QTest::newRow("begin after end") << true << true << -5 << "Tip.Please make sure the search time is right!";
        // An equal begin and end is refused too, so the end must be later by at least a second.
        QTest::newRow("begin equal to end") << true << true << 0 << "Tip.Please make sure the search time is right!";
        QTest::newRow("no rows") << true << true << 3600 << "Tip.No log info!";
    }
    void prompts() {
        QFETCH(bool, device);
        QFETCH(bool, type);
        QFETCH(int, span);
        QFETCH(QString, prompt);
        MakePanel();
        // Index -1 clears a choice. Otherwise the one the panel starts with is kept.
        if (!device)
            Combo("m_cmbDevice")->setCurrentIndex(-1);
        if (!type)
            Combo("m_cmbAlarmType")->setCurrentIndex(-1);
        SetRange(kBase, kBase + span);
        PromptCapture prompts;
        m_panel->slot_btnSearchClicked();
        // Comparing with a list of one also shows that the search stops at the first failed check
        // instead of prompting for each.
        QCOMPARE(prompts.Take(), QStringList{D(prompt.toLatin1().constData())});
        QCOMPARE(Table()->rowCount(), 0);
        // The operation search checks only the range.
        m_panel->slot_btnSearchInfo(1);
        m_panel->slot_btnSearchClicked();
        // In the first data row device and type are still unset here, yet the range is what gets
        // prompted for.
        QCOMPARE(prompts.Take(),
                 QStringList{D(span > 0 ? "Tip.No log info!" : "Tip.Please make sure the search time is right!")});
    }

    // Two rows are logged for device 2, on channels 0 and 1, and one for device 3. A search on
    // channel 0 finds both rows of device 2 if the type ignores the channel and one if it does
    // not; the row of device 3 must not count.
    void deviceWideTypesIgnoreTheChannel_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("rows");
        QTest::newRow("disk full") << 4 << 2;
        QTest::newRow("disk error") << 5 << 2;
        QTest::newRow("sound detection") << 6 << 1;
        QTest::newRow("disconnection") << 7 << 2;
        QTest::newRow("motion") << 1 << 1;
    }
    void deviceWideTypesIgnoreTheChannel() {
        QFETCH(int, type);
        QFETCH(int, rows);
        MakePanel();
        Log(2, 0, type, kBase);
        Log(2, 1, type, kBase + 1);
        Log(3, 0, type, kBase + 2);
        SelectDevice(2);
        SelectType(type);
        // isHidden tells whether the widget itself was hidden. isVisible would be false for all of
        // them, since the panel is never shown here.
        QCOMPARE(Combo("m_cmbChannel")->isHidden(), type == 4 || type == 5 || type == 7);
        // Chosen after device and type, because changing either can fill the channel list anew.
        Combo("m_cmbChannel")->setCurrentIndex(0);
        SetRange(kBase, kBase + 60);
        m_panel->slot_btnSearchClicked();
        QCOMPARE(Table()->rowCount(), rows);
        const QString typeText = Combo("m_cmbAlarmType")->currentText();
        const bool withChannel = !(type == 4 || type == 5 || type == 7);
        // The row logged at kBase is the oldest and so the last. Results show the full date and
        // time, while live rows show only the time of day.
        QCOMPARE(Table()->item(rows - 1, 0)->text(), FullTime(kBase));
        QCOMPARE(Table()->item(rows - 1, 0)->foreground().color(), QColor(Qt::red));
        QCOMPARE(Table()->item(rows - 1, 1)->text(), D("Alarm.Device") + "[Dvr South]." +
                                                         (withChannel ? D("Alarm.Channel") + "[1]." : QString()) +
                                                         typeText);
        // Result rows carry no notice, so a click changes nothing.
        QVERIFY(!Table()->item(0, 0)->data(Qt::UserRole + 1).isValid());
        m_panel->slot_CellClicked(0, 0);
        QCOMPARE(Table()->item(0, 0)->foreground().color(), QColor(Qt::red));
    }

    void atMost200RowsNewestReturnedOnTop() {
        MakePanel();
        // The search returns the oldest 200 of the 210 rows and shows them in reverse. The top row
        // is therefore kBase + 199, and the rows from kBase + 200 to kBase + 209 do not appear.
        for (int i = 0; i < 210; ++i)
            Log(2, 0, 1, kBase + i);
        SelectDevice(2);
        SelectType(1);
        SetRange(kBase, kBase + 3600);
        m_panel->slot_btnSearchClicked();
        QCOMPARE(Table()->rowCount(), 200);
        QCOMPARE(Table()->item(0, 0)->text(), FullTime(kBase + 199));
        QCOMPARE(Table()->item(199, 0)->text(), FullTime(kBase));
    }

    void deletedDevicesAreSkipped() {
        MakePanel();
        Log(3, 0, 1, kBase);
        SelectDevice(3);
        SelectType(1);
        SetRange(kBase, kBase + 60);
        // Deleted in the store only, after it was chosen, so the panel's list still offers it and
        // the search runs.
        DataCenter::GetInstance()->DeleteDevice(3);
        PromptCapture prompts;
        m_panel->slot_btnSearchClicked();
        QCOMPARE(Table()->rowCount(), 0);
        // The log does hold a matching row, so this is not the "no log info" case, although the
        // table stays empty.
        QVERIFY(prompts.Take().isEmpty());
    }

    void operationSearch() {
        MakePanel();
        for (int i = 0; i < 3; ++i)
            LogOperation(QStringLiteral("[admin]step %1").arg(i), kBase + i);
        m_panel->slot_btnSearchInfo(1);
        SetRange(kBase, kBase + 60);
        m_panel->slot_btnSearchClicked();
        QCOMPARE(Table()->rowCount(), 3);
        QCOMPARE(Table()->item(0, 0)->text(), FullTime(kBase + 2));
        QCOMPARE(Table()->item(0, 1)->text(), QStringLiteral("[admin]step 2"));
        QCOMPARE(Table()->item(2, 1)->text(), QStringLiteral("[admin]step 0"));
        QVERIFY(Combo("m_cmbAlarmType")->isHidden());
        QVERIFY(Combo("m_cmbChannel")->isHidden());
        // The device list stays in view but cannot be used, because an operation search has no
        // device.
        QVERIFY(!Combo("m_cmbDevice")->isEnabled());
        QVERIFY(!Combo("m_cmbDevice")->isHidden());
        // Opening the tab again shows the channel label; the list stays disabled.
        m_panel->slot_ChangeBtnSelect(5);
        QVERIFY(!m_panel->findChild<QLabel*>(QStringLiteral("m_lbChannel"))->isHidden());
        QVERIFY(!Combo("m_cmbChannel")->isEnabled());
    }

    void adminSearchesEveryUsersLogs() {
        // alice's own logs, written while she was signed in.
        SignIn(QStringLiteral("alice"));
        // The log tables are separate for each user, and alice's have to be created before rows
        // can be written for her.
        m_log->CreateTables();
        Log(2, 0, 1, kBase);
        LogOperation(QStringLiteral("[alice]Login"), kBase);
        SignIn(QStringLiteral("admin"));
        MakePanel();
        QCOMPARE(Items("m_cmbUser"), (QStringList{"admin", "alice", "bad-name", "bob"}));
        QVERIFY(!Combo("m_cmbUser")->isHidden());
        // Index 1 is alice in the list compared above.
        Combo("m_cmbUser")->setCurrentIndex(1);
        SelectDevice(2);
        SelectType(1);
        SetRange(kBase, kBase + 60);
        m_panel->slot_btnSearchClicked();
        QCOMPARE(Table()->rowCount(), 1);
        m_panel->slot_btnSearchInfo(1);
        m_panel->slot_btnSearchClicked();
        // The chosen user and range are kept when the search switches from alarms to operations.
        QCOMPARE(Table()->item(0, 1)->text(), QStringLiteral("[alice]Login"));
        // A listed name that cannot name a table fails cleanly.
        Combo("m_cmbUser")->setCurrentIndex(2);
        PromptCapture prompts;
        m_panel->slot_btnSearchClicked();
        // The user sees the same prompt as for a search that finds nothing.
        QCOMPARE(prompts.Take(), QStringList{D("Tip.No log info!")});
    }

    void managerInAnyCaseGetsTheUserList() {
        // SignIn passes the name on as typed, so the panel must recognise the manager whatever the
        // case of the letters.
        SignIn(QStringLiteral("ADMIN"));
        MakePanel();
        QCOMPARE(Items("m_cmbUser"), (QStringList{"admin", "alice", "bad-name", "bob"}));
    }

    void normalUserGetsNoUserList() {
        SignIn(QStringLiteral("alice"));
        m_log->CreateTables();
        Log(2, 0, 1, kBase);
        MakePanel();
        QVERIFY(Items("m_cmbUser").isEmpty());
        QVERIFY(Combo("m_cmbUser")->isHidden());
        QVERIFY(m_panel->findChild<QLabel*>(QStringLiteral("m_lbUser"))->isHidden());
        SelectDevice(2);
        SelectType(1);
        SetRange(kBase, kBase + 60);
        m_panel->slot_btnSearchClicked();
        // Without a user list the search goes to the tables of the signed-in user.
        QCOMPARE(Table()->rowCount(), 1);
    }

    void missingUserFolderIsPrompted() {
        MakePanel();
        QVERIFY(QDir(m_fixture->Path(QStringLiteral("User"))).removeRecursively());
        PromptCapture prompts;
        // The panel filled its list when it was built, so it has to be filled again to notice that
        // the folder is gone. The earlier entries must not remain.
        m_panel->FillUserList();
        QCOMPARE(prompts.Take(), QStringList{D("Tip.Can't find the user!")});
        QVERIFY(Items("m_cmbUser").isEmpty());
    }

    // The channel list counts alarm inputs for type 0 and video channels for every other type.
    void typeChangesSwitchTheChannelList() {
        MakePanel();
        SelectDevice(2);
        // The tab starts with type 0, so the list shows the two alarm inputs of device 2 before
        // any type is chosen.
        QCOMPARE(Items("m_cmbChannel"), (QStringList{"1", "2"}));
        SelectType(1);
        QCOMPARE(Items("m_cmbChannel"), (QStringList{"1", "2", "3"}));
        Combo("m_cmbChannel")->setCurrentIndex(2);
        SelectType(3);
        // Types 1 and 3 both count video channels, so moving between them keeps the chosen
        // channel.
        QCOMPARE(Combo("m_cmbChannel")->currentIndex(), 2);
        SelectType(0);
        QCOMPARE(Items("m_cmbChannel"), (QStringList{"1", "2"}));
        // The labels count from 1 and the data behind them from 0: the entry "2" stands for
        // channel 1.
        QCOMPARE(Combo("m_cmbChannel")->itemData(1).toInt(), 1);
    }

    void deviceListFollowsTheStore() {
        MakePanel();
        QCOMPARE(Combo("m_cmbDevice")->findData(2), 0);
        const int added = AddStoreDevice("New Cam", "10.0.0.99", 0, 2, 4, 1);
        QVERIFY(added > 0);
        // Announced twice on purpose: the second call must not add a second entry.
        m_panel->slot_addDevice(added);
        m_panel->slot_addDevice(added);
        QCOMPARE(Items("m_cmbDevice").count(QStringLiteral("New Cam")), 1);
        QVERIFY(ChangeStoreDevice(added, [](DEVICE_INFO* d) {
            std::strcpy(d->DevName, "Renamed");
            d->AlarmChannel = 3;
        }));
        SelectDevice(added);
        // For the chosen device the update also refills the channel list. The type is still 0, so
        // the three alarm inputs give three entries.
        m_panel->slot_UpDateDevice(added);
        QCOMPARE(Combo("m_cmbDevice")->currentText(), QStringLiteral("Renamed"));
        QCOMPARE(Items("m_cmbChannel"), (QStringList{"1", "2", "3"}));
        // A device that is not chosen shows its new name too; one whose name stayed is left alone.
        QVERIFY(ChangeStoreDevice(2, [](DEVICE_INFO* d) { std::strcpy(d->DevName, "Other name"); }));
        m_panel->slot_UpDateDevice(2);
        m_panel->slot_UpDateDevice(3);
        QCOMPARE(Combo("m_cmbDevice")->itemText(Combo("m_cmbDevice")->findData(2)), QStringLiteral("Other name"));
        QCOMPARE(Combo("m_cmbDevice")->currentText(), QStringLiteral("Renamed"));

        // Deleting a device erases its rows of the signed-in user only.
        SignIn(QStringLiteral("alice"));
        m_log->CreateTables();
        Log(2, 0, 1, kBase);
        SignIn(QStringLiteral("admin"));
        Log(2, 0, 1, kBase);
        Log(3, 0, 1, kBase);
        m_panel->slot_delDevice(2, 0);
        QCOMPARE(Combo("m_cmbDevice")->findData(2), -1);
        // Only the row of device 3 is left for admin, while alice keeps hers for device 2 in the
        // next check.
        QCOMPARE(m_fixture->Rows(QStringLiteral("SELECT devID FROM adminalarm")), QStringList{"3"});
        QCOMPARE(m_fixture->Rows(QStringLiteral("SELECT devID FROM alicealarm")), QStringList{"2"});
    }

private:
    // Builds a panel and opens its search tab without showing it. The user list depends on who is
    // signed in, so SignIn has to come first.
    void MakePanel() {
        m_panel.reset(new CAlarmNoticeWidget);
        m_panel->slot_ChangeBtnSelect(5);
    }
    // The folder is created in lower case, while the name itself reaches DataCenter unchanged.
    void SignIn(const QString& user) {
        QDir(m_fixture->Path(QStringLiteral("User"))).mkpath(user.toLower());
        DataCenter::GetInstance()->SetCurrentUser(user, m_fixture->Path(QStringLiteral("User/") + user.toLower()));
    }
    // Writes one alarm row for the signed-in user. A failing QVERIFY leaves only this helper; the
    // calling test is marked as failed but runs on.
    void Log(int device, int channel, int type, int64_t time) {
        NoticeRecord r;
        r.deviceId = device;
        r.channel = uint8_t(channel);
        r.noticeType = uint8_t(type);
        r.time = time;
        QVERIFY(m_log->InsertAlarm(r));
    }
    void LogOperation(const QString& text, int64_t time) {
        NoticeRecord r;
        r.noticeType = kOperationNoticeKind;
        r.time = time;
        OperationLogEntry e;
        // The entry only points at the record, so the record must live until the insert returns.
        e.record = &r;
        std::strncpy(e.text, text.toUtf8().constData(), sizeof e.text - 1);
        QVERIFY(m_log->InsertOperation(e));
    }
    // findChild gives null for an unknown name and the callers use the result directly, so the
    // names must match the form's object names.
    QComboBox* Combo(const char* name) const { return m_panel->findChild<QComboBox*>(QLatin1String(name)); }
    QTableWidget* Table() const { return m_panel->findChild<QTableWidget*>(QStringLiteral("m_tableAlarm")); }
    QStringList Items(const char* name) const {
        QStringList items;
        for (int i = 0; i < Combo(name)->count(); ++i)
            items << Combo(name)->itemText(i);
        return items;
    }
    void SelectDevice(int id) {
        const int index = Combo("m_cmbDevice")->findData(id);
        Combo("m_cmbDevice")->setCurrentIndex(index);
        // The slot is called by hand because setCurrentIndex signals nothing when the index stays
        // the same, as when device 2 is already chosen at index 0.
        m_panel->slot_cmbDevChange(index);
    }
    // Relies on the panel reacting to the index change. A type that is not in the list gives -1
    // and clears the choice.
    void SelectType(int type) { Combo("m_cmbAlarmType")->setCurrentIndex(Combo("m_cmbAlarmType")->findData(type)); }
    // Takes the two ends as they come, since some tests need an end before the begin.
    void SetRange(int64_t begin, int64_t end) {
        m_panel->findChild<QDateTimeEdit*>(QStringLiteral("m_timeBeg"))
            ->setDateTime(QDateTime::fromSecsSinceEpoch(begin));
        m_panel->findChild<QDateTimeEdit*>(QStringLiteral("m_timeEnd"))
            ->setDateTime(QDateTime::fromSecsSinceEpoch(end));
    }

    std::unique_ptr<NoticePanelFixture> m_fixture;
    std::unique_ptr<CAlarmNoticeWidget> m_panel;
    // Belongs to DataCenter and is fetched again for each test, after the fixture is installed.
    LogDatabase* m_log = nullptr;
};

QTEST_MAIN(AlarmNoticeSearchTest)
#include "AlarmNoticeSearchTest.moc"
