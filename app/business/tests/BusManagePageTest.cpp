// The business page over stand-in function pages and option widgets: which entries a user's rights
// give and in what order, making each page once and swapping it in, the alarm-linkage entry's
// closing and reloading, the wiring between the pages, the e-map editor's save offer and the side
// the option panel stands on.
#include "CBusManagePage.h"

#include "AppPaths.h"
#include "CMyListItem.h"
#include "CMyToolBox.h"
#include "DataCenter.h"
#include "EDITMODE.h"
#include "RuntimeState.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// A function page or option widget of any kind: it has every signal and slot the business page
// wires, and logs each slot call as "KIND.OPTION-OR-PAGE.slot".
class StubPart : public QWidget {
    Q_OBJECT
public:
    // The tag starts what this widget logs: kind 4 made as an option gives "4.option.", and Log
    // puts the slot's name behind it. The list is borrowed from the test object, so it must
    // outlive the widget.
    StubPart(int kind, bool option, QStringList* log, QWidget* parent)
        : QWidget(parent), m_tag(QStringLiteral("%1.%2.").arg(kind).arg(option ? "option" : "page")), m_log(log) {}
    bool changed = false; // an e-map editor with unsaved changes

signals:
    void editModeChanged(EDITMODE mode);
    void itemCreated();
    void currentItemChanged(CMyListItem* item);
    void taskNameChanged(QString name);
    void saveAll();
    void sig_ShowCurrentAlarmLinkInfo(int flag, CMyListItem* item);
    void sig_ShowAlarmPage(bool show);
    void sig_saveAlarmSource();
    void updateDecorderSetting();

public slots:
    // The mode is logged as its number, so EDITMODE_TOUR shows up as "changeEditMode(1)" in the
    // wiring test.
    void changeEditMode(EDITMODE mode) { Log(QStringLiteral("changeEditMode(%1)").arg(int(mode))); }
    void newTaskCreated() { Log("newTaskCreated"); }
    void changeCurrentTask(CMyListItem*) { Log("changeCurrentTask"); }
    void setCurrentItemText(QString text) { Log("setCurrentItemText(" + text + ")"); }
    void onSaveTasks() { Log("onSaveTasks"); }
    void slot_ShowCurrentAlarmLinkInfo(int, CMyListItem*) { Log("slot_ShowCurrentAlarmLinkInfo"); }
    void slot_ShowAlarmPage(bool) { Log("slot_ShowAlarmPage"); }
    void slot_saveAlarmSource() { Log("slot_saveAlarmSource"); }
    void slot_refreshAllAlarmList() { Log("slot_refreshAllAlarmList"); }
    void slot_updateDecoder() { Log("slot_updateDecoder"); }
    void onShowWaringMesaage() {
        // A call with nothing unsaved leaves no trace in the log, so "asked" stands for a call
        // made while changes were pending.
        if (changed)
            Log("asked");
    }

private:
    void Log(const QString& what) { m_log->append(m_tag + what); }
    QString m_tag;
    QStringList* m_log;
};

class BusManagePageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<CBusManagePage> m_page;
    QStringList m_log;
    QList<QPointer<StubPart>> m_made; // every stand-in, in the order made
    QStringList m_madeKinds;

    // Signs in a user holding the rights and builds the page.
    void Build(int rights) {
        // The user and the rights are in place before the page is constructed, because the rights
        // test looks for entries and option widgets straight after Build.
        DataCenter* store = DataCenter::GetInstance();
        store->SetCurrentUser(QStringLiteral("mary"), m_root->path());
        store->GetUserCard()->UserPower = rights;
        m_page = std::make_unique<CBusManagePage>();
        m_page->resize(1000, 600);
    }
    // Null until the page has been made, so a test that uses the result first selects an entry
    // that makes it.
    StubPart* Page(CBusManagePage::PageKind kind) const {
        return qobject_cast<StubPart*>(m_page->FunctionPage(kind));
    }
    StubPart* Option(CBusManagePage::PageKind kind) const {
        return qobject_cast<StubPart*>(m_page->OptionWidget(kind));
    }
    // A failing QVERIFY leaves only this helper; the calling test is marked as failed but carries
    // on with its next line.
    void Select(CBusManagePage::PageKind kind) {
        const int entry = m_page->EntryOf(kind);
        QVERIFY(entry >= 0);
        m_page->ToolBox()->setCurrentItem(entry);
    }
    // Swapping empties m_log, so the next take holds only the calls made since this one.
    QStringList TakeLog() {
        QStringList taken;
        taken.swap(m_log);
        return taken;
    }

private slots:
    void init() {
        m_root = std::make_unique<QTemporaryDir>();
        AppPaths::SetProgramFolder(m_root->path());
        // The tests start with the panel on side 0; optionPanelSide sets its own value before it
        // builds the page.
        RuntimeState::GetInstance()->m_leftRight = 0;
        m_log.clear();
        m_made.clear();
        m_madeKinds.clear();
        auto maker = [this](bool option) {
            return [this, option](CBusManagePage::PageKind kind, QWidget* parent) -> QWidget* {
                auto* part = new StubPart(kind, option, &m_log, parent);
                m_made << part;
                m_madeKinds << QStringLiteral("%1.%2").arg(int(kind)).arg(option ? "option" : "page");
                return part;
            };
        };
        CBusManagePage::SetTestMakers(maker(false), maker(true));
    }
    void cleanup() {
        // The page goes first, while the log, the makers, both singletons and the folder it was
        // built on still exist. The temporary folder goes last, after the program folder no longer
        // points to it.
        m_page.reset();
        CBusManagePage::SetTestMakers(nullptr, nullptr);
        DataCenter::ReleaseInstance();
        RuntimeState::ReleaseInstance();
        AppPaths::SetProgramFolder(QString());
        m_root.reset();
    }

    void entriesFollowTheRights_data() {
        QTest::addColumn<int>("rights");
        QTest::addColumn<QList<int>>("kinds"); // in entry order
        // The expected kinds stand in order of kind, not of bit: bits 6 and 3 (value 72) give {0,
        // 4}. Bits 1, 2 and 4 give no entry, which the last row checks.
        const int all = (1 << 0) | (1 << 3) | (1 << 5) | (1 << 6) | (1 << 7);
        QTest::newRow("all") << all << QList<int>{0, 1, 2, 3, 4};
        QTest::newRow("alarm link and backup") << ((1 << 6) | (1 << 3)) << QList<int>{0, 4};
        QTest::newRow("TV wall and e-map") << ((1 << 7) | (1 << 5)) << QList<int>{2, 3};
        QTest::newRow("monitor plan only") << (1 << 0) << QList<int>{1};
        QTest::newRow("other rights only") << ((1 << 1) | (1 << 2) | (1 << 4)) << QList<int>{};
    }
    void entriesFollowTheRights() {
        QFETCH(int, rights);
        QFETCH(QList<int>, kinds);
        Build(rights);
        for (int kind = 0; kind < CBusManagePage::KindCount; ++kind) {
            const auto k = CBusManagePage::PageKind(kind);
            // An entry's number is its position among the entries the user has, and indexOf gives
            // -1 for a missing one, as EntryOf must. With {0, 4}, kind 4 is entry 1 and kinds 1 to
            // 3 give -1.
            QCOMPARE(m_page->EntryOf(k), kinds.indexOf(kind));
            // Option widgets exist as soon as the page is built, but just for the entries given;
            // function pages wait until their entry is opened.
            QCOMPARE(m_page->OptionWidget(k) != nullptr, kinds.contains(kind));
            QVERIFY(!m_page->FunctionPage(k));
        }
        // Opening the tab lands on the first entry; without entries nothing opens and nothing fails.
        m_page->slot_showBusImage();
        QVERIFY(m_page->isVisible());
        if (kinds.isEmpty()) {
            QVERIFY(!m_page->CurrentPage());
            QCOMPARE(m_page->ToolBox()->CurrentIndex(), -1);
            return;
        }
        QCOMPARE(m_page->ToolBox()->CurrentIndex(), 0);
        // No row has AlarmLink as its first kind, so the checks inside run for every row that has
        // entries.
        if (kinds.first() != CBusManagePage::AlarmLink) {
            QVERIFY(m_page->CurrentPage());
            QCOMPARE(m_page->CurrentPage(), m_page->FunctionPage(CBusManagePage::PageKind(kinds.first())));
            QVERIFY(m_page->CurrentPage()->isVisible());
        }
    }

    void pagesAreMadeOnceAndSwapped() {
        // -1 has every bit set, so all five entries are there.
        Build(-1);
        m_page->show();
        Select(CBusManagePage::StorePlan);
        // The QPointer turns null if the page is deleted when another replaces it, so the later
        // comparison with data() cannot pass for a page made anew.
        QPointer<QWidget> store = m_page->FunctionPage(CBusManagePage::StorePlan);
        QVERIFY(store && store->isVisible());
        QVERIFY(!m_page->FunctionPage(CBusManagePage::TVWall));
        Select(CBusManagePage::TVWall);
        QWidget* wall = m_page->FunctionPage(CBusManagePage::TVWall);
        QVERIFY(wall && wall->isVisible());
        QVERIFY(store->isHidden());
        // The layout holds just the page on show; the hidden one has been taken out of it, not
        // merely made invisible.
        QCOMPARE(m_page->findChild<QHBoxLayout*>(QStringLiteral("rightLayout"))->count(), 1);
        Select(CBusManagePage::StorePlan);
        QCOMPARE(m_page->FunctionPage(CBusManagePage::StorePlan), store.data());
        QVERIFY(store->isVisible() && wall->isHidden());
        // Three selections so far have made two pages. The filter drops the option widgets, which
        // the same list records.
        QCOMPARE(m_madeKinds.filter(QStringLiteral(".page")),
                 (QStringList{"0.page", "2.page"}));
        // The same entry again shows the same page.
        Select(CBusManagePage::StorePlan);
        QCOMPARE(m_page->CurrentPage(), store.data());
        QVERIFY(store->isVisible());
    }

    void alarmLinkEntryClosesAndReloads() {
        Build(-1);
        m_page->show();
        // The spy is set up before the first selection, so that the reload of the first opening is
        // counted too.
        QSignalSpy refresh(m_page.get(), &CBusManagePage::sig_RefreshAlarmSourceList);
        Select(CBusManagePage::AlarmLink);
        // The TV-wall page is made first, hidden and outside the right-hand area.
        QWidget* wall = m_page->FunctionPage(CBusManagePage::TVWall);
        // The TV-wall entry has not been selected here; opening the alarm linkage alone makes its
        // page.
        QVERIFY(wall && wall->isHidden());
        QWidget* editor = m_page->FunctionPage(CBusManagePage::AlarmLink);
        QVERIFY(editor);
        QCOMPARE(m_page->CurrentPage(), editor);
        QCOMPARE(refresh.size(), 1);
        // The filter passes over other logged calls; comparing with a list of one also shows that
        // the reload was asked for once.
        QCOMPARE(TakeLog().filter("slot_refreshAllAlarmList"), QStringList{"4.option.slot_refreshAllAlarmList"});
        // Again: closed, the right-hand area empty.
        Select(CBusManagePage::AlarmLink);
        // Closing clears the current page but keeps the editor, which is hidden and comes back as
        // the same widget below.
        QVERIFY(!m_page->CurrentPage());
        QVERIFY(editor->isHidden());
        QVERIFY(Option(CBusManagePage::AlarmLink)->isHidden());
        QCOMPARE(m_page->findChild<QHBoxLayout*>(QStringLiteral("rightLayout"))->count(), 0);
        // Still 1: closing the entry does not announce a refresh.
        QCOMPARE(refresh.size(), 1);
        // And again: back, reloaded once.
        Select(CBusManagePage::AlarmLink);
        QCOMPARE(m_page->CurrentPage(), editor);
        QCOMPARE(refresh.size(), 2);
        // The log was last taken after the first opening, so one call here covers both the closing
        // and the reopening.
        QCOMPARE(TakeLog().filter("slot_refreshAllAlarmList").size(), 1);
        // The TV-wall entry shows the page made before.
        Select(CBusManagePage::TVWall);
        QCOMPARE(m_page->FunctionPage(CBusManagePage::TVWall), wall);
        QVERIFY(wall->isVisible() && editor->isHidden());
    }

    void pagesAreWiredToTheirOptions() {
        Build(-1);
        m_page->show();
        Select(CBusManagePage::MonitorPlan);
        Select(CBusManagePage::AlarmLink);
        // Opening the entries logs calls of its own; they are dropped so that the comparison below
        // sees only what the emitted signals cause. Opening the alarm linkage has also made the
        // TV-wall page, which the last signal needs.
        TakeLog();
        StubPart* tasks = Option(CBusManagePage::MonitorPlan);
        StubPart* planner = Page(CBusManagePage::MonitorPlan);
        emit tasks->itemCreated();
        emit tasks->currentItemChanged(nullptr);
        emit planner->taskNameChanged(QStringLiteral("Night"));
        emit planner->saveAll();
        emit Option(CBusManagePage::TVWall)->editModeChanged(EDITMODE_TOUR);
        emit Option(CBusManagePage::AlarmLink)->sig_ShowCurrentAlarmLinkInfo(1, nullptr);
        emit Option(CBusManagePage::AlarmLink)->sig_ShowAlarmPage(true);
        emit Page(CBusManagePage::AlarmLink)->sig_saveAlarmSource();
        emit Page(CBusManagePage::TVWall)->updateDecorderSetting();
        // The log is read without running the event loop, so a queued connection would leave its
        // call out. The entries therefore stand in the order of the signals. The last one goes
        // from page to page, from the TV wall to the alarm linkage; the others run between an
        // option widget and its own page.
        QCOMPARE(TakeLog(), (QStringList{"1.page.newTaskCreated", "1.page.changeCurrentTask",
                                         "1.option.setCurrentItemText(Night)", "1.option.onSaveTasks",
                                         "2.page.changeEditMode(1)", "4.page.slot_ShowCurrentAlarmLinkInfo",
                                         "4.page.slot_ShowAlarmPage", "4.option.slot_saveAlarmSource",
                                         "4.page.slot_updateDecoder"}));
    }

    void leavingTheEMapOffersToSave() {
        Build(-1);
        m_page->show();
        Select(CBusManagePage::EMap);
        Select(CBusManagePage::StorePlan);
        QVERIFY(TakeLog().filter("asked").isEmpty());
        Select(CBusManagePage::EMap);
        // Set on the page already made, which is the one being left in the next step.
        Page(CBusManagePage::EMap)->changed = true;
        Select(CBusManagePage::TVWall);
        QCOMPARE(TakeLog().filter("asked"), QStringList{"3.page.asked"});
        // Leaving another entry asks nothing.
        Select(CBusManagePage::StorePlan);
        QVERIFY(TakeLog().filter("asked").isEmpty());
    }

    void optionPanelSide_data() {
        QTest::addColumn<int>("leftRight");
        QTest::newRow("left") << 0;
        QTest::newRow("right") << 1;
    }
    void optionPanelSide() {
        QFETCH(int, leftRight);
        // Set before Build, so the page finds the value from its construction on.
        RuntimeState::GetInstance()->m_leftRight = leftRight;
        Build(-1);
        m_page->show();
        QWidget* options = m_page->findChild<QWidget*>(QStringLiteral("Options"));
        QWidget* area = m_page->findChild<QWidget*>(QStringLiteral("widget"));
        QVERIFY(options && area);
        // The width comes from the layout, which may need the event loop to run first, so the
        // check is repeated until it holds or times out.
        QTRY_VERIFY(options->width() > 0);
        // x() counts from each widget's own parent, so the comparison relies on both lying in the
        // same one. For 0 the panel must not lie right of the area, for 1 it must.
        QCOMPARE(options->x() > area->x(), leftRight != 0);
    }
};

// The classes with Q_OBJECT are defined in this source file, so the moc output has to be included
// here, after them.
QTEST_MAIN(BusManagePageTest)
#include "BusManagePageTest.moc"
