// The table form of the PTZ set-up dialog: queries only for channels the store knows nothing of,
// the preset rows and their number list, the tour rows of known presets, the pages, the requests,
// and the answers it takes and those it ignores.
#include "PtzSetupFixture.h"

#include "CEladticTitle.h"
#include "CPtzFunctionSetWidget.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QtTest>

namespace {
constexpr int kPane = 4;
constexpr int kChannel = 0;
constexpr int kDevice = 22;
} // namespace

// Besides clicking, these tests build answers by hand with Request and pass them through Deliver,
// so the dialog's handling of an answer is checked apart from the requests its buttons send.
class PtzSetupTableTest : public QObject, private PtzSetupFixture<CPtzFunctionSetWidget> {
    Q_OBJECT
private:
    QTableWidget* Presets() const { return Child<QTableWidget>("m_tablePoint"); }
    QTableWidget* Tour() const { return Child<QTableWidget>("m_tableTrace"); }
    // The items keep their list order, so comparisons also catch a number added or removed at the
    // wrong place.
    QStringList Numbers() const {
        QStringList items;
        auto* list = Child<QComboBox>("m_cmbPointNum");
        for (int i = 0; i < list->count(); ++i)
            items << list->itemText(i);
        return items;
    }
    void Open(int deviceId = kDevice) { OpenFor(kPane, deviceId, kChannel); }
    // What p2, p3 and p7 mean depends on the code: 253 takes speed, stay time and preset; 254
    // takes the preset in p7; 256 and 257 take tour and preset in p2 and p3; 258 takes the tour
    // alone.
    CommandMessage Request(int code, int p2 = 0, int p3 = 0, int p7 = 0) const {
        CommandMessage request;
        request.code = code;
        request.linkId = kPane;
        request.deviceId = kDevice;
        request.param1 = kChannel;
        request.param2 = p2;
        request.param3 = p3;
        request.param7 = p7;
        return request;
    }
    // Presets 2 "Door", 4 (no name) and 6 "Yard"; tour 1: 4, 2, 2, 9 (unknown), 6.
    void StoreChannel() {
        StorePresets(kDevice, kChannel,
                     {Point(2, "Door", 0, 3, 10), Point(4, "", 0, 5, 20), Point(6, "Yard", 0, 7, 30)});
        // Preset 9 is missing from the stored presets, so these five points give only four rows:
        // 4, 2, 2, 6.
        StoreTour(kDevice, kChannel, 1, {Point(4), Point(2, "", 1), Point(2, "", 2), Point(9, "", 3), Point(6, "", 4)});
    }
    // isHidden reports the page's own state, whether or not the dialog around it is on screen.
    bool TourPageShown() const { return !Child<QWidget>("m_widgetTrace")->isHidden(); }

private slots:
    void init() { QVERIFY(InstallDialog()); }
    void cleanup() { UninstallDialog(); }

    // The "Preset" and "Tour" section titles read dark on the dialog's light background.
    void sectionTitlesReadOnTheBackground() {
        OpenFor(kPane, kDevice, kChannel);
        for (const char* name : {"m_lbPreset", "m_lbTour"})
            QVERIFY2(DarkTitlePixels(name) > 10, name);
        m_host.TakePosts();
    }

    // An empty list that was stored counts as known, so it is not asked for again; only a list
    // never stored is queried, 252 for presets and 255 for tours.
    void queriesOnlyWhatTheStoreLacks_data() {
        QTest::addColumn<bool>("presetsHeld");
        QTest::addColumn<bool>("toursHeld");
        QTest::addColumn<QList<int>>("codes");
        QTest::newRow("nothing held") << false << false << QList<int>{252, 255};
        QTest::newRow("empty lists held") << true << true << QList<int>{};
        QTest::newRow("presets held") << true << false << QList<int>{255};
    }
    void queriesOnlyWhatTheStoreLacks() {
        QFETCH(bool, presetsHeld);
        QFETCH(bool, toursHeld);
        QFETCH(QList<int>, codes);
        if (presetsHeld)
            StorePresets(kDevice, kChannel, {});
        if (toursHeld)
            StoreTour(kDevice, kChannel, 1, {});
        Open();
        const QList<CommandMessage> posts = m_host.TakePosts();
        QCOMPARE(Codes(posts), codes);
        // param2 and param3 stay 0: the query names no single tour or preset.
        for (const CommandMessage& m : posts)
            QCOMPARE((QList<int>{m.deviceId, m.param1, m.linkId, m.param2, m.param3}),
                     (QList<int>{kDevice, kChannel, kPane, 0, 0}));
        // The answers fill both tables from the store.
        StoreChannel();
        // The store is filled first because an answer makes the dialog read its rows from there.
        // With both lists held there are no posts, and this loop does nothing.
        for (const CommandMessage& m : posts)
            Deliver(m);
        if (!presetsHeld)
            QCOMPARE(Column(Presets(), 0), (QStringList{"2", "4", "6"}));
        if (!toursHeld)
            QCOMPARE(Column(Tour(), 0), (QStringList{"4", "2", "2", "6"}));
    }

    void tablesShowTheStore() {
        StoreChannel();
        Open();
        QVERIFY(m_host.TakePosts().isEmpty());
        // Preset 4 has no name, so its number stands in the name column.
        QCOMPARE(Column(Presets(), 1), (QStringList{"Door", "4", "Yard"}));
        // Column 2 is the stay time and column 3 the speed, the reverse of their order in Point.
        QCOMPARE(Column(Presets(), 2), (QStringList{"10", "20", "30"}));
        QCOMPARE(Column(Presets(), 3), (QStringList{"3", "5", "7"}));
        QCOMPARE(Numbers(), (QStringList{"2", "4", "6"}));
        // Tour rows only for presets the store knows, with the preset's name.
        QCOMPARE(Column(Tour(), 0), (QStringList{"4", "2", "2", "6"}));
        QCOMPARE(Column(Tour(), 1), (QStringList{"4", "Door", "Door", "Yard"}));
        // A row click fills the editors; an unnamed preset gives its number as the name.
        m_dialog->slot_OnTablePointListSel(1, 2);
        // Row 1 is preset 4; the clicked column makes no difference to what is expected here.
        QCOMPARE(Child<QSpinBox>("m_spinPoint")->value(), 4);
        QCOMPARE(Child<QLineEdit>("m_editName")->text(), QStringLiteral("4"));
    }

    void presetAnswers() {
        StoreChannel();
        Open();
        // A known number is rewritten in place, a new one appended with its list item.
        Deliver(Request(253, 9, 40, 4), 0);
        // Speed 2, stay time 15, preset 8: a number not in the table yet, so it becomes row 3.
        Deliver(Request(253, 2, 15, 8), 0);
        QCOMPARE(Column(Presets(), 0), (QStringList{"2", "4", "6", "8"}));
        // Row 1 still belongs to preset 4, now with stay time 40 and speed 9 in place of 20 and 5.
        QCOMPARE(Presets()->item(1, 2)->text(), QStringLiteral("40"));
        QCOMPARE(Presets()->item(1, 3)->text(), QStringLiteral("9"));
        QCOMPARE(Numbers(), (QStringList{"2", "4", "6", "8"}));
        // A second answer for preset 8 carries a name; it has to rename row 3 and not add a fifth
        // row.
        CommandMessage named = Request(253, 1, 1, 8);
        qstrcpy(named.text, "Gate");
        Deliver(named);
        QCOMPARE(Presets()->item(3, 1)->text(), QStringLiteral("Gate"));
        QCOMPARE(Presets()->rowCount(), 4);
        // Deleting preset 2 takes its row, its item and both adjacent tour rows.
        Deliver(Request(254, 0, 0, 2));
        QCOMPARE(Column(Presets(), 0), (QStringList{"4", "6", "8"}));
        QCOMPARE(Numbers(), (QStringList{"4", "6", "8"}));
        // The two rows of preset 2 are neighbours, so a removal that steps forward after deleting
        // one would leave the other.
        QCOMPARE(Column(Tour(), 0), (QStringList{"4", "6"}));
    }

    void tourAnswers() {
        StoreChannel();
        Open();
        // A point whose preset the store knows gets a row; preset 0 and unknown presets none.
        Deliver(Request(256, 1, 6));
        Deliver(Request(256, 1, 0));
        Deliver(Request(256, 1, 9));
        // Of the three answers only the one for preset 6 adds a row, which makes two rows of that
        // preset at the end.
        QCOMPARE(Column(Tour(), 0), (QStringList{"4", "2", "2", "6", "6"}));
        // This form deletes by preset and not by index, so both rows of preset 6 go.
        Deliver(Request(257, 1, 6));
        QCOMPARE(Column(Tour(), 0), (QStringList{"4", "2", "2"}));
        Deliver(Request(258, 1));
        QCOMPARE(Tour()->rowCount(), 0);
        // The answers to 256, 257 and 258 changed only the table's rows; reading the store again
        // brings back the stored tour.
        Deliver(Request(255));
        QCOMPARE(Column(Tour(), 0), (QStringList{"4", "2", "2", "6"}));
    }

    void answersMeantForOthersAreIgnored_data() {
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("pane");
        QTest::addColumn<int>("deviceId");
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("tour");
        QTest::newRow("refused") << -1 << kPane << kDevice << kChannel << 1;
        QTest::newRow("another pane") << 0 << kPane + 1 << kDevice << kChannel << 1;
        QTest::newRow("another device") << 0 << kPane << 24 << kChannel << 1;
        QTest::newRow("another channel") << 0 << kPane << kDevice << kChannel + 1 << 1;
        QTest::newRow("another tour (tour answers)") << 0 << kPane << kDevice << kChannel << 2;
    }
    // The tour answers go first and the preset answers after them, because a foreign tour number
    // rules out only the former.
    void answersMeantForOthersAreIgnored() {
        QFETCH(int, result);
        QFETCH(int, pane);
        QFETCH(int, deviceId);
        QFETCH(int, channel);
        QFETCH(int, tour);
        StoreChannel();
        Open();
        // True just for the "another tour" row; the refused row also has tour 1 but a result of
        // -1.
        const bool tourOnly = result == 0 && tour != 1;
        for (int code : {256, 257, 258, 252, 253, 254, 255}) {
            // The values are chosen to leave a trace if taken by mistake: 256 would add a row for
            // preset 6, 257 would remove the rows of preset 2, 253 would add preset 8 and 254
            // would delete preset 2.
            CommandMessage request = Request(code, tour, code == 256 ? 6 : 2, code == 253 ? 8 : 2);
            request.linkId = pane;
            request.deviceId = deviceId;
            request.param1 = channel;
            Deliver(request, result);
            if (code == 258) {
                QCOMPARE(Column(Tour(), 0), (QStringList{"4", "2", "2", "6"}));
                if (tourOnly)
                    break; // the preset answers of that pane, device and channel apply
            }
        }
        if (!tourOnly) {
            QCOMPARE(Column(Presets(), 0), (QStringList{"2", "4", "6"}));
            QCOMPARE(Numbers(), (QStringList{"2", "4", "6"}));
        }
    }

    // Six clicks give five requests, since the deletion without a selected tour row posts nothing.
    // No answer is delivered in between, so the tables keep their rows throughout.
    void requests() {
        StoreChannel();
        Open();
        m_host.TakePosts();
        Child<QSpinBox>("m_spinPoint")->setValue(12);
        Child<QSpinBox>("m_spinSpeed")->setValue(9);
        Child<QSpinBox>("m_spinTime")->setValue(44);
        QTest::mouseClick(Child<QAbstractButton>("m_btnAddPoint"), Qt::LeftButton);
        QTest::mouseClick(Child<QAbstractButton>("m_btnDelPoint"), Qt::LeftButton);
        // Item 2 of the number list 2, 4, 6 is preset 6, which the 256 request then carries.
        Child<QComboBox>("m_cmbPointNum")->setCurrentIndex(2);
        QTest::mouseClick(Child<QAbstractButton>("m_btnAddPoint_2"), Qt::LeftButton);
        // No tour row selected: nothing to delete.
        Tour()->setCurrentCell(-1, -1);
        QTest::mouseClick(Child<QAbstractButton>("m_btnDelPoint_2"), Qt::LeftButton);
        // Row 1 of the tour is preset 2, the number expected in the 257 request.
        Tour()->setCurrentCell(1, 0);
        QTest::mouseClick(Child<QAbstractButton>("m_btnDelPoint_2"), Qt::LeftButton);
        QTest::mouseClick(Child<QAbstractButton>("m_btnClear"), Qt::LeftButton);
        const QList<CommandMessage> posts = m_host.TakePosts();
        QCOMPARE(Codes(posts), (QList<int>{253, 254, 256, 257, 258}));
        QCOMPARE((QList<int>{posts[0].param2, posts[0].param3, posts[0].param7}), (QList<int>{9, 44, 12}));
        // Preset 12 was given no name, so its number is sent as text.
        QCOMPARE(QString::fromUtf8(posts[0].text), QStringLiteral("12"));
        QCOMPARE(posts[1].param7, 12);
        // Only tour and preset are filled in; param7 to param9, which carry stay time, speed and
        // index in the extended dialog, stay 0.
        QCOMPARE((QList<int>{posts[2].param2, posts[2].param3, posts[2].param7, posts[2].param8, posts[2].param9}),
                 (QList<int>{1, 6, 0, 0, 0}));
        QCOMPARE((QList<int>{posts[3].param2, posts[3].param3}), (QList<int>{1, 2}));
        QCOMPARE(posts[4].param2, 1);
        for (const CommandMessage& m : posts)
            QCOMPARE((QList<int>{m.linkId, m.deviceId, m.param1}), (QList<int>{kPane, kDevice, kChannel}));
        // A full tour takes no further point from this form.
        QList<PtzPoint> full;
        // Sixty-four points fill the tour. They go to the store alone while the table still shows
        // four rows, so the limit has to be checked against the store.
        for (int i = 0; i < 64; ++i)
            full << Point(2, "", i);
        StoreTour(kDevice, kChannel, 1, full);
        QTest::mouseClick(Child<QAbstractButton>("m_btnAddPoint_2"), Qt::LeftButton);
        QVERIFY(m_host.TakePosts().isEmpty());
    }

    void pages() {
        StoreChannel();
        Open();
        auto* tourTitle = Child<CEladticTitle>("m_lbTour");
        auto* presetTitle = Child<CEladticTitle>("m_lbPreset");
        QVERIFY(!TourPageShown());
        QTest::mouseClick(tourTitle, Qt::LeftButton);
        QVERIFY(TourPageShown());
        // The two titles exclude each other: checking one unchecks the other.
        QVERIFY(tourTitle->IsChecked() && !presetTitle->IsChecked());
        QTest::mouseClick(presetTitle, Qt::LeftButton);
        QVERIFY(!TourPageShown());
        QVERIFY(presetTitle->IsChecked() && !tourTitle->IsChecked());
        // Maker 1 opens on the preset page, and its tour title does nothing.
        QTest::mouseClick(tourTitle, Qt::LeftButton);
        QVERIFY(TourPageShown());
        // The tour page was left open just before, so this shows that opening returns to the
        // preset page by itself.
        Open(21);
        QVERIFY(!TourPageShown());
        QTest::mouseClick(tourTitle, Qt::LeftButton);
        QVERIFY(!TourPageShown());
        // The refused click must not leave the title checked while the preset page is showing.
        QVERIFY(!tourTitle->IsChecked());
        // Neither does it after the device was deleted.
        Open(24);
        // The dialog stays open on device 24, so the click has to cope with a device the data
        // centre no longer knows.
        DataCenter::GetInstance()->DeleteDevice(24);
        QTest::mouseClick(tourTitle, Qt::LeftButton);
        QVERIFY(!TourPageShown());
    }
};

QTEST_MAIN(PtzSetupTableTest)
#include "PtzSetupTableTest.moc"
