// Row tables: columns that follow the header, rows removed through their own close button (while
// its signal is delivered), ids, texts and the detail area.
#include "CMyCtrlTable.h"
#include "CMyHeaderLabel.h"
#include "CMyTableItem.h"
#include "CSplitter.h"

#include "MouseEvents.h"
#include "WidgetSkin.h"

#include <QDataStream>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// The widths last asked of a splitter (what it was given, before it fits them to its own width).
QList<int> AskedSizes(const QSplitter* splitter) {
    // saveState() begins with a marker, a version number and the list of sizes, so reading stops
    // after those three fields. sizes() would not do here: it gives the widths after the splitter
    // has fitted them to its own width.
    QDataStream stream(splitter->saveState());
    stream.setVersion(QDataStream::Qt_5_0);
    qint32 marker = 0, version = 0;
    QList<int> sizes;
    stream >> marker >> version >> sizes;
    return sizes;
}

// Finds the cells by type, and returns null for a row without a splitter.
QSplitter* CellsOf(CMyTableItem* row) {
    return row->findChild<QSplitter*>();
}

// Takes the first label in child order, so it depends on the title coming before the row's other
// labels. value(0) gives null rather than asserting when there is no label.
QLabel* TitleOf(CMyTableItem* row) {
    return row->findChildren<QLabel*>().value(0);
}

QToolButton* CloseOf(CMyTableItem* row) {
    return row->findChild<QToolButton*>();
}

} // namespace

// Tests that need a laid-out table call ShowTable(), which fills m_table and m_header. cleanup()
// runs after each test and destroys the table, while the skin stays from the first test to the
// last.
class RowTableTest : public QObject {
    Q_OBJECT
    std::unique_ptr<WidgetSkin> m_skin;
    std::unique_ptr<CMyCtrlTable> m_table;
    // Belongs to the table, so it may be used only from ShowTable() until cleanup().
    CSplitter* m_header = nullptr;
    // cleanup() does not empty this list, so a test that skips ShowTable() has to clear it itself.
    QList<QList<int>> m_handed; // what the table handed to its rows, in order

    // A shown table whose header is exactly wide enough for the widths.
    void ShowTable(const QStringList& labels, const QList<int>& widths) {
        m_table.reset(new CMyCtrlTable);
        m_table->SetHeaderLabels(labels);
        m_header = m_table->findChild<CSplitter*>();
        QVERIFY(m_header);
        // Connected before the table is shown, so the lists handed out during layout land here
        // too, until the clear at the end.
        connect(m_table.get(), &CMyCtrlTable::splitterMoved, [this](QList<int>& sizes) { m_handed << sizes; });
        m_table->resize(400, 300);
        m_table->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_table.get()));
        // The header needs its columns plus the handles between them: three columns of 100, 150
        // and 100 make 350 plus two handle widths.
        int total = m_header->handleWidth() * (widths.size() - 1);
        for (int w : widths)
            total += w;
        // The table is wider than its header by a fixed rest, so it grows or shrinks by what the
        // header lacks. With a header of 390 and a total of 360, the table loses 30 pixels.
        m_table->resize(m_table->width() + total - m_header->width(), 300);
        QTRY_COMPARE(m_header->width(), total);
        // Only after the header has exactly the total width can setSizes() keep the widths as
        // given; before that the splitter would scale them.
        m_header->setSizes(widths);
        QCOMPARE(m_header->sizes(), widths);
        m_handed.clear();
    }
    // Drops the id the table returns; tests that check ids call the table's AddRow() themselves.
    CMyTableItem* AddRow() {
        auto* row = new CMyTableItem;
        m_table->AddRow(row);
        return row;
    }

private slots:
    void initTestCase() { m_skin.reset(new WidgetSkin); }
    void cleanupTestCase() { m_skin.reset(); }
    void cleanup() {
        m_table.reset();
        // Rows removed with a deferred delete are destroyed here, so none is left over for the
        // next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void lookOfTheDefaultSkin() {
        CMyCtrlTable table;
        // The name matters to the look: the selector QFrame#table in the style sheet matches only
        // a frame with this object name.
        QCOMPARE(table.objectName(), QStringLiteral("table"));
        QCOMPARE(table.styleSheet(), QStringLiteral("QFrame#table{border:1px solid #B0B0B0; border-radius:4px;}"));
        QCOMPARE(table.minimumHeight(), 200);
        auto* header = table.findChild<CSplitter*>();
        QVERIFY(header->styleSheet().contains(QLatin1String("rgb(7,8,9)")));
        QCOMPARE(header->height(), 20);
        QCOMPARE(table.MimeTypes(), QStringList{QStringLiteral("application/x-qabstractitemmodeldatalist")});
    }

    void rowsTakeTheHeaderWidthsLessTheirMargins() {
        ShowTable({"Name", "Address", "Port"}, {100, 150, 100});
        CMyTableItem* row = AddRow();
        // The first and the last column each give up 3 pixels and the middle one keeps its width:
        // 100, 150, 100 becomes 97, 150, 97.
        QCOMPARE(AskedSizes(CellsOf(row)), (QList<int>{97, 150, 97}));
        QCOMPARE(row->findChildren<CMyHeaderLabel*>().size(), 3);

        // A drag of a header handle moves every row's columns.
        CMyTableItem* second = AddRow();
        // Handle 1 lies between the first two columns; a QSplitter keeps handle 0 hidden.
        MouseEvents::Drag(m_header->handle(1), QPoint(0, 10), QPoint(-30, 10));
        const QList<int> dragged = m_header->sizes();
        // Proves that the drag took effect, without which the comparisons below would say nothing
        // about it.
        QVERIFY(dragged[0] < 100);
        QVERIFY(!m_handed.isEmpty());
        // Worked out from the header's real sizes, since the handle need not travel the full 30
        // pixels.
        QList<int> expected = dragged;
        expected.first() -= 3;
        expected.last() -= 3;
        QCOMPARE(m_handed.last(), expected);
        QCOMPARE(AskedSizes(CellsOf(row)), expected);
        QCOMPARE(AskedSizes(CellsOf(second)), expected);

        // A row's own handles are disabled: a drag there changes nothing.
        QSplitter* cells = CellsOf(second);
        QCOMPARE(cells->count(), 3);
        for (int i = 1; i < cells->count(); ++i)
            QVERIFY(!cells->handle(i)->isEnabled());
        const QList<int> before = cells->sizes();
        MouseEvents::Drag(cells->handle(1), QPoint(0, 5), QPoint(40, 5));
        QCOMPARE(cells->sizes(), before);
    }

    // A single column is both first and last, yet loses no margin: 200 stays 200, and
    // moveSplitter() neither changes the list nor emits the signal.
    void oneColumnIsHandedOnUnchanged() {
        ShowTable({"Name"}, {200});
        CMyTableItem* row = AddRow();
        QCOMPARE(AskedSizes(CellsOf(row)), QList<int>{200});
        QList<int> single{200};
        m_table->moveSplitter(single);
        QCOMPARE(single, QList<int>{200});
        QVERIFY(m_handed.isEmpty());
    }

    // Does without ShowTable(), which would discard the very lists that showing the table hands
    // out.
    void showingTheTableAlignsTheRows() {
        m_table.reset(new CMyCtrlTable);
        m_table->SetHeaderLabels({"Name", "Port"});
        connect(m_table.get(), &CMyCtrlTable::splitterMoved, [this](QList<int>& sizes) { m_handed << sizes; });
        m_handed.clear();
        m_table->resize(300, 300);
        m_table->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_table.get()));
        QVERIFY(!m_handed.isEmpty());
        // The layout chooses these widths, so they are read back instead of being fixed. With two
        // columns, both lose 3 pixels.
        QList<int> expected = m_table->findChild<CSplitter*>()->sizes();
        expected.first() -= 3;
        expected.last() -= 3;
        QCOMPARE(m_handed.last(), expected);
    }

    void closeButtonRemovesItsRow() {
        ShowTable({"Name", "Port"}, {100, 100});
        QList<QPointer<CMyTableItem>> rows;
        for (int i = 0; i < 3; ++i)
            rows << AddRow();
        QCoreApplication::processEvents();
        MouseEvents::Click(CloseOf(rows[1]), QPoint(5, 5));
        // The remaining rows keep their ids; closing row 1 leaves a gap instead of renumbering row
        // 2.
        QCOMPARE(m_table->Rows().keys(), (QList<int>{0, 2}));
        QCOMPARE(rows[0]->Id(), 0);
        QCOMPARE(rows[2]->Id(), 2);
        // Off the screen at once, destroyed only once its own handler has returned.
        QVERIFY(!rows[1].isNull());
        QVERIFY(rows[1]->isHidden());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(rows[1].isNull());
        // The freed id 1 is not given out again: ids 0 to 2 were used, so the next is 3.
        QCOMPARE(m_table->AddRow(new CMyTableItem), 3);
    }

    // Each case runs after rows 0 to 2 were added and row 1 was removed, so the next id is 3. Ids
    // from 0 to 3 are accepted, even where no row has them; -1 and 4 are refused.
    void removeChecksTheId_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QList<int>>("left");
        QTest::newRow("negative") << -1 << false << QList<int>{0, 2};
        QTest::newRow("above the next id") << 4 << false << QList<int>{0, 2};
        QTest::newRow("the next id") << 3 << true << QList<int>{0, 2};
        QTest::newRow("already removed") << 1 << true << QList<int>{0, 2};
        QTest::newRow("a row") << 2 << true << QList<int>{0};
    }
    void removeChecksTheId() {
        QFETCH(int, id);
        QFETCH(bool, result);
        QFETCH(QList<int>, left);
        ShowTable({"Name"}, {100});
        for (int i = 0; i < 3; ++i)
            AddRow();
        bool removed = !result;
        QVERIFY(m_table->remove(1, removed));
        // Preset to the opposite of the expected value, so the check below passes only if remove()
        // writes its flag.
        removed = !result;
        QCOMPARE(m_table->remove(id, removed), result);
        QCOMPARE(removed, result);
        QCOMPARE(m_table->Rows().keys(), left);
    }

    void clearRowsRestartsTheIds() {
        ShowTable({"Name"}, {100});
        QPointer<CMyTableItem> row = AddRow();
        AddRow();
        m_table->ClearRows();
        QVERIFY(m_table->Rows().isEmpty());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(row.isNull());
        // Unlike closing single rows, clearing starts the ids at 0 again.
        QCOMPARE(m_table->AddRow(new CMyTableItem), 0);
    }

    // Surplus texts are dropped and cells without a text stay empty. The title takes the second
    // text, failing that the first, and reads "header" when there is none.
    void textsFillCellsAndTitle_data() {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QString>("title");
        QTest::newRow("more texts than cells") << QStringList{"A", "B", "C"} << QStringList{"A", "B"} << "B";
        QTest::newRow("one text") << QStringList{"A"} << QStringList{"A", ""} << "A";
        QTest::newRow("none") << QStringList{} << QStringList{"", ""} << "header";
    }
    void textsFillCellsAndTitle() {
        QFETCH(QStringList, texts);
        QFETCH(QStringList, cells);
        QFETCH(QString, title);
        CMyTableItem row;
        row.CreateHeaderCells(2);
        row.SetTexts(texts);
        // Texts() goes on with the detail texts after the cells, so only the first two entries are
        // compared.
        QCOMPARE(row.Texts().mid(0, 2), cells);
        QCOMPARE(TitleOf(&row)->text(), title);
    }

    void detailTextsAndTheirKeys() {
        CMyTableItem row;
        row.CreateHeaderCells(1);
        row.SetTexts({"Hall"});
        QCOMPARE(row.Texts(), (QStringList{"Hall", "Monitor.Device Model:", "Monitor.IP:", "Monitor.Port:"}));
        // Two texts replace the first two of three detail entries and the third keeps its key; a
        // fourth text, as below, is dropped.
        row.SetDetailTexts({"NVR", "10.0.0.9"});
        QCOMPARE(row.Texts(), (QStringList{"Hall", "NVR", "10.0.0.9", "Monitor.Port:"}));
        row.SetDetailTexts({"DVR", "10.0.0.1", "8000", "extra"});
        QCOMPARE(row.Texts(), (QStringList{"Hall", "DVR", "10.0.0.1", "8000"}));

        QWidget* own = new QWidget;
        CMyTableItem custom(own, nullptr);
        custom.CreateHeaderCells(2);
        custom.SetDetailTexts({"ignored"});
        QCOMPARE(custom.Texts(), (QStringList{"", ""}));
        // The row has taken the widget as its own and destroys it, so the test does not delete it.
        QVERIFY(own->parent());
    }

    // A press on a cell opens the row's detail area, a press on its title closes it again.
    void pressesOpenAndCloseTheDetailArea() {
        ShowTable({"Name", "Port"}, {100, 100});
        CMyTableItem* row = AddRow();
        CMyTableItem* other = AddRow();
        row->SetTexts({"Hall", "Door"});
        QCoreApplication::processEvents();
        QSplitter* cells = CellsOf(row);
        QWidget* detail = TitleOf(row)->parentWidget();
        QVERIFY(cells->isVisible() && !detail->isVisible());
        MouseEvents::Press(row->findChildren<CMyHeaderLabel*>().at(1), QPoint(5, 5));
        QVERIFY(!cells->isVisible() && detail->isVisible());
        // Waits, because the area may reach its full height only after the press has been handled.
        QTRY_VERIFY(detail->height() > TitleOf(row)->height());
        MouseEvents::Press(TitleOf(row), QPoint(5, 5));
        QVERIFY(cells->isVisible() && !detail->isVisible());

        m_table->SetRowsEditable(true);
        QVERIFY(!CellsOf(other)->isVisible() && !CellsOf(row)->isVisible());
        m_table->SetRowsEditable(false);
        QVERIFY(CellsOf(other)->isVisible());
        // Id 1 is the second row added, here called other.
        m_table->SetRowVisible(1, false);
        QVERIFY(other->isHidden());
    }

    void cellsPaintTheirText() {
        CMyHeaderLabel cell(QStringLiteral("HHHH"));
        cell.resize(80, 20);
        QImage empty = CMyHeaderLabel(QString()).grab(QRect(0, 0, 80, 20)).toImage();
        const QImage drawn = cell.grab().toImage();
        int darkest = 255;
        // Scans the middle line of the cell; the upright strokes of the H cross it, so some pixel
        // there must be dark.
        for (int x = 0; x < 40; ++x)
            darkest = qMin(darkest, qGray(drawn.pixel(x, 10)));
        QVERIFY(darkest < 100);
        QCOMPARE(qGray(drawn.pixel(1, 10)), qGray(empty.pixel(1, 10))); // 3 pixels in
    }
};

QTEST_MAIN(RowTableTest)
#include "RowTableTest.moc"
