// The recording plan page over a scratch installation: what it loads from backup.xml and
// backupPeriod.xml and writes back, the cameras a double click applies, Cancel, row removal, a
// failed write, and the restart request that reaches the backup program's controller.
#include "CBusManagePage.h"
#include "CCameraItem.h"
#include "CMonitorPlanWidget.h"
#include "CMyToolBox.h"
#include "CPictureButton.h"
#include "CRTMonitorOption.h"
#include "CStorePlanPage.h"
#include "CStorePlanTable.h"
#include "CTimeSect.h"
#include "CToolsMoreWidget.h"
#include "CToolsWidget.h"
#include "CXmlBackUpManager.h"
#include "CXmlBackupPeriodTimeManager.h"
#include "DEVICE_INFO.h"
#include "FakeBackupController.h"
#include "MainWidgetFixture.h"
#include "PromptLog.h"
#include "ToolTipText.h"
#include "TreeNodeModel.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <cstring>

namespace {
// Channels: device 2 channel 1, device 99 (unknown) channel 0, device 3 alarm port 0; settings
// PacketTime %1, Cover 1, Linkpackettime 30.
const char* kBackupXml = R"(<?xml version="1.0" encoding="UTF-8" ?>
<BackupManager>
    <Maininfo Name="plan" PacketTime="%1" Cover="1" Reservetime="7" Linkpackettime="30">
        <Disk Diskid="2" />
    </Maininfo>
    <ChannelS>
        <Channel DevID="2" ChannelNo="1" Name="Channel1" channeltype="2" />
        <Channel DevID="99" ChannelNo="0" Name="Channel0" channeltype="2" />
        <Channel DevID="3" ChannelNo="0" Name="Port0" channeltype="3" />
    </ChannelS>
</BackupManager>
)";

// Monday: an empty period, then seven one-hour periods from 1:00; Wednesday: one reversed period;
// Friday: 10:00:05 to 10:00:40.
const char* kPeriodXml = R"(<?xml version="1.0" encoding="UTF-8" ?>
<BackupManager>
    <Weeks>
        <Week WeekNo="1">
            <Period Status="2" StartTime="100" EndTime="100" />
            <Period Status="2" StartTime="3600" EndTime="7200" />
            <Period Status="2" StartTime="7200" EndTime="10800" />
            <Period Status="2" StartTime="10800" EndTime="14400" />
            <Period Status="2" StartTime="14400" EndTime="18000" />
            <Period Status="2" StartTime="18000" EndTime="21600" />
            <Period Status="2" StartTime="21600" EndTime="25200" />
            <Period Status="2" StartTime="25200" EndTime="28800" />
        </Week>
        <Week WeekNo="3">
            <Period Status="2" StartTime="7200" EndTime="3600" />
        </Week>
        <Week WeekNo="5">
            <Period Status="0" StartTime="36005" EndTime="36040" />
        </Week>
    </Weeks>
</BackupManager>
)";

QStringList RowTexts(const CStorePlanPage& page) {
    QStringList texts;
    QListWidget* list = page.CameraListWidget();
    for (int i = 0; i < list->count(); ++i)
        texts << static_cast<CCameraItem*>(list->itemWidget(list->item(i)))->Text();
    return texts;
}

QList<QList<int>> ChannelRecords(const CStorePlanPage& page) {
    QList<QList<int>> records;
    for (const PlanChannel& c : page.Channels())
        records << QList<int>{c.deviceId, c.channelNo, c.channelType};
    return records;
}

// The operation-log entries posted so far (their texts); other events are dropped.
QStringList TakeLogEntries() {
    QStringList texts;
    CommandMessage event;
    while (RuntimeState::GetInstance()->TakeFirstEvent(&event) == 0)
        if (event.code == 5 && event.kind == 2 && event.param2 == 10 && event.param7 > 0)
            texts << QString::fromUtf8(event.text);
    return texts;
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The periods of a stored week as "begin-end" seconds.
QStringList StoredDay(const QString& path, int day) {
    CXmlBackupPeriodTimeManager periods;
    if (periods.LoadFile(path.toUtf8()) != 0)
        return {QStringLiteral("unreadable")};
    QStringList stored;
    if (CXmlBackupWeek* week = periods.FindWeek(day))
        for (CXmlBackupPeriod* p = week->GetFirstPeriod(); p; p = week->GetNextPeriod())
            stored << QStringLiteral("%1-%2").arg(p->StartTime).arg(p->EndTime);
    return stored;
}

// Types "HHMM" into a time box from the keyboard, the box entered as Tab enters it.
void TypeTime(QTimeEdit* edit, const QString& digits) {
    edit->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(edit, digits);
}
} // namespace

class StorePlanPageTest : public QObject, public MainWidgetFixture {
    Q_OBJECT
private:
    QString UserFile(const char* name) const { return m_fixture->Path(QStringLiteral("User/admin/") + name); }
    // A scratch installation holding the plan files; the store reads them.
    void InstallPlan(int packetTime = 20) {
        QVERIFY(InstallData());
        QFile backup(UserFile("backup.xml"));
        QVERIFY(backup.open(QIODevice::WriteOnly));
        backup.write(QString::fromLatin1(kBackupXml).arg(packetTime).toUtf8());
        backup.close();
        QFile period(UserFile("backupPeriod.xml"));
        QVERIFY(period.open(QIODevice::WriteOnly));
        period.write(kPeriodXml);
        period.close();
        DataCenter::GetInstance()->LoadBackupConfig();
        TakeLogEntries();
    }

private slots:
    void cleanup() {
        CloseAll();
        FakeBackupController::Uninstall();
    }

    // The stored plan comes in: rows of known devices, the first six non-empty periods of a day.
    void loads() {
        InstallPlan();
        CStorePlanPage page;
        QCOMPARE(RowTexts(page), (QStringList{"Dvr South_2", "Ipc Booth_1"}));
        QCOMPARE(ChannelRecords(page), (QList<QList<int>>{{2, 1, 2}, {3, 0, 3}}));
        QListWidgetItem* first = page.CameraListWidget()->item(0);
        QCOMPARE(first->data(33).toInt(), 2);
        QCOMPARE(first->data(34).toInt(), 1);
        QCOMPARE(first->sizeHint(), QSize(153, 28));
        const WeekSections& week = page.PlanTable()->GetSectionBuffer(false);
        for (int s = 0; s < kDaySections; ++s) {
            QCOMPARE(week[1][s].BeginSeconds(), 3600 * (s + 1));
            QCOMPARE(week[1][s].EndSeconds(), 3600 * (s + 2));
        }
        QCOMPARE(week[3][0].BeginSeconds(), 7200);
        QCOMPARE(week[5][0].EndSeconds(), 36040);
        QVERIFY(week[0][0].IsEmpty());
        QCOMPARE(page.PlanTable()->BarRect(1, 0), QRect(58, 57, 22, 30));
        QCOMPARE(page.PlanTable()->BarRect(5, 0).width(), 1);
        QVERIFY(page.PlanTable()->BarRect(3, 0).isEmpty());

        // As drawn: Monday's bars in the bar picture's colour, Sunday's row the background's.
        page.resize(1000, 700);
        const QImage picture = page.PlanTable()->grab().toImage();
        if (qEnvironmentVariableIsSet("VELMO_CAPTURE_DIR"))
            page.grab().save(qEnvironmentVariable("VELMO_CAPTURE_DIR") + QStringLiteral("/storeplan_page.png"));
        const QColor bar = picture.pixelColor(58 + 11, 57 + 15);
        const QColor empty = picture.pixelColor(58 + 11, 27 + 15);
        QVERIFY2(bar.green() > 140 && bar.red() < 60, qPrintable(bar.name()));
        QVERIFY2(empty.red() > 200 && empty.green() > 200, qPrintable(empty.name()));
        QVERIFY(page.findChild<QWidget*>("addCamera")->isHidden());
        QCOMPARE(page.PlanTable()->size(), QSize(650, 265));
    }

    // A save writes what the page holds: known channels with their kind's name, the settings, a
    // Week for every day and only the sections with an end after their begin, numbered by section.
    void savesBack() {
        InstallPlan();
        CStorePlanPage page;
        PromptLog prompts(0);
        page.slot_SaveStoragePlan();
        QCOMPARE(prompts.Lines(), QStringList{"Prompt: Tip.Restart the backup progress to use the configure?"});
        QCOMPARE(TakeLogEntries(), QStringList{"Tip.Edit backup configure!"});

        CXmlBackUpManager backup;
        QCOMPARE(backup.LoadFile(UserFile("backup.xml").toUtf8()), 0);
        QCOMPARE(backup.PacketTime, 20);
        QCOMPARE(backup.Linkpackettime, 30);
        QCOMPARE(backup.Cover, true);
        QCOMPARE(backup.Reservetime, 7);
        QCOMPARE(backup.Name, QByteArray("plan"));
        QVERIFY(backup.HasDisk(2));
        QStringList channels;
        for (CXmlBackupChannel* c = backup.GetFirstChannel(); c; c = backup.GetNextChannel())
            channels << QStringLiteral("%1/%2/%3/%4")
                            .arg(c->DevID)
                            .arg(c->ChannelNo)
                            .arg(QString(c->Name))
                            .arg(c->channeltype);
        QCOMPARE(channels, (QStringList{"2/1/Channel1/2", "3/0/Port0/3"}));

        CXmlBackupPeriodTimeManager periods;
        QCOMPARE(periods.LoadFile(UserFile("backupPeriod.xml").toUtf8()), 0);
        QCOMPARE(periods.WeekCount(), 7);
        for (int day = 0; day < kPlanDays; ++day) {
            CXmlBackupWeek* week = periods.FindWeek(day);
            QVERIFY(week);
            QStringList stored;
            for (CXmlBackupPeriod* p = week->GetFirstPeriod(); p; p = week->GetNextPeriod())
                stored << QStringLiteral("%1-%2:%3").arg(p->StartTime).arg(p->EndTime).arg(p->Status);
            QStringList expected;
            if (day == 1)
                for (int s = 0; s < kDaySections; ++s)
                    expected << QStringLiteral("%1-%2:2").arg(3600 * (s + 1)).arg(3600 * (s + 2));
            if (day == 5)
                expected << QStringLiteral("36005-36040:2"); // shorter than a minute, kept as read
            QCOMPARE(stored, expected);
        }

        // A second save without changes writes the same documents.
        const QByteArray backupBytes = ReadFile(UserFile("backup.xml"));
        const QByteArray periodBytes = ReadFile(UserFile("backupPeriod.xml"));
        page.slot_SaveStoragePlan();
        QCOMPARE(ReadFile(UserFile("backup.xml")), backupBytes);
        QCOMPARE(ReadFile(UserFile("backupPeriod.xml")), periodBytes);
    }

    // The hidden packet interval: one of the four items comes back selected; any other value is
    // kept through a save.
    void packetInterval_data() {
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("15") << 15 << "15";
        QTest::newRow("30") << 30 << "30";
        QTest::newRow("45") << 45 << "45";
        QTest::newRow("60") << 60 << "60";
        QTest::newRow("20") << 20 << "";
        QTest::newRow("90") << 90 << "";
        QTest::newRow("0") << 0 << "";
    }
    void packetInterval() {
        QFETCH(int, stored);
        QFETCH(QString, shown);
        InstallPlan(stored);
        CStorePlanPage page;
        QCOMPARE(page.findChild<QComboBox*>("m_cmbPlanPackettime")->currentText(), shown);
        PromptLog prompts(0);
        page.slot_SaveStoragePlan();
        CXmlBackUpManager backup;
        QCOMPARE(backup.LoadFile(UserFile("backup.xml").toUtf8()), 0);
        QCOMPARE(backup.PacketTime, stored);
    }

    // Double clicks in order (kind, device, channel), then the rows and the prompts.
    void doubleClick_data() {
        QTest::addColumn<QList<QList<int>>>("clicks");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<int>("duplicatePrompts");
        using Clicks = QList<QList<int>>;
        QTest::newRow("group") << Clicks{{0, 1, 0}} << QStringList() << 0;
        QTest::newRow("alarm channel") << Clicks{{3, 2, 0}} << QStringList() << 0;
        QTest::newRow("dvr device") << Clicks{{1, 2, 0}} << QStringList() << 0;
        QTest::newRow("unknown device") << Clicks{{2, 99, 0}} << QStringList() << 0;
        QTest::newRow("ip camera device") << Clicks{{1, 3, 0}} << QStringList{"Ipc Booth_1"} << 0;
        QTest::newRow("video channel") << Clicks{{2, 2, 2}} << QStringList{"Dvr South_3"} << 0;
        QTest::newRow("no name: the address") << Clicks{{1, 4, 0}} << QStringList{"192.168.1.2_1"} << 0;
        QTest::newRow("device twice") << Clicks{{1, 3, 0}, {1, 3, 0}} << QStringList{"Ipc Booth_1"} << 1;
        QTest::newRow("device, then its channel 0") << Clicks{{1, 3, 0}, {2, 3, 0}} << QStringList{"Ipc Booth_1"} << 1;
        QTest::newRow("two channels") << Clicks{{2, 2, 0}, {2, 2, 1}} << QStringList{"Dvr South_1", "Dvr South_2"} << 0;
    }
    void doubleClick() {
        QFETCH(QList<QList<int>>, clicks);
        QFETCH(QStringList, rows);
        QFETCH(int, duplicatePrompts);
        QVERIFY(InstallData());
        CStorePlanPage page;
        QVERIFY(page.Channels().isEmpty());
        TreeNodeModel tree;
        PromptLog prompts(1);
        for (const QList<int>& click : clicks)
            page.slot_DbClickDeviceTree(tree.Add(click[0], click[1], click[2]));
        QCOMPARE(RowTexts(page), rows);
        QCOMPARE(page.Channels().size(), rows.size());
        for (const PlanChannel& c : page.Channels())
            QCOMPARE(c.channelType, 2);
        QStringList expected;
        for (int i = 0; i < duplicatePrompts; ++i)
            expected << QStringLiteral("Prompt: Tip.This channel has been added!");
        QCOMPARE(prompts.Lines(), expected);
    }

    // A row names its camera in plain text, tool tip included; a name too long for the row keeps
    // its end, the channel number, so that two channels of one device can be told apart.
    void rowNamesArePlainAndKeepTheirChannel() {
        QListWidget list;
        auto* item = new QListWidgetItem(&list);
        auto* row = new CCameraItem(&list, item);
        list.setItemWidget(item, row);
        row->resize(140, 24);
        row->show();
        const QString names[] = {QStringLiteral("Gate <A> of the north yard entrance_12"),
                                 QStringLiteral("Gate <A> of the north yard entrance_13")};
        QStringList shown;
        for (const QString& name : names) {
            row->SetText(name);
            QCOMPARE(row->Text(), name);
            QCOMPARE(ShownToolTip(row->toolTip()), name);
            auto* label = row->findChild<QLabel*>(QStringLiteral("name"));
            QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(),
                     qPrintable(label->text()));
            shown << label->text();
        }
        QVERIFY(shown[0].endsWith(QLatin1String("_12")));
        QVERIFY(shown[1].endsWith(QLatin1String("_13")));
    }

    // Cancel brings back the stored rows and schedule after edits.
    void cancelRestores() {
        InstallPlan();
        CStorePlanPage page;
        TreeNodeModel tree;
        page.slot_DbClickDeviceTree(tree.Add(2, 2, 2));
        static_cast<CCameraItem*>(page.CameraListWidget()->itemWidget(page.CameraListWidget()->item(0)))
            ->on_closeBtn_clicked();
        page.PlanTable()->GetSectionBuffer(true);
        QCOMPARE(RowTexts(page), (QStringList{"Ipc Booth_1", "Dvr South_3"}));
        page.findChild<QToolButton*>("m_btnCancel")->click();
        QCOMPARE(RowTexts(page), (QStringList{"Dvr South_2", "Ipc Booth_1"}));
        QCOMPARE(ChannelRecords(page), (QList<QList<int>>{{2, 1, 2}, {3, 0, 3}}));
        QCOMPARE(page.PlanTable()->GetSectionBuffer(false)[1][5].EndSeconds(), 25200);
    }

    // A removed row takes its channel out of the plan; the device's other rows keep following its
    // renames.
    void removeAndRename() {
        QVERIFY(InstallData());
        CStorePlanPage page;
        TreeNodeModel tree;
        for (int channel : {0, 1, 2})
            page.slot_DbClickDeviceTree(tree.Add(2, 2, channel));
        QListWidget* list = page.CameraListWidget();
        static_cast<CCameraItem*>(list->itemWidget(list->item(1)))->on_closeBtn_clicked();
        QCOMPARE(ChannelRecords(page), (QList<QList<int>>{{2, 0, 2}, {2, 2, 2}}));
        QCOMPARE(list->count(), 2);
        DEVICE_INFO* device = DataCenter::GetInstance()->GetDevice(2);
        QVERIFY(device);
        std::strcpy(device->DevName, "Dvr North");
        DataCenter::ReleaseDevice(device);
        page.slot_UpdateDevice(2);
        QCOMPARE(RowTexts(page), (QStringList{"Dvr North_1", "Dvr North_3"}));
    }

    // A plan that cannot be written says so, and offers no restart and logs nothing.
    void saveFailure() {
        InstallPlan();
        CStorePlanPage page;
        const QString folder = m_fixture->Path(QStringLiteral("User/admin"));
        QVERIFY(QDir().rename(folder, folder + QStringLiteral("-aside")));
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        PromptLog prompts(1);
        page.slot_SaveStoragePlan();
        QCOMPARE(prompts.Lines(), QStringList{"Prompt: Tip.Save failed!"});
        QVERIFY(TakeLogEntries().isEmpty());
        QVERIFY(QFile::remove(folder));
        QVERIFY(QDir().rename(folder + QStringLiteral("-aside"), folder));
    }

    // In the main window: OK on the restart prompt reaches the backup program's controller as
    // its reload line; Cancel sends nothing.
    void restartRequest_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("ok") << 1 << QStringList{"restart"};
        QTest::newRow("cancel") << 0 << QStringList();
    }
    void restartRequest() {
        QFETCH(int, answer);
        QFETCH(QStringList, calls);
        FakeBackupController fake;
        FakeBackupController::Install(&fake);
        InstallPlan();
        OpenWindow();
        CStorePlanPage page(m_window.get());
        fake.calls.clear();
        PromptLog prompts(answer);
        page.slot_SaveStoragePlan();
        QCOMPARE(fake.calls, calls);
        page.setParent(nullptr);
    }

    // The day dialog driven by mouse and keys from Monday's set button, the section typed into its
    // first pair, then the page's save button: what backupPeriod.xml holds for Monday, and that no
    // other day and nothing of backup.xml changed.
    void dayDialogTyped_data() {
        QTest::addColumn<QString>("begin"); // the keys typed
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("shown");   // what the two boxes show then
        QTest::addColumn<QString>("refusal"); // the prompt of a refused pair; empty: taken
        QTest::addColumn<QString>("stored");  // Monday's first stored period; empty: none
        // Monday's other periods lie from 02:00 to 07:00, an hour each.
        const QString overlap = QStringLiteral(
            "Prompt: Config.tip.Config.Sect_1 (%1) overlaps Config.Sect_%2 (%3): periods of a day may not overlap.");
        QTest::newRow("start after end")
            << "1000"
            << "0900"
            << "10:00-09:00"
            << "Prompt: Config.tip.Config.Sect_1 (10:00-09:00): the start must not be later than the end."
            << "3600-7200";
        QTest::newRow("start equals end") << "0800"
                                          << "0800"
                                          << "08:00-08:00"
                                          << ""
                                          << "";
        QTest::newRow("end 23:59 is the end of the day") << "2200"
                                                         << "2359"
                                                         << "22:00-23:59"
                                                         << ""
                                                         << "79200-86400";
        // A digit that would make an impossible hour or minute is not taken by the box.
        QTest::newRow("hours typed past 23")
            << "2575"
            << "9999"
            << "02:00-09:09" << overlap.arg("02:00-09:09", "2", "02:00-03:00") << "3600-7200";
        QTest::newRow("minutes typed past 59")
            << "0199"
            << "0260"
            << "01:09-02:06" << overlap.arg("01:09-02:06", "2", "02:00-03:00") << "3600-7200";
        QTest::newRow("over the last period")
            << "0630"
            << "0715"
            << "06:30-07:15" << overlap.arg("06:30-07:15", "6", "06:00-07:00") << "3600-7200";
        QTest::newRow("ordinary") << "0730"
                                  << "0815"
                                  << "07:30-08:15"
                                  << ""
                                  << "27000-29700";
    }
    void dayDialogTyped() {
        QFETCH(QString, begin);
        QFETCH(QString, end);
        QFETCH(QString, shown);
        QFETCH(QString, refusal);
        QFETCH(QString, stored);
        const bool refused = !refusal.isEmpty();
        InstallPlan();
        CStorePlanPage page;
        page.resize(1000, 700);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        {
            PromptLog first(0);
            page.findChild<QToolButton*>("m_btnSavePlan")->click();
        }
        const QByteArray backupBefore = ReadFile(UserFile("backup.xml"));
        QStringList daysBefore[kPlanDays];
        for (int day = 0; day < kPlanDays; ++day)
            daysBefore[day] = StoredDay(UserFile("backupPeriod.xml"), day);
        PromptLog prompts(0);

        QString shownBegin, shownEnd;
        bool stayedOpen = false;
        QTimer::singleShot(0, this, [&] {
            auto* dialog = qobject_cast<CTimeSect*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
            TypeTime(dialog->BeginEdit(0), begin);
            TypeTime(dialog->EndEdit(0), end);
            shownBegin = dialog->BeginEdit(0)->text();
            shownEnd = dialog->EndEdit(0)->text();
            auto* ok = dialog->findChild<CPictureButton*>("m_btnOK");
            QTest::mouseClick(ok, Qt::LeftButton);
            stayedOpen = dialog->isVisible();
            if (stayedOpen)
                QTest::mouseClick(dialog->findChild<CPictureButton*>("m_btnCancel"), Qt::LeftButton);
        });
        QTest::mouseClick(page.PlanTable()->SetButton(1), Qt::LeftButton);
        QCOMPARE(shownBegin + QLatin1Char('-') + shownEnd, shown);
        QCOMPARE(stayedOpen, refused);
        QCOMPARE(prompts.Lines(), refused ? QStringList{refusal} : QStringList());

        QTest::mouseClick(page.findChild<QToolButton*>("m_btnSavePlan"), Qt::LeftButton);
        QCOMPARE(ReadFile(UserFile("backup.xml")), backupBefore);
        for (int day = 0; day < kPlanDays; ++day)
            if (day != 1)
                QCOMPARE(StoredDay(UserFile("backupPeriod.xml"), day), daysBefore[day]);
        // Monday: the typed pair (or what was there when refused) in place of the first, then the
        // other five as they were.
        QStringList monday = daysBefore[1];
        monday.removeFirst();
        if (!stored.isEmpty())
            monday.prepend(stored);
        if (refused)
            monday = daysBefore[1];
        QCOMPARE(StoredDay(UserFile("backupPeriod.xml"), 1), monday);
    }

    // A user without a plan's right: the business page offers no entry for that plan and none of
    // the entries it offers makes the plan's page; the live view's recording plan switch is off
    // limits and a click on it asks nothing of the backup program; no plan file changes.
    void restrictedUser_data() {
        QTest::addColumn<int>("rights");
        QTest::addColumn<bool>("recordingPlan");
        QTest::addColumn<bool>("monitorPlan");
        const int all = 0xFF;
        QTest::newRow("without the recording plan right") << (all & ~(1 << 3)) << false << true;
        QTest::newRow("without the monitor plan right") << (all & ~(1 << 0)) << true << false;
        QTest::newRow("without either") << (all & ~((1 << 0) | (1 << 3))) << false << false;
    }
    void restrictedUser() {
        QFETCH(int, rights);
        QFETCH(bool, recordingPlan);
        QFETCH(bool, monitorPlan);
        FakeBackupController fake;
        FakeBackupController::Install(&fake);
        InstallPlan();
        DataCenter* store = DataCenter::GetInstance();
        store->SetCurrentUser(QStringLiteral("operator"), m_fixture->Path(QStringLiteral("User/admin")));
        store->GetUserCard()->UserPower = rights;
        const QStringList files{UserFile("backup.xml"), UserFile("backupPeriod.xml"), UserFile("MonitorScheme.xml")};
        QList<QByteArray> before;
        for (const QString& file : files)
            before << ReadFile(file);
        OpenWindow();
        m_window->resize(1000, 700);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        PromptLog prompts(1);

        CBusManagePage business;
        business.resize(1000, 600);
        business.show();
        QVERIFY(QTest::qWaitForWindowExposed(&business));
        QCOMPARE(business.EntryOf(CBusManagePage::StorePlan) >= 0, recordingPlan);
        QCOMPARE(business.EntryOf(CBusManagePage::MonitorPlan) >= 0, monitorPlan);
        for (auto kind : {CBusManagePage::StorePlan, CBusManagePage::MonitorPlan, CBusManagePage::AlarmLink}) {
            const int entry = business.EntryOf(kind);
            if (entry >= 0)
                business.ToolBox()->setCurrentItem(entry);
        }
        QCOMPARE(business.findChildren<CStorePlanPage*>().isEmpty(), !recordingPlan);
        QCOMPARE(business.findChildren<CMonitorPlanWidget*>().isEmpty(), !monitorPlan);

        QTest::mouseClick(m_window->MonitorOption()->ToolsPanel()->MoreTab(), Qt::LeftButton);
        CPictureButton* planSwitch = m_window->MonitorOption()->ToolsPanel()->MorePage()->StoragePlanButton();
        QCOMPARE(planSwitch->isEnabled(), recordingPlan);
        RuntimeState::GetInstance()->m_nBackupState = 0;
        fake.calls.clear();
        QTest::mouseClick(planSwitch, Qt::LeftButton);
        QCOMPARE(fake.calls, recordingPlan ? QStringList{"start 1"} : QStringList());
        for (int i = 0; i < files.size(); ++i)
            QVERIFY2(ReadFile(files[i]) == before[i], qPrintable(files[i]));
    }

    // A device deleted while the page is open leaves its rows, and the next save does not write it
    // back into the plan that the delete has just cleaned.
    void aDeletedDeviceLeavesTheOpenPage() {
        FakeBackupController fake;
        FakeBackupController::Install(&fake);
        InstallPlan();
        OpenWindow();
        CStorePlanPage page;
        page.resize(1000, 700);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QCOMPARE(RowTexts(page), (QStringList{"Dvr South_2", "Ipc Booth_1"}));
        DEVICE_INFO* stored = DataCenter::GetInstance()->GetDevice(2);
        QVERIFY(stored);
        const DEVICE_INFO deleted(*stored);
        DataCenter::ReleaseDevice(stored);
        m_window->DeleteDevice(deleted);
        QCOMPARE(RowTexts(page), QStringList{"Ipc Booth_1"});
        QCOMPARE(ChannelRecords(page), (QList<QList<int>>{{3, 0, 3}}));
        QCOMPARE(page.CameraListWidget()->count(), 1);

        PromptLog prompts(0);
        QTest::mouseClick(page.findChild<QToolButton*>("m_btnSavePlan"), Qt::LeftButton);
        QCOMPARE(prompts.Lines(), QStringList{"Prompt: Tip.Restart the backup progress to use the configure?"});
        CXmlBackUpManager backup;
        QCOMPARE(backup.LoadFile(UserFile("backup.xml").toUtf8()), 0);
        QStringList channels;
        for (CXmlBackupChannel* c = backup.GetFirstChannel(); c; c = backup.GetNextChannel())
            channels << QStringLiteral("%1/%2").arg(c->DevID).arg(c->ChannelNo);
        QCOMPARE(channels, QStringList{"3/0"});
    }
};

QTEST_MAIN(StorePlanPageTest)
#include "StorePlanPageTest.moc"
