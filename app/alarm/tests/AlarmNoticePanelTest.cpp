/*
 * Runs the alarm notice panel against a scratch store and log database, following a notice from
 * its arrival to its row, its log entry and its release. NoticeSource signals carry posted notices
 * to the panel's slots, and Post returns the record ids in posting order, so a test can tell which
 * row belongs to which notice. Delivery needs the event loop, so tests wait with QTRY_COMPARE for
 * what must appear and with a short qWait for what must not. Tab changes and clicks are direct
 * slot calls, checked at once.
 */
#include "CAlarmNoticeBar.h"
#include "CAlarmNoticeWidget.h"
#include "CInitLanguage.h"
#include "NoticePanelFixture.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QTableWidget>

namespace {

// Tests add small offsets in seconds to this, so that the order and the time text of the rows tell
// the notices apart.
const int64_t kBase = 1'700'000'000;

using Notice = NoticeSource::Notice;

} // namespace

// The notice panel over the scratch store (device 2 "Dvr South") with its log database; notices
// come from a worker thread as from the main window's poll thread.
class AlarmNoticePanelTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        // The store has to be in place before the panel is constructed, since the panel works on
        // it from then on.
        m_fixture.reset(new NoticePanelFixture);
        QVERIFY(m_fixture->Install());
        m_window.reset(new QWidget);
        m_panel = new CAlarmNoticeWidget(m_window.get());
        m_table = m_panel->findChild<QTableWidget*>(QStringLiteral("m_tableAlarm"));
        QVERIFY(m_table);
        // The source outlives the panels. Destroying a panel drops its connections, so a notice in
        // a later test does not reach an earlier panel.
        connect(&m_source, &NoticeSource::sig_InsertAlarmInfo, m_panel,
                &CAlarmNoticeWidget::slot_InsertOneAlarmToTalbe);
        connect(&m_source, &NoticeSource::sig_InsertOperateInfo, m_panel, &CAlarmNoticeWidget::slot_InsertOneSysInfo);
    }
    void cleanup() {
        // Deleting the window deletes the panel, its child, while the store still exists. The
        // reverse order would leave a live panel over a removed store.
        m_window.reset();
        m_fixture.reset();
    }

    void formAndMetaObject() {
        QCOMPARE(m_panel->parentWidget(), m_window.get());
        QCOMPARE(m_panel->size(), QSize(660, 350));
        QVERIFY(m_panel->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(m_panel->windowTitle(), D("Alarm.Show Information"));
        QCOMPARE(HeaderTexts(), (QStringList{D("Alarm.Alarm time"), D("Alarm.Event Description")}));
        QCOMPARE(m_table->columnWidth(0), 150);
        QCOMPARE(m_table->verticalHeader()->defaultSectionSize(), 21);
        // Pairs of a button's object name and the language key of its text.
        const char* const tabs[][2] = {
            {"m_btnDyDetect", "Alarm.DynamicDetect"}, {"m_btnOutAlarm", "Alarm.OutAlarm"},
            {"m_btnvideoLose", "Alarm.VideoLose"},    {"m_btnOtherAlarm", "Alarm.OtherAlarm"},
            {"m_btnSysInfo", "Alarm.SysInfo"},        {"m_btnSearch", "Alarm.InfoSearch"}};
        for (const auto& tab : tabs) {
            auto* button = m_panel->findChild<QAbstractButton*>(QLatin1String(tab[0]));
            QVERIFY2(button, tab[0]);
            QCOMPARE(button->text(), D(tab[1]));
        }
        QVERIFY(m_panel->findChild<QAbstractButton*>(QStringLiteral("m_btnDyDetect"))->isChecked());
        const char* const names[] = {"slot_InsertOneAlarmToTalbe(long)",
                                     "slot_CellClicked(int,int)",
                                     "slot_ChangeBtnSelect(int)",
                                     "slot_btnSearchClicked()",
                                     "slot_btnSearchInfo(int)",
                                     "slot_addDevice(long)",
                                     "slot_delDevice(long,long)",
                                     "slot_UpDateDevice(long)",
                                     "slot_cmbDevChange(int)",
                                     "slot_cmgTypeChange(int)",
                                     "slot_InsertOneSysInfo(long,QString)"};
        // methodOffset skips the inherited methods, so the count covers only what the panel class
        // itself declares. Adding, removing, renaming or reordering a slot breaks this check, and
        // the odd spellings are part of the signatures.
        const QMetaObject* meta = m_panel->metaObject();
        QCOMPARE(meta->methodCount() - meta->methodOffset(), 11);
        for (int i = 0; i < 11; ++i)
            QCOMPARE(meta->method(meta->methodOffset() + i).methodSignature(), QByteArray(names[i]));
    }

    // Which tab shows which kind; kind 8 is shown nowhere but listed and logged.
    void tabsShowTheirKinds() {
        // The position in this list, not the kind, is what the expected lists below refer to:
        // position 3 is kind 2, for instance.
        const int kinds[] = {1, 0, 3, 2, 4, 5, 6, 7, 8};
        QList<Notice> notices;
        for (int i = 0; i < 9; ++i)
            notices.append({2, 1, kinds[i], kBase + i, {}});
        notices.append({0, 0, 10, kBase + 20, QStringLiteral("[admin]Login")});
        const QList<uint32_t> ids = m_source.Post(notices);
        // Ten notices are posted but nine rows are awaited, because the operation entry of kind 10
        // goes to the other table.
        QTRY_COMPARE(m_fixture->Rows(QStringLiteral("SELECT id FROM adminalarm")).size(), 9);
        // One list for each tab, newest first. Tab 3 collects the positions 7 to 3, which are the
        // kinds 7, 6, 5, 4 and 2; tab 4 holds the operation entry and tab 5, the search, starts
        // empty.
        const QList<QList<int>> expected = {{0}, {1}, {2}, {7, 6, 5, 4, 3}, {9}, {}};
        for (int tab = 0; tab < 6; ++tab) {
            m_panel->slot_ChangeBtnSelect(tab);
            QList<uint32_t> want;
            for (int index : expected[tab])
                want << ids[index];
            QCOMPARE(RowIds(), want);
        }
        QCOMPARE(m_fixture->Rows(QStringLiteral("SELECT alarmType FROM adminalarm")),
                 (QStringList{"1", "0", "3", "2", "4", "5", "6", "7", "8"}));
    }

    // A live notice adds its row only in its own tab, on top; a rebuild shows the whole tab.
    void liveRowsOnlyInTheCurrentTab() {
        m_panel->slot_ChangeBtnSelect(3);
        // The kind 1 notice belongs to tab 0, so of these two only the second may show up in tab
        // 3.
        const QList<uint32_t> first = m_source.Post({{2, 0, 1, kBase, {}}, {2, 0, 4, kBase + 1, {}}});
        QTRY_COMPARE(RowIds(), (QList<uint32_t>{first[1]}));
        m_source.Post({{0, 0, 10, kBase + 2, QStringLiteral("[admin]Edit")}});
        // The expected rows are already there, so QTRY_COMPARE would pass at once and prove
        // nothing. The wait gives an unwanted row the time to arrive.
        QTest::qWait(20);
        QCOMPARE(RowIds(), (QList<uint32_t>{first[1]}));
        const QList<uint32_t> second = m_source.Post({{2, 0, 7, kBase + 3, {}}});
        QTRY_COMPARE(RowIds(), (QList<uint32_t>{second[0], first[1]}));
        m_panel->slot_ChangeBtnSelect(0);
        // This notice came in while tab 3 was open, so the rebuild has to take it from the stored
        // records.
        QCOMPARE(RowIds(), (QList<uint32_t>{first[0]}));
        // The time column has another heading after a tab change than on a newly built panel,
        // where it is "Alarm.Alarm time".
        QCOMPARE(HeaderTexts(), (QStringList{D("Alarm.Time"), D("Alarm.Event Description")}));
        // Showing the panel rebuilds the current tab.
        const QList<uint32_t> third = m_source.Post({{2, 1, 1, kBase + 4, {}}});
        QTRY_COMPARE(RowIds().size(), 2);
        // The table is emptied by hand so that the rows seen after show() can only come from the
        // rebuild.
        m_table->setRowCount(0);
        m_panel->show();
        QCOMPARE(RowIds(), (QList<uint32_t>{third[0], first[0]}));
        // In the search tab, notices add no rows.
        m_panel->slot_ChangeBtnSelect(5);
        m_source.Post({{2, 1, 1, kBase + 5, {}}});
        QTest::qWait(20);
        QCOMPARE(m_table->rowCount(), 0);
    }

    // A notice standing for several like starts says how many; one for a single start says nothing more.
    void noticeOfManyStartsSaysHowMany() {
        m_panel->slot_ChangeBtnSelect(2);
        // The last number of a notice is how many starts it stands for, here 1 and 40.
        m_source.Post({{2, 0, 3, kBase, {}, 1}, {2, 0, 3, kBase + 1, {}, 40}});
        QTRY_COMPARE(m_table->rowCount(), 2);
        const QString text = D("Alarm.Device") + "[Dvr South]." + D("Alarm.Channel") + "[1]." + D("Alarm.Lost");
        // The newer notice is on top, so the single start is in row 1. Channel 0 is written as
        // [1].
        QCOMPARE(RowTexts(1), (QStringList{Hms(kBase), text}));
        // The language's text of the count, or the bare count where the language has none.
        const QString like = D("Alarm.Like starts");
        // With a text containing %1 the 40 is put in its place; otherwise the row ends in "(40)".
        const QString count = like.contains(QLatin1String("%1")) ? like.arg(40) : QStringLiteral("(40)");
        QCOMPARE(RowTexts(0), (QStringList{Hms(kBase + 1), text + " " + count}));
    }

    void rowTexts() {
        m_panel->slot_ChangeBtnSelect(3);
        // Device 99 does not exist.
        m_source.Post({{2, 2, 2, kBase, {}}, {2, 2, 5, kBase + 1, {}}, {99, 0, 6, kBase + 2, {}}});
        QTRY_COMPARE(m_table->rowCount(), 3);
        // A notice of an unknown device still gets its row and time, but its description is empty.
        QCOMPARE(RowTexts(0), (QStringList{Hms(kBase + 2), QString()}));
        // A disk error concerns the whole device, so its text names no channel, although the
        // notice carries channel 2.
        QCOMPARE(RowTexts(1), (QStringList{Hms(kBase + 1), D("Alarm.Device") + "[Dvr South]." + D("Alarm.DiskError")}));
        QCOMPARE(RowTexts(2), (QStringList{Hms(kBase), D("Alarm.Device") + "[Dvr South]." + D("Alarm.Channel") +
                                                           "[3]." + D("Alarm.Shelter")}));
        // Red in both columns marks a notice that is not yet acknowledged.
        QCOMPARE(m_table->item(2, 0)->foreground().color(), QColor(Qt::red));
        QCOMPARE(m_table->item(2, 1)->foreground().color(), QColor(Qt::red));
        // A rebuild keeps the deleted device's row in tab 3 and leaves it out of tabs 0 to 2.
        m_panel->slot_ChangeBtnSelect(3);
        QCOMPARE(m_table->rowCount(), 3);
        m_source.Post({{99, 0, 1, kBase + 3, {}}});
        // The log row shows that the panel has handled the notice. Without this wait, an empty tab
        // 0 could just mean that it had not arrived yet.
        QTRY_COMPARE(m_fixture->Rows(QStringLiteral("SELECT id FROM adminalarm")).size(), 4);
        m_panel->slot_ChangeBtnSelect(0);
        QCOMPARE(m_table->rowCount(), 0);
        // Operation rows carry their own text.
        m_panel->slot_ChangeBtnSelect(4);
        m_source.Post({{0, 0, 10, kBase + 4, QStringLiteral("[admin]Device 'North' added")}});
        QTRY_COMPARE(m_table->rowCount(), 1);
        QCOMPARE(RowTexts(0), (QStringList{Hms(kBase + 4), QStringLiteral("[admin]Device 'North' added")}));
    }

    // A click in either column has to acknowledge the whole row, so the test runs once for each.
    void clickAcknowledges_data() {
        QTest::addColumn<int>("column");
        QTest::newRow("time cell") << 0;
        QTest::newRow("description cell") << 1;
    }
    void clickAcknowledges() {
        QFETCH(int, column);
        const uint32_t id = m_source.Post({{2, 0, 1, kBase, {}}})[0];
        // A new panel opens on tab 0, where kind 1 belongs, so no tab needs to be chosen.
        QTRY_COMPARE(m_table->rowCount(), 1);
        m_panel->slot_CellClicked(0, column);
        QCOMPARE(m_table->item(0, 0)->foreground().color(), QColor(Qt::black));
        QCOMPARE(m_table->item(0, 1)->foreground().color(), QColor(Qt::black));
        // The colour alone would not last: the rebuild below takes it from the record's flag.
        QCOMPARE(RuntimeState::GetInstance()->FindNoticeRecord(id)->readFlag, 1);
        // A rebuild paints it black again.
        m_panel->slot_ChangeBtnSelect(0);
        QCOMPARE(m_table->item(0, 1)->foreground().color(), QColor(Qt::black));
    }

    // A row whose record was released and handed out again for a later notice acts on nothing.
    void clickOnAReusedRecordChangesNothing() {
        RuntimeState* state = RuntimeState::GetInstance();
        const uint32_t id = m_source.Post({{2, 0, 1, kBase, {}}})[0];
        QTRY_COMPARE(m_table->rowCount(), 1);
        QVERIFY(state->FreeNoticeRecord(id));
        // The row still carries the id, but no record answers to it any more, so it must stay red.
        m_panel->slot_CellClicked(0, 0);
        QCOMPARE(m_table->item(0, 0)->foreground().color(), QColor(Qt::red));
        NoticeRecord later;
        later.deviceId = 2;
        later.noticeType = 1;
        later.time = kBase + 60;
        // The test rests on the store handing out the released id again; this check makes sure
        // that it did.
        QCOMPARE(state->AllocNoticeRecord(later)->noticeId, id);
        // Now the id finds a live record, but one with another time. The click must tell the two
        // notices apart by more than the id, or the later one would be marked read unseen.
        m_panel->slot_CellClicked(0, 1);
        QCOMPARE(state->FindNoticeRecord(id)->readFlag, 0);
        QCOMPARE(m_table->item(0, 0)->foreground().color(), QColor(Qt::red));
    }

    // Each alarm is one row of the user's alarm table; each operation entry one row of the
    // operation table, its text stored intact (quotes too) and cut at a character when too long.
    void everyNoticeIsLogged() {
        const QString quoted = QStringLiteral("[admin]Device 'O''Neil\"s' added");
        // Each of these characters takes two bytes in UTF-8. The 127 that are kept take 254 bytes
        // and a 128th would need 256, so the cut must fall between characters and not inside one.
        const QString longText = QString(200, QChar(0x00e9));
        // With the search tab open no live rows are added, which shows that logging does not
        // depend on the tab.
        m_panel->slot_ChangeBtnSelect(5);
        m_source.Post({{2, 3, 1, kBase, {}},
                       {6, 0, 7, kBase + 1, {}},
                       {0, 0, 10, kBase + 2, quoted},
                       {0, 0, 10, kBase + 3, longText}});
        QTRY_COMPARE(m_fixture->Rows(QStringLiteral("SELECT id FROM adminoperater")).size(), 2);
        // The channel is stored as posted, counted from 0, and not raised by one as in the row
        // texts.
        QCOMPARE(
            m_fixture->Rows(QStringLiteral("SELECT devID, channelNo, alarmType, receiveTime FROM adminalarm")),
            (QStringList{QStringLiteral("2|3|1|") + FullTime(kBase), QStringLiteral("6|0|7|") + FullTime(kBase + 1)}));
        QCOMPARE(
            m_fixture->Rows(QStringLiteral("SELECT receiveTime, description FROM adminoperater")),
            (QStringList{FullTime(kBase + 2) + "|" + quoted, FullTime(kBase + 3) + "|" + QString(127, QChar(0x00e9))}));
        // The operation tab shows the same cut text.
        m_panel->slot_ChangeBtnSelect(4);
        QCOMPARE(RowTexts(0)[1], QString(127, QChar(0x00e9)));
    }

    // The slots are called directly with ids that have no record. They must leave both the table
    // and the log as they were.
    void unknownIdIsIgnored() {
        m_panel->slot_InsertOneAlarmToTalbe(99999);
        m_panel->slot_InsertOneSysInfo(99998, QStringLiteral("x"));
        m_panel->slot_ChangeBtnSelect(0);
        QCOMPARE(m_table->rowCount(), 0);
        QVERIFY(m_fixture->Rows(QStringLiteral("SELECT id FROM adminalarm")).isEmpty());
    }

    void pruning_data() {
        QTest::addColumn<int>("acknowledged"); // the oldest this many are clicked first
        QTest::addColumn<int>("operations");   // 1: the operation list, 0: the alarm list
        QTest::addColumn<QList<int>>("kept");  // ranges [from, to) of the 500 that stay
        QTest::newRow("none acknowledged") << 0 << 0 << QList<int>{250, 500};
        QTest::newRow("300 acknowledged, 200 new") << 300 << 0 << QList<int>{250, 500};
        QTest::newRow("100 acknowledged among 500") << 100 << 0 << QList<int>{250, 500};
        QTest::newRow("operations, none acknowledged") << 0 << 1 << QList<int>{250, 500};
        QTest::newRow("operations, 100 acknowledged") << 100 << 1 << QList<int>{250, 500};
    }
    // Fills a list to one short of 500, acknowledges some notices, then posts the 500th to start a
    // pruning run. The run releases 250 records, and the test works out by itself which ones these
    // must be and compares id by id.
    void pruning() {
        QFETCH(int, acknowledged);
        QFETCH(int, operations);
        QFETCH(QList<int>, kept);
        RuntimeState* state = RuntimeState::GetInstance();
        QList<Notice> notices;
        // 499 is one below the count that starts a run, so the acknowledging below happens before
        // any pruning.
        for (int i = 0; i < 499; ++i)
            notices.append(operations ? Notice{0, 0, 10, kBase + i, QStringLiteral("op %1").arg(i)}
                                      : Notice{2, 0, 1, kBase + i, {}});
        const QList<uint32_t> ids = m_source.Post(notices);
        QTRY_COMPARE(m_fixture
                         ->Rows(operations ? QStringLiteral("SELECT id FROM adminoperater")
                                           : QStringLiteral("SELECT id FROM adminalarm"))
                         .size(),
                     499);
        // Acknowledged notices: with 300, the first 300; with 100, every fifth.
        QSet<uint32_t> read;
        // With 300 the indexes 0 to 299 are taken. With 100 they are 0, 5, 10 and so on up to 495,
        // spread over the list. With 0 the loop ends at once.
        for (int i = 0; i < 499 && read.size() < acknowledged; ++i) {
            if (acknowledged == 300 || i % 5 == 0) {
                NoticeRecord notice;
                QVERIFY(state->ReadNoticeRecord(ids[i], &notice));
                QVERIFY(state->AcknowledgeNotice(notice));
                read.insert(ids[i]);
            }
        }
        // Acknowledging does not start a run by itself; the number of notices does.
        QCOMPARE(m_panel->PruneRuns(), 0);
        const Notice last =
            operations ? Notice{0, 0, 10, kBase + 499, QStringLiteral("op 499")} : Notice{2, 0, 1, kBase + 499, {}};
        QList<uint32_t> all = ids + m_source.Post({last});
        QTRY_COMPARE(m_panel->PruneRuns(), 1);
        // The run is counted before it is known to be finished, so the records may be looked at
        // only after this wait.
        m_panel->WaitForPruning();
        // Which are released: the acknowledged first from the oldest, then the oldest of the rest.
        QSet<uint32_t> released;
        // With 300 acknowledged, this pass alone reaches 250 and the next one adds nothing, so 50
        // acknowledged notices stay.
        for (uint32_t id : all)
            if (read.contains(id) && released.size() < 250)
                released.insert(id);
        // With 100 acknowledged, 150 are still to be released: the unread ones from index 1 to
        // 187. With none acknowledged, this pass takes the indexes 0 to 249.
        for (uint32_t id : all)
            if (released.size() < 250 && !released.contains(id))
                released.insert(id);
        int stillThere = 0;
        for (uint32_t id : all) {
            const bool there = state->FindNoticeRecord(id) != nullptr;
            QVERIFY2(there != released.contains(id), qPrintable(QString::number(id)));
            // A bool adds 0 or 1, so this counts the surviving records.
            stillThere += there;
        }
        QCOMPARE(stillThere, kept[1] - kept[0]);
        m_panel->slot_ChangeBtnSelect(operations ? 4 : 0);
        QCOMPARE(m_table->rowCount(), 250);
        // One more notice does not start another run: the list holds 251.
        m_source.Post({last});
        QTest::qWait(20);
        QCOMPARE(m_panel->PruneRuns(), 1);
    }

private:
    // Reads the ids from top to bottom. The panel keeps a row's notice id in the first column's
    // item under Qt::UserRole + 1.
    QList<uint32_t> RowIds() const {
        QList<uint32_t> ids;
        for (int row = 0; row < m_table->rowCount(); ++row)
            ids << uint32_t(m_table->item(row, 0)->data(Qt::UserRole + 1).toLongLong());
        return ids;
    }
    // The row must exist with both of its items, so callers check or await the row count first.
    QStringList RowTexts(int row) const { return {m_table->item(row, 0)->text(), m_table->item(row, 1)->text()}; }
    QStringList HeaderTexts() const {
        return {m_table->horizontalHeaderItem(0)->text(), m_table->horizontalHeaderItem(1)->text()};
    }

    std::unique_ptr<NoticePanelFixture> m_fixture;
    std::unique_ptr<QWidget> m_window;
    // Owned by m_window, and replaced in init together with m_table, which points into it.
    CAlarmNoticeWidget* m_panel = nullptr;
    QTableWidget* m_table = nullptr;
    NoticeSource m_source;
};

QTEST_MAIN(AlarmNoticePanelTest)
#include "AlarmNoticePanelTest.moc"
