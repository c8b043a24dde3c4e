// The extended PTZ set-up dialog: opening by maker, the requests of its buttons and fields, the
// maker-6 last-point rule, deletion by point index and by preset, the answers it takes and those it
// ignores, and the name editor's byte limit.
#include "PtzSetupFixture.h"

#include "CPtzFuncSetWidgetEx.h"
#include "PromptLog.h"
#include "PtzNameEdit.h"
#include "TipsDlg.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QtTest>

namespace {
constexpr int kPane = 3;
constexpr int kChannel = 1;
} // namespace

// The tests share one pattern: fill the store, open the dialog on a live pane, click or call a
// slot, take the posted requests from m_host, then hand an answer to the dialog with Deliver and
// compare the table. QObject stands first among the bases because moc requires it.
class PtzSetupExTest : public QObject, private PtzSetupFixture<CPtzFuncSetWidgetEx> {
    Q_OBJECT
private:
    QTableWidget* Table() const { return Child<QTableWidget>("m_tableTrace"); }
    void Open(int deviceId) { OpenFor(kPane, deviceId, kChannel); }
    // A real mouse click runs the dialog's own button connection, not just the slot behind it.
    void Click(const char* button) { QTest::mouseClick(Child<QAbstractButton>(button), Qt::LeftButton); }
    // The one request the last action posted.
    CommandMessage OnePost() {
        // Taking the posts also empties the host's list, so a request left over from opening would
        // be counted here unless it was taken before.
        const QList<CommandMessage> posts = m_host.TakePosts();
        // A wrong count only warns, since the QtTest check macros return without a value and
        // cannot stand in a function that returns one. With no post, value(0) gives a default
        // message and the caller's comparison fails; with several, the first is returned.
        if (posts.size() != 1)
            qWarning("%d posts", int(posts.size()));
        return posts.value(0);
    }
    // Three points of tour 1 on presets 3, 5 and 3 (indexes 0-2).
    void StoreThreePoints(int deviceId) {
        // The arguments of Point are preset, name, index, speed and stay time. Preset 3 comes
        // twice, so a deletion by index (one row) can be told from one by preset (two rows).
        StoreTour(deviceId, kChannel, 1, {Point(3, "", 0, 2, 4), Point(5, "", 1, 3, 6), Point(3, "", 2, 4, 8)});
    }

private slots:
    // QtTest calls this before each test function and each data row, so no selection or field text
    // carries over from one row to the next.
    void init() { QVERIFY(InstallDialog()); }
    void cleanup() { UninstallDialog(); }

    // The "Preset" and "Tour" section titles read dark on the dialog's light background.
    void sectionTitlesReadOnTheBackground() {
        OpenFor(kPane, 24, kChannel);
        // A title that is not found counts as -1 pixels and fails here too.
        for (const char* name : {"m_lbPreset", "m_lbTour"})
            QVERIFY2(DarkTitlePixels(name) > 10, name);
        // No tour was stored, so opening device 24 posted a 255 query, which this test does not
        // look at.
        m_host.TakePosts();
    }

    void openingByMaker_data() {
        QTest::addColumn<int>("deviceId");
        QTest::addColumn<bool>("tours");
        QTest::newRow("maker 4") << 24 << true;
        QTest::newRow("maker 6") << 26 << true;
        QTest::newRow("maker 0") << 20 << false;
        QTest::newRow("maker 1") << 21 << false;
    }
    // The store holds no tour at first, so makers 4 and 6 ask for one with 255 while makers 0 and
    // 1 ask nothing and hide the tour table and its fields. The second half fills the store and
    // shows that neither the query nor the tour buttons depend on the first opening.
    void openingByMaker() {
        QFETCH(int, deviceId);
        QFETCH(bool, tours);
        Open(deviceId);
        const QList<CommandMessage> posts = m_host.TakePosts();
        // This comparison also guards posts[0] below: when it fails the test function returns
        // before the list is indexed.
        QCOMPARE(Codes(posts), tours ? QList<int>{255} : QList<int>{});
        if (tours) {
            QCOMPARE((QList<int>{posts[0].deviceId, posts[0].param1, posts[0].linkId}),
                     (QList<int>{deviceId, kChannel, kPane}));
        }
        for (const char* name : {"m_tableTrace", "m_editSpeed", "m_editName_2"}) {
            QWidget* w = Child<QWidget>(name);
            // A widget can count as visible and still be squeezed to nothing by its layout, hence
            // the height.
            QVERIFY2(w->isVisible() == tours && (!tours || w->height() > 0), name);
        }
        // The tour number, its preset and the three tour buttons stay.
        for (const char* name : {"m_spinTrace", "m_spinPoint2", "m_btnClear", "m_btnAddPoint_2", "m_btnDelPoint_2"})
            QVERIFY2(Child<QWidget>(name)->isVisible() && Child<QWidget>(name)->height() > 0, name);
        // The answer shows the tours the store now holds; a second opening asks no more.
        StoreThreePoints(deviceId);
        if (tours) {
            // The opening query itself is answered, so pane, device and channel match. The store
            // has to be filled before this call, because the rows come from there.
            Deliver(posts[0]);
            QCOMPARE(Column(Table(), 0), (QStringList{"3", "5", "3"}));
            QCOMPARE(Column(Table(), 3), (QStringList{"0", "1", "2"}));
        }
        m_dialog->Init(kPane, deviceId, kChannel);
        QVERIFY(m_host.TakePosts().isEmpty());
        // Without tours shown, the tour requests still go, with the hidden fields' values.
        Click("m_btnAddPoint_2");
        Click("m_btnDelPoint_2");
        Click("m_btnClear");
        const QList<CommandMessage> sent = m_host.TakePosts();
        // (Maker 6 deletes only the last point, which the refresh leaves selected.)
        QCOMPARE(Codes(sent), (QList<int>{256, 257, 258}));
        // The 256 request carries tour 1, preset 1, stay time 1 and speed 1; the last two are what
        // empty fields send, as in the "empty" row of tourPointFields.
        QCOMPARE((QList<int>{sent[0].param2, sent[0].param3, sent[0].param7, sent[0].param8}),
                 (QList<int>{1, 1, 1, 1}));
        for (const CommandMessage& m : sent)
            QCOMPARE(m.linkId, kPane);
    }

    // An empty field is sent as 1, but a text that is no number as 0. The whole text has to be a
    // number: "x1" gives 0, not 1.
    void tourPointFields_data() {
        QTest::addColumn<QString>("stay");
        QTest::addColumn<QString>("speed");
        QTest::addColumn<int>("staySent");
        QTest::addColumn<int>("speedSent");
        QTest::newRow("empty") << ""
                               << "" << 1 << 1;
        QTest::newRow("numbers") << "12"
                                 << "7" << 12 << 7;
        QTest::newRow("no numbers") << "ab"
                                    << "x1" << 0 << 0;
    }
    void tourPointFields() {
        QFETCH(QString, stay);
        QFETCH(QString, speed);
        QFETCH(int, staySent);
        QFETCH(int, speedSent);
        // Storing before opening matters: the dialog then posts no 255 query, and the 256 is the
        // single post OnePost expects.
        StoreThreePoints(24);
        Open(24);
        Child<QSpinBox>("m_spinTrace")->setValue(1);
        Child<QSpinBox>("m_spinPoint2")->setValue(9);
        Child<QLineEdit>("m_editName_2")->setText(stay);
        Child<QLineEdit>("m_editSpeed")->setText(speed);
        Click("m_btnAddPoint_2");
        const CommandMessage m = OnePost();
        QCOMPARE(m.code, 256);
        // For the "numbers" row this is tour 1, preset 9, stay 12, speed 7 and index 3, the next
        // after the stored indexes 0 to 2.
        QCOMPARE((QList<int>{m.param2, m.param3, m.param7, m.param8, m.param9, m.deviceId, m.param1, m.linkId}),
                 (QList<int>{1, 9, staySent, speedSent, 3, 24, kChannel, kPane}));
        // Its answer appends the row and selects the new point.
        Deliver(m);
        QCOMPARE(Table()->rowCount(), 4);
        // The columns are preset, stay time, speed and point index, so stay comes before speed
        // here although Point takes them the other way round.
        QCOMPARE((QStringList{Table()->item(3, 0)->text(), Table()->item(3, 1)->text(), Table()->item(3, 2)->text(),
                              Table()->item(3, 3)->text()}),
                 (QStringList{"9", QString::number(staySent), QString::number(speedSent), "3"}));
        QCOMPARE(m_dialog->SelectedPointIndex(), 3);
    }

    void presetRequests() {
        Open(20);
        m_host.TakePosts();
        Child<QSpinBox>("m_spinPoint")->setValue(7);
        Click("m_btnAddPoint");
        CommandMessage m = OnePost();
        // The two fives go out although the test sets no field for them; the preset number travels
        // in param7.
        QCOMPARE((QList<int>{m.code, m.param2, m.param3, m.param7, m.linkId}), (QList<int>{253, 5, 5, 7, kPane}));
        // With no name entered, the preset's number is sent as its name.
        QCOMPARE(QString::fromUtf8(m.text), QStringLiteral("7"));
        Child<QLineEdit>("m_editName")->setText(QStringLiteral("Gate"));
        Click("m_btnDelPoint");
        m = OnePost();
        QCOMPARE((QList<int>{m.code, m.param7}), (QList<int>{254, 7}));
        QCOMPARE(QString::fromUtf8(m.text), QStringLiteral("Gate"));
        // 256 cannot be entered: a preset number has eight bits.
        Child<QSpinBox>("m_spinPoint")->setValue(256);
        // QSpinBox clamps a value above its maximum instead of refusing it, so 256 becomes 255.
        QCOMPARE(Child<QSpinBox>("m_spinPoint")->value(), 255);
        QCOMPARE(Child<QSpinBox>("m_spinPoint2")->maximum(), 255);
        // Without live video in the pane the buttons send nothing.
        SetPane(kPane, 20, kChannel, false);
        // The tour buttons do send for device 20 while the pane is live, as openingByMaker shows,
        // so the silence comes from the pane and not from the maker.
        for (const char* b : {"m_btnAddPoint", "m_btnDelPoint", "m_btnAddPoint_2", "m_btnDelPoint_2", "m_btnClear"})
            Click(b);
        QVERIFY(m_host.TakePosts().isEmpty());
    }

    void nameEditorKeepsWhatFitsThePoint() {
        Open(20);
        m_host.TakePosts();
        auto* edit = Child<QLineEdit>("m_editName");
        // 40 bytes: twenty two-byte letters; 31 bytes hold fifteen of them.
        const QString letters(20, QChar(0x00e9));
        edit->setText(letters);
        // Fifteen letters take 30 bytes; a sixteenth would make 32, and the one byte left over
        // stays unused.
        QCOMPARE(edit->text(), QString(15, QChar(0x00e9)));
        // A character outside the basic plane is never split.
        edit->setText(QString(7, QChar(0x4e2d)) + QString::fromUtf8("\xf0\x9f\x98\x80") + QStringLiteral("ab"));
        // Seven three-byte characters, one of four bytes and two of one make 27 bytes, which fits,
        // so nothing is cut.
        QCOMPARE(edit->text().toUtf8().size(), 21 + 4 + 2);
        // Ten characters fill 30 bytes and the four-byte one does not fit in the last. In a
        // QString it is a surrogate pair, and both halves have to go together or the text would
        // end in half a character.
        edit->setText(QString(10, QChar(0x4e2d)) + QString::fromUtf8("\xf0\x9f\x98\x80"));
        QCOMPARE(edit->text(), QString(10, QChar(0x4e2d)));
        // Typed text stops at the limit too, and the request carries what is shown.
        edit->clear();
        QTest::keyClicks(edit, QString(40, QLatin1Char('x')));
        QCOMPARE(edit->text(), QString(31, QLatin1Char('x')));
        Click("m_btnAddPoint");
        QCOMPARE(QString::fromUtf8(OnePost().text), QString(31, QLatin1Char('x')));
    }

    // With points 0 to 2 stored, deleting point 0 raises a prompt and posts nothing, while
    // deleting point 2 posts a request and its answer moves the selection to the new last point.
    void makerSixDeletesOnlyTheLastPoint() {
        StoreThreePoints(26);
        Open(26);
        TipsDlg::SetTestAnswer(1);
        // The log has to exist before the click that raises the prompt.
        PromptLog prompts;
        // An item view takes its mouse events on the viewport, and visualItemRect gives viewport
        // coordinates.
        QTest::mouseClick(Table()->viewport(), Qt::LeftButton, {},
                          Table()->visualItemRect(Table()->item(0, 0)).center());
        QCOMPARE(m_dialog->SelectedPointIndex(), 0);
        // Selecting row 0 copies the point into the fields: preset 3, stay time 4, speed 2.
        QCOMPARE(Child<QSpinBox>("m_spinPoint2")->value(), 3);
        QCOMPARE(Child<QLineEdit>("m_editName_2")->text(), QStringLiteral("4"));
        QCOMPARE(Child<QLineEdit>("m_editSpeed")->text(), QStringLiteral("2"));
        Click("m_btnDelPoint_2");
        TipsDlg::ClearTestAnswer();
        const CInitLanguage* language = CInitLanguage::GetInstance();
        QCOMPARE(prompts.Take(),
                 QStringList{language->GetText(QStringLiteral("Prompt")) + QStringLiteral(": ") +
                             language->GetText(QStringLiteral("Tip.Error,You can only delete the last point!"))});
        QVERIFY(m_host.TakePosts().isEmpty());
        m_dialog->slot_OnListSelected(2, 0);
        Click("m_btnDelPoint_2");
        const CommandMessage m = OnePost();
        // Tour 1, preset 3, index 2: the last point is named by its index as well as by its
        // preset.
        QCOMPARE((QList<int>{m.code, m.param2, m.param3, m.param9}), (QList<int>{257, 1, 3, 2}));
        Deliver(m);
        QCOMPARE(Column(Table(), 3), (QStringList{"0", "1"}));
        // Maker 6 goes on to the new last point, unlike maker 4 below, where the selection is
        // dropped.
        QCOMPARE(m_dialog->SelectedPointIndex(), 1);
    }

    // While a point is selected the request names its index and one row goes. The answer clears
    // the selection, so the next request carries index -1 and takes all rows of the preset.
    void deletionByIndexThenByPreset() {
        StoreThreePoints(24);
        Open(24);
        m_host.TakePosts();
        m_dialog->slot_OnListSelected(0, 0);
        Click("m_btnDelPoint_2");
        CommandMessage m = OnePost();
        QCOMPARE((QList<int>{m.param3, m.param9}), (QList<int>{3, 0}));
        Deliver(m);
        // The row with index 2 stays although it is on preset 3 as well, and the remaining rows
        // keep their indexes.
        QCOMPARE(Column(Table(), 3), (QStringList{"1", "2"}));
        QCOMPARE(m_dialog->SelectedPointIndex(), -1);
        // The next deletion names no point: every row of the preset goes.
        StoreTour(24, kChannel, 1, {Point(3, "", 0), Point(5, "", 1), Point(3, "", 2), Point(3, "", 3)});
        // The store was changed behind the dialog, so the tour is chosen again to load the four
        // points.
        m_dialog->slot_OnTraceValueChanged(1);
        m_dialog->slot_OnListSelected(0, 0);
        Click("m_btnDelPoint_2");
        m = OnePost();
        Deliver(m);
        QCOMPARE(Column(Table(), 3), (QStringList{"1", "2", "3"}));
        QCOMPARE(m_dialog->SelectedPointIndex(), -1);
        Click("m_btnDelPoint_2");
        m = OnePost();
        // The preset field still holds 3 from the earlier selection.
        QCOMPARE((QList<int>{m.param3, m.param9}), (QList<int>{3, -1}));
        Deliver(m);
        // Indexes 2 and 3 are neighbouring rows of preset 3, so removing one must not make the
        // dialog step over the other.
        QCOMPARE(Column(Table(), 0), (QStringList{"5"}));
    }

    // Each row after the first changes a single value of the accepted one, so a failure points at
    // the check that missed it.
    void answersMeantForOthersAreIgnored_data() {
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("pane");
        QTest::addColumn<int>("deviceId");
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("tour");
        QTest::addColumn<bool>("applied");
        QTest::newRow("accepted") << 0 << kPane << 24 << kChannel << 1 << true;
        QTest::newRow("refused") << -1 << kPane << 24 << kChannel << 1 << false;
        QTest::newRow("another pane") << 0 << kPane + 1 << 24 << kChannel << 1 << false;
        QTest::newRow("another device") << 0 << kPane << 26 << kChannel << 1 << false;
        QTest::newRow("another channel") << 0 << kPane << 24 << kChannel + 1 << 1 << false;
        QTest::newRow("another tour") << 0 << kPane << 24 << kChannel << 2 << false;
    }
    void answersMeantForOthersAreIgnored() {
        QFETCH(int, result);
        QFETCH(int, pane);
        QFETCH(int, deviceId);
        QFETCH(int, channel);
        QFETCH(int, tour);
        QFETCH(bool, applied);
        StoreThreePoints(24);
        Open(24);
        // When applied, the row count runs from 3 to 4 (point added), back to 3 (point 1 deleted)
        // and to 0 (tour cleared).
        for (int code : {256, 257, 258}) {
            CommandMessage request;
            request.code = code;
            request.linkId = pane;
            request.deviceId = deviceId;
            request.param1 = channel;
            request.param2 = tour;
            // The added point is new (preset 8, index 3), while the deletion names the stored
            // point on preset 5 with index 1; a mismatch there would remove nothing even when
            // accepted.
            request.param3 = code == 256 ? 8 : 5;
            request.param9 = code == 256 ? 3 : 1;
            const int before = Table()->rowCount();
            Deliver(request, result);
            const int expected = !applied ? before : code == 256 ? before + 1 : code == 257 ? before - 1 : 0;
            QVERIFY2(Table()->rowCount() == expected, qPrintable(QStringLiteral("answer %1: %2 rows, %3 expected")
                                                                     .arg(code)
                                                                     .arg(Table()->rowCount())
                                                                     .arg(expected)));
        }
        // A late point for another tour shows once that tour is chosen, from the store.
        if (tour == 2) {
            StoreTour(24, kChannel, 2, {Point(8, "", 0)});
            // Changing the spin box reloads the table from the store for the chosen tour.
            Child<QSpinBox>("m_spinTrace")->setValue(2);
            QCOMPARE(Column(Table(), 0), (QStringList{"8"}));
        }
    }
};

// The macro supplies a main with the application object that widgets need. The .moc file has to be
// included below it because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(PtzSetupExTest)
#include "PtzSetupExTest.moc"
