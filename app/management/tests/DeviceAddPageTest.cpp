// The device-add page: the LAN search's lifecycle, the managed-row test, the ticking rules and the
// managed table, over the device-tree groups and devices and search answers put into the store.
#include "CDeviceAddPage.h"
#include "CInitLanguage.h"
#include "CLogicMdl.h"
#include "CPictureButton.h"
#include "DataCenter.h"
#include "DeviceTreeFixture.h"
#include "RuntimeState.h"
#include "SdkInfo.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QTableWidget>
#include <QtTest>

#include <cstring>
#include <memory>

namespace {

// The braces value-initialise the fields not set here. Name and address are copied without a
// length check, so test texts must fit the arrays.
DeviceSearchResult Answer(const char* name, const char* address, int port, int fac, int kind = 2) {
    DeviceSearchResult answer{};
    std::strcpy(answer.name, name);
    std::strcpy(answer.address, address);
    // The last two MAC bytes are the maker and the port modulo 256 in hex: maker 4 at port 8000
    // gives 04:40, since 8000 % 256 is 64. Answers of one maker at one port share a MAC, so tests
    // tell them apart by name or address.
    std::snprintf(answer.mac, sizeof answer.mac, "02:00:00:00:%02x:%02x", fac, port % 256);
    answer.port = port;
    answer.fac = fac;
    answer.deviceKind = kind;
    return answer;
}

// The first-column texts of a table, and the row's text in another column.
QStringList Column(const QTableWidget* table, int column) {
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row)
        texts << table->item(row, column)->text();
    return texts;
}

} // namespace

// Each test calls Install first, puts answers into the store and then lets SwitchPage or
// slot_searchResult turn them into rows. Found columns are 0 name and tick, 1 maker, 2 type, 3
// address, 4 port, 5 MAC and 6 group.
class DeviceAddPageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DeviceTreeFixture> m_fixture;
    // Declared after the fixture so that it is destroyed before it: the page works on the store
    // that the fixture sets up.
    std::unique_ptr<CDeviceAddPage> m_page;
    CLogicMdl* m_router = nullptr;

    // The device-tree store, a catalogue of makers 0, 3, 4, 5 and 12, and a router that keeps posts.
    void Install() {
        m_page.reset();
        m_fixture = std::make_unique<DeviceTreeFixture>();
        QVERIFY(m_fixture->Install(kDeviceTreeData));
        DeviceTreeFixture::AddMakers({0, 3, 4, 5, 12});
        m_router = new CLogicMdl(false);
        RuntimeState::GetInstance()->SetLogicMdl(m_router);
        m_page = std::make_unique<CDeviceAddPage>();
        m_page->resize(900, 600);
        m_page->show();
    }
    // Looks a widget up by type and object name. A missing one ends the program, so callers use
    // the result without a null test, and renaming a widget on the page stops the tests here.
    template <class T> T* Child(const char* name) {
        T* child = m_page->findChild<T*>(QLatin1String(name));
        if (!child)
            qFatal("no child %s", name);
        return child;
    }
    QTableWidget* Found() { return Child<QTableWidget>("m_searchtableWidget"); }
    QTableWidget* Managed() { return Child<QTableWidget>("m_tableWidget"); }
    QCheckBox* CkAll() { return Child<QCheckBox>("m_ckAll"); }
    // Which found rows are ticked, as the rows' names.
    QStringList Ticked() {
        QStringList names;
        for (int row = 0; row < Found()->rowCount(); ++row)
            if (Found()->item(row, 0)->checkState() == Qt::Checked)
                names << Found()->item(row, 0)->text();
        return names;
    }
    // The button, the radio group and the select-all box are expected to switch together. If they
    // differ, the answer is false and a warning prints the three states, so a half-enabled page
    // does not count as enabled.
    bool SearchControlsEnabled() {
        const bool search = Child<CPictureButton>("m_btnsearch")->isEnabled();
        const bool radios = Child<QWidget>("widget_radio")->isEnabled();
        const bool all = CkAll()->isEnabled();
        if (search != radios || radios != all)
            qWarning("search controls disagree: %d %d %d", search, radios, all);
        return search && radios && all;
    }
    // Answers of makers 4, 4, 12 and 0 and one of maker 4 at the managed device 2's address and port.
    void StoreAnswers() {
        DataCenter* store = DataCenter::GetInstance();
        store->AddSearchResult(Answer("Hik A", "10.5.0.1", 8000, 4));
        store->AddSearchResult(Answer("Hik B", "10.5.0.2", 8000, 4));
        store->AddSearchResult(Answer("Jov C", "10.5.0.3", 8000, 12));
        store->AddSearchResult(Answer("Lume D", "10.5.0.4", 34567, 0));
        store->AddSearchResult(Answer("Known", "10.0.0.2", 8000, 4));
    }

private slots:
    void cleanup() {
        m_page.reset();
        // Emptied here so that the assignment in Install, which builds the new fixture before
        // dropping the old one, finds no old fixture to tear down after the new one is up.
        m_fixture.reset();
    }

    // A search opens with slot_searchResult(0, count, -1), and each later call reports one adapter
    // by its maker in the third argument. With a count of 3, the calls for makers 4, 12 and 0
    // leave 2, 1 and 0 outstanding, and the controls come back at 0.
    void searchLifecycle() {
        Install();
        StoreAnswers();
        m_page->SwitchPage(0);
        CkAll()->click();
        QCOMPARE(Found()->rowCount(), 5);
        m_router->QueuedMessages(); // what the page posted before

        Child<CPictureButton>("m_btnsearch")->click();
        const QList<RoutedMessage> posted = m_router->QueuedMessages();
        QCOMPARE(posted.size(), 1);
        // memcmp compares the whole structure, so apart from code 277 and kind 2 the posted
        // message has to be exactly as value initialisation leaves it. A further field set by the
        // page would fail here.
        CommandMessage expected{};
        expected.code = 277;
        expected.kind = 2;
        QVERIFY(std::memcmp(&posted[0].message, &expected, sizeof expected) == 0);
        QCOMPARE(Found()->rowCount(), 0);
        QVERIFY(!CkAll()->isChecked());
        QVERIFY(!SearchControlsEnabled());

        // Three adapters; the rows come adapter by adapter, a failed adapter adds none.
        m_page->slot_searchResult(0, 3, -1);
        QVERIFY(!SearchControlsEnabled());
        StoreAnswers();
        m_page->slot_searchResult(0, 0, 4);
        QCOMPARE(Column(Found(), 0), (QStringList{"Hik A", "Hik B", "Known"}));
        QVERIFY(!SearchControlsEnabled());
        // A first argument of -1 reports failure. Jov C of maker 12 is in the store by now, yet it
        // must not become a row.
        m_page->slot_searchResult(-1, 0, 12);
        QCOMPARE(Found()->rowCount(), 3);
        QVERIFY(!SearchControlsEnabled());
        // Leaving the page and coming back keeps a running search's controls disabled.
        m_page->SwitchPage(0);
        QVERIFY(!SearchControlsEnabled());
        m_page->slot_searchResult(0, 0, 0);
        QVERIFY(SearchControlsEnabled());

        // No adapter loaded: the opening event ends the search at once.
        Child<CPictureButton>("m_btnsearch")->click();
        QVERIFY(!SearchControlsEnabled());
        m_page->slot_searchResult(0, 0, -1);
        QVERIFY(SearchControlsEnabled());
    }

    // A found device that is already managed is shown but inert: red, without item flags and
    // skipped by select-all. Known is of maker 4, so radio_HIK would tick it with Hik A and Hik B
    // if its family alone decided.
    void managedFoundRow() {
        Install();
        StoreAnswers();
        m_page->SwitchPage(0);
        const int row = Column(Found(), 0).indexOf(QStringLiteral("Known"));
        QVERIFY(row >= 0);
        for (int column = 0; column < 7; ++column) {
            const QTableWidgetItem* item = Found()->item(row, column);
            QCOMPARE(item->flags(), Qt::ItemFlags(Qt::NoItemFlags));
            QCOMPARE(item->foreground().color(), QColor(255, 0, 0));
        }
        QCOMPARE(Found()->item(row, 6)->text(), QStringLiteral("South"));
        // Another row shows the selected group (the root).
        QCOMPARE(Found()->item(0, 6)->text(), QStringLiteral("Root"));
        // NoBrush is the style of a foreground that was not set, so this row keeps the default
        // text colour.
        QCOMPARE(Found()->item(0, 0)->foreground().style(), Qt::NoBrush);
        CkAll()->click();
        QVERIFY(!Ticked().contains(QStringLiteral("Known")));
        Child<QRadioButton>("radio_HIK")->click();
        QCOMPARE(Ticked(), (QStringList{"Hik A", "Hik B"}));
        QCOMPARE(Found()->item(row, 0)->checkState(), Qt::Unchecked);
    }

    // Ticks depend on the select-all box and the chosen radio together. CurrentFamily gives the
    // maker number of the radio, 4 or 12 here, and 13 for radio_All. Names are expected in table
    // order, where maker 0 comes first although it was stored after 4 and 12.
    void ticking() {
        Install();
        StoreAnswers();
        m_page->SwitchPage(0);
        QVERIFY(Ticked().isEmpty());
        CkAll()->click(); // radio_All is checked at start
        QCOMPARE(m_page->CurrentFamily(), 13);
        QCOMPARE(Ticked(), (QStringList{"Lume D", "Hik A", "Hik B", "Jov C"}));
        Child<QRadioButton>("radio_HIK")->click();
        QCOMPARE(m_page->CurrentFamily(), 4);
        QCOMPARE(Ticked(), (QStringList{"Hik A", "Hik B"}));
        Child<QRadioButton>("radio_All")->click();
        QCOMPARE(Ticked(), (QStringList{"Lume D", "Hik A", "Hik B", "Jov C"}));
        CkAll()->click();
        QVERIFY(Ticked().isEmpty());
        // A radio without the select-all box ticks nothing; the box then ticks its family.
        Child<QRadioButton>("radio_JOV")->click();
        QVERIFY(Ticked().isEmpty());
        CkAll()->click();
        QCOMPARE(Ticked(), QStringList{"Jov C"});
        QCOMPARE(m_page->CurrentFamily(), 12);

        // Rows that arrive during a search come in as the box stands.
        Child<CPictureButton>("m_btnsearch")->click();
        m_page->slot_searchResult(0, 2, -1);
        // The box is disabled while a search runs, and click() does nothing on a disabled button,
        // so the state is set directly.
        CkAll()->setChecked(true);
        DataCenter::GetInstance()->AddSearchResult(Answer("Xm E", "10.5.0.5", 34567, 5));
        m_page->slot_searchResult(0, 0, 5);
        // The radio pressed last was radio_JOV of family 12, yet this row of maker 5 arrives
        // ticked: for arriving rows the box counts, not the family.
        QCOMPARE(Ticked(), QStringList{"Xm E"});
        CkAll()->setChecked(false);
        DataCenter::GetInstance()->AddSearchResult(Answer("Dh F", "10.5.0.6", 37777, 3));
        m_page->slot_searchResult(0, 0, 3);
        // Clearing the box through setChecked leaves Xm E ticked and lets Dh F in unticked. The
        // click on the box earlier in this test did clear the ticks of existing rows.
        QCOMPARE(Ticked(), QStringList{"Xm E"});
    }

    void radiosOfTheCatalogue() {
        Install();
        QStringList shown;
        // isHidden tells whether the radio itself was hidden. isVisible would be false for all of
        // them, because their parent widget_radio is not shown at this point. Five makers and
        // radio_All make six names.
        for (QRadioButton* radio : Child<QWidget>("widget_radio")->findChildren<QRadioButton*>())
            if (!radio->isHidden())
                shown << radio->objectName();
        shown.sort();
        QCOMPARE(shown, (QStringList{"radio_All", "radio_DH", "radio_HIK", "radio_JOV", "radio_Lume", "radio_XM"}));
        QCOMPARE(Child<QRadioButton>("radio_HIK")->text(), QStringLiteral("Maker4"));
        QVERIFY(Child<QRadioButton>("radio_All")->isChecked());
        QVERIFY(!Child<QWidget>("widget_radio")->isVisibleTo(m_page.get()));
    }

    void managedTable_data() {
        QTest::addColumn<int>("group");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("groups");
        QTest::addColumn<QList<qint64>>("ids");
        // The root takes in the devices of nested groups and of the group Orphan as well, here in
        // ascending order of id.
        QTest::newRow("root") << 0 << QStringList{"Dvr South",     "Ipc Booth", "192.168.1.2", "192a168", "Cam 1",
                                                  "Decoder South", "Loop Cam",  "Orphan Cam",  "Big NVR"}
                              << QStringList{"South", "Gate Booth", "North",  "North", "Root",
                                             "South", "Loop A",     "Orphan", "Root"}
                              << QList<qint64>{2, 3, 4, 5, 6, 7, 8, 9, 11};
        // Group 1 is North. Its own devices 4 and 5 come before device 3 of Gate Booth, so this
        // order is by group and not by id.
        QTest::newRow("nested") << 1 << QStringList{"192.168.1.2", "192a168", "Ipc Booth"}
                                << QStringList{"North", "North", "Gate Booth"} << QList<qint64>{4, 5, 3};
        QTest::newRow("missing group") << 42 << QStringList() << QStringList() << QList<qint64>();
    }
    void managedTable() {
        QFETCH(int, group);
        QFETCH(QStringList, names);
        QFETCH(QStringList, groups);
        QFETCH(QList<qint64>, ids);
        Install();
        m_page->slot_selOrg(ulong(group));
        QCOMPARE(Column(Managed(), 0), names);
        QCOMPARE(Column(Managed(), 6), groups);
        QList<qint64> listed;
        for (int row = 0; row < Managed()->rowCount(); ++row)
            listed << Managed()->item(row, 0)->data(5).toLongLong();
        QCOMPARE(listed, ids);
    }

    // Kinds 7, 4 and 2 read as DVR, NVR and IPC. Maker 8 is not in the catalogue set up by Install
    // and gets the Dev.Lume text, while maker 4 gets its catalogue name.
    void typeAndMakerTexts() {
        Install();
        DataCenter* store = DataCenter::GetInstance();
        store->AddSearchResult(Answer("Seven", "10.6.0.1", 80, 4, 7));
        store->AddSearchResult(Answer("Nvr", "10.6.0.2", 80, 4, 4));
        store->AddSearchResult(Answer("Unknown maker", "10.6.0.3", 80, 8, 2));
        m_page->SwitchPage(0);
        QCOMPARE(Column(Found(), 2), (QStringList{LanguageText("Dev.DVR"), LanguageText("Dev.NVR"), LanguageText("Dev.IPC")}));
        QCOMPARE(Column(Found(), 1), (QStringList{"Maker4", "Maker4", LanguageText("Dev.Lume")}));
        QCOMPARE(Column(Found(), 3), (QStringList{"10.6.0.1", "10.6.0.2", "10.6.0.3"}));
        QCOMPARE(Column(Found(), 4), (QStringList{"80", "80", "80"}));
        QCOMPARE(Found()->item(2, 5)->text(), QStringLiteral("02:00:00:00:08:50"));
    }

    void switchPage() {
        Install();
        StoreAnswers();
        m_page->SwitchPage(0);
        QCOMPARE(Found()->rowCount(), 5);
        // Empties the table but not the store, so five rows afterwards prove that SwitchPage(0)
        // fills the table again each time it is called here.
        Found()->setRowCount(0);
        m_page->SwitchPage(0);
        QCOMPARE(Found()->rowCount(), 5);
        QVERIFY(Managed()->rowCount() > 0);
        for (const char* name : {"m_btnDel", "m_btnEdit"}) {
            QVERIFY(Child<QWidget>(name)->isVisibleTo(m_page.get()));
            QVERIFY(Child<QWidget>(name)->width() > 0);
        }
        m_page->SwitchPage(1);
        for (const char* name : {"m_btnDel", "m_btnEdit"})
            QVERIFY(!Child<QWidget>(name)->isVisibleTo(m_page.get()));
        QVERIFY(Child<QWidget>("m_btnAdd")->isVisibleTo(m_page.get()));
        m_page->SwitchPage(0);
        QVERIFY(Child<QWidget>("m_btnDel")->isVisibleTo(m_page.get()));
        // The camera re-addressing button never shows.
        QVERIFY(!Child<QWidget>("m_btnSetIPC")->isVisibleTo(m_page.get()));
        Child<CPictureButton>("m_btnsearch")->click();
        m_page->slot_searchResult(0, 0, -1);
        QVERIFY(!Child<QWidget>("m_btnSetIPC")->isVisibleTo(m_page.get()));
    }
};

// QTEST_MAIN creates the application object the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(DeviceAddPageTest)
#include "DeviceAddPageTest.moc"
