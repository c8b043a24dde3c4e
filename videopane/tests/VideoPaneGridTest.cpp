// The pane grid: page arrangements, resizing by grid kind, the current pane, zoom, the exchange of
// live panes by dragging, the toolbars' buttons, the operations of the client and the signals that
// reach it, and SetFunctionParam from other threads.
#include "CAlarmWidget.h"
#include "CLinSliderWidget.h"
#include "CMonitorToolBar.h"
#include "CPaneLanguage.h"
#include "CPictureIcon.h"
#include "CPlaybackToolBar.h"
#include "CPlaybackWidget.h"
#include "CSkinSettings.h"
#include "CVideoPane.h"
#include "CVideoPicButton.h"
#include "CVideoWidget.h"
#include "GridMouse.h"
#include "GridSignals.h"
#include "PaneTestEnv.h"
#include "QMyLabel.h"
#include "QSubWidget.h"

#include <QAction>
#include <QLabel>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSlider>
#include <QtTest>

#include <memory>
#include <thread>

namespace {

// Drives whole pane grids by their public calls, by mouse input and by toolbar clicks, and
// compares pane geometry, button states and the signals a client would get. Pane() reaches a pane
// from outside: GetHWND() gives its picture surface, and the pane is that widget's grandparent; a
// number without a surface gives null. A typical test creates a Grid, sets a page size because a
// new grid shows no panes, calls Take() to drop the signals of the setup, then acts and compares
// what was recorded since. Skin settings and language file are shared by the whole process, so
// tests that change the skin file restore it.
CVideoWidget* Pane(CVideoPane& grid, int n) {
    auto* surface = static_cast<QWidget*>(grid.GetHWND(n));
    return surface ? qobject_cast<CVideoWidget*>(surface->parentWidget()->parentWidget()) : nullptr;
}

// The pane numbers that are not hidden, in order.
QList<int> ShownPanes(CVideoPane& grid, int count) {
    // isHidden() tells whether the pane itself was hidden, not whether it can be seen. A pane laid
    // out below the area, such as the fifth of a page of 5, therefore counts as shown.
    QList<int> shown;
    for (int i = 0; i < count; ++i) {
        if (!Pane(grid, i)->isHidden())
            shown << i;
    }
    return shown;
}

// Both ends are included: Range(0, 8) has nine numbers.
QList<int> Range(int first, int last) {
    QList<int> numbers;
    for (int i = first; i <= last; ++i)
        numbers << i;
    return numbers;
}

// A cell rectangle of an s x s division of an area, k x k cells large: one pixel is left free on every side.
QRect Cells(const QRect& area, int s, int column, int row, int k) {
    // Whole-number division drops the remainder: 800 / 3 gives cells 266 wide, and the last 2
    // pixels of the width belong to no cell.
    const int w = area.width() / s;
    const int h = area.height() / s;
    // Both corner points belong to the rectangle. In a 3 x 3 page of 800 x 600, column 0 covers x
    // 1 to 265 and column 1 x 267 to 531, so x = 266 is free. The area's left edge is not added,
    // so the area must start at x = 0.
    return QRect(QPoint(w * column + 1, area.top() + h * row + 1),
                 QPoint(w * (column + k) - 1, area.top() + h * (row + k) - 1));
}

// The centre of a pane, in grid coordinates.
QPoint Middle(CVideoPane& grid, int n) {
    // Reads the geometry at the time of the call, so a point has to be taken after the page size
    // or zoom that places the pane.
    return Pane(grid, n)->geometry().center();
}

// Finds the button by object name at any depth below the widget; an unknown name gives null.
QToolButton* Tool(const QWidget& w, const char* name) {
    return w.findChild<QToolButton*>(QLatin1String(name));
}

// A shown grid of a kind, with its signals recorded.
struct Grid {
    // Must stay declared before the recorder: members are initialised in this order, and the
    // recorder is built on the grid.
    std::unique_ptr<CVideoPane> grid;
    std::unique_ptr<GridSignals> record;

    // The default size leaves 800 x 600 for the panes of a live grid, because its toolbar takes 28
    // of the 628 pixels.
    explicit Grid(_WND_TYPE kind = WND_TYPE_MONITOR, int panes = 64, QSize size = QSize(800, 628))
        : grid(new CVideoPane(nullptr, kind, panes)), record(new GridSignals(grid.get())) {
        grid->resize(size);
        grid->show();
        if (!QTest::qWaitForWindowExposed(grid.get()))
            qWarning("the grid was not exposed");
    }
    // Gives up ownership without deleting, so that the grid deletes the recorder along with its
    // other children.
    ~Grid() { record.release(); } // a child of the grid
    // With the operator below, g->X() calls the grid and g[n] gives pane n, while the recorded
    // signals are reached through g.record.
    CVideoPane* operator->() { return grid.get(); }
    CVideoWidget* operator[](int n) { return Pane(*grid, n); }
};

} // namespace

// Most tests build grids of their own, so panes, zoom and current pane do not carry over from one
// test to the next; what does carry over is the skin and the language file.
class VideoPaneGridTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        PaneTestEnv::Install();
        // QSignalSpy keeps signal arguments as variants, which requires the enum to be known to
        // Qt's type system under this name.
        qRegisterMetaType<Btn_type_EX>("Btn_type_EX");
    }

    // Page arrangements, as (column, row, span) of an s x s division per pane; the live grid's toolbar
    // (28 high) is on top, so the pane area is 800 x 600 from y = 28.
    void pageArrangements_data() {
        QTest::addColumn<int>("pageSize");
        QTest::addColumn<int>("cells");
        QTest::addColumn<QString>("panes");
        // The first entry, "0 0 2", is a pane two cells wide and high: with cells of 266 x 200 it
        // covers x 1 to 531 and y 29 to 427.
        QTest::newRow("6") << 6 << 3 << "0 0 2; 2 0 1; 2 1 1; 0 2 1; 1 2 1; 2 2 1";
        QTest::newRow("7") << 7 << 4 << "0 0 2; 2 0 2; 0 2 2; 2 2 1; 3 2 1; 2 3 1; 3 3 1";
        QTest::newRow("8") << 8 << 4 << "0 0 3; 3 0 1; 3 1 1; 3 2 1; 0 3 1; 1 3 1; 2 3 1; 3 3 1";
        QTest::newRow("10") << 10 << 4 << "0 0 2; 2 0 2; 0 2 1; 1 2 1; 2 2 1; 3 2 1; 0 3 1; 1 3 1; 2 3 1; 3 3 1";
        // The large pane is not the first here but number 5, in the middle of the ring of twelve
        // small ones.
        QTest::newRow("13") << 13 << 4
                            << "0 0 1; 1 0 1; 2 0 1; 3 0 1; 0 1 1; 1 1 2; 3 1 1; 0 2 1; 3 2 1; 0 3 1; 1 3 1; 2 3 "
                               "1; 3 3 1";
        // Fifteen panes of 2 x 2 cells fill the 8 x 8 division except for its last corner, which
        // four single cells share: 15 + 4 = 19.
        QTest::newRow("19") << 19 << 8
                            << "0 0 2; 2 0 2; 4 0 2; 6 0 2; 0 2 2; 2 2 2; 4 2 2; 6 2 2; 0 4 2; 2 4 2; 4 4 2; 6 4 "
                               "2; 0 6 2; 2 6 2; 4 6 2; 6 6 1; 7 6 1; 6 7 1; 7 7 1";
        // Two panes of 3 x 3 cells take the upper half and three rows of six single cells the
        // lower one: 2 + 18 = 20.
        QTest::newRow("20") << 20 << 6
                            << "0 0 3; 3 0 3; 0 3 1; 1 3 1; 2 3 1; 3 3 1; 4 3 1; 5 3 1; 0 4 1; 1 4 1; 2 4 1; 3 4 "
                               "1; 4 4 1; 5 4 1; 0 5 1; 1 5 1; 2 5 1; 3 5 1; 4 5 1; 5 5 1";
        // Squares fill rows; other sizes use the grid of their truncated square root, so the panes
        // beyond s x s lie below the area.
        for (int n : {1, 4, 9, 16, 25, 36, 49, 64, 2, 3, 5, 12}) {
            // Finds the largest s with s * s not above n: 5 gives 2 and 12 gives 3. On a page of
            // 5, pane 4 falls into column 0 of row 2, whose top is 28 + 2 * 300 + 1 = 629, below
            // the area's last row 627.
            int s = 1;
            while ((s + 1) * (s + 1) <= n)
                ++s;
            QStringList panes;
            for (int i = 0; i < n; ++i)
                panes << QStringLiteral("%1 %2 1").arg(i % s).arg(i / s);
            QTest::newRow(qPrintable(QString::number(n))) << n << s << panes.join(QStringLiteral("; "));
        }
    }
    void pageArrangements() {
        QFETCH(int, pageSize);
        QFETCH(int, cells);
        QFETCH(QString, panes);
        Grid g;
        const QRect area(0, 28, 800, 600);
        g->SetShowWndNo(pageSize);
        const QStringList places = panes.split(QStringLiteral("; "));
        // Guards the loop below, which takes one entry per pane.
        QCOMPARE(places.size(), pageSize);
        for (int i = 0; i < pageSize; ++i) {
            const QStringList p = places.at(i).split(QLatin1Char(' '));
            // A single pane fills the area to its edges, without the free pixel that Cells()
            // leaves around a pane.
            const QRect expected = pageSize == 1 ? area : Cells(area, cells, p[0].toInt(), p[1].toInt(), p[2].toInt());
            QCOMPARE(g[i]->geometry(), expected);
            if (expected.top() > area.bottom())
                QVERIFY2(cells * cells <= i, "only panes beyond s x s lie below the area");
        }
        // Looks at all 64 panes, so this also proves that those beyond the page are hidden.
        QCOMPARE(ShownPanes(*g.grid, 64), Range(0, pageSize - 1));
    }

    void fourPanesOnAnAreaOf800By600() {
        Grid g;
        g->SetShowWndNo(4);
        // These numbers do not go through Cells(), so a mistake in that helper cannot hide here.
        // Cells are 400 x 300: pane 0 ends at x 399 and y 28 + 299 = 327, and pane 3 starts one
        // pixel past the cell corner at 400, 328.
        QCOMPARE(g[0]->geometry(), QRect(QPoint(1, 29), QPoint(399, 327)));
        QCOMPARE(g[3]->geometry(), QRect(QPoint(401, 329), QPoint(799, 627)));
    }

    // The kinds are the numeric values of _WND_TYPE: 0 live, 1 alarm, 2 playback. On a grid 700
    // high, the live bar leaves 672 rows and the playback bar 575.
    void resizeByKind_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("barPlace");
        QTest::addColumn<QRect>("bar");  // the toolbar's geometry, null for none
        QTest::addColumn<QRect>("area"); // where a single pane goes
        QTest::newRow("live, bar on top") << 0 << 0 << QRect(0, 0, 900, 28) << QRect(0, 28, 900, 672);
        QTest::newRow("live, bar below") << 0 << 1 << QRect(0, 672, 900, 28) << QRect(0, 0, 900, 672);
        QTest::newRow("alarm: the whole grid") << 1 << 0 << QRect() << QRect(0, 0, 900, 700);
        QTest::newRow("playback: the bar at the bottom") << 2 << 0 << QRect(0, 575, 900, 125) << QRect(0, 0, 900, 575);
    }
    void resizeByKind() {
        QFETCH(int, kind);
        QFETCH(int, barPlace);
        QFETCH(QRect, bar);
        QFETCH(QRect, area);
        const QString oem = PaneTestEnv::ResourcesDir() + QStringLiteral("/OEMStyle.conf");
        QFile file(oem);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray original = file.readAll();
        file.close();
        QByteArray changed = original;
        changed.replace("BarPlace=0", "BarPlace=" + QByteArray::number(barPlace));
        QVERIFY(PaneTestEnv::WriteFile(oem, changed));
        // Makes the grid created below read the changed bar place instead of settings kept from an
        // earlier test.
        CSkinSettings::Discard();
        {
            // The grid lives in a block of its own, so it is gone before the original skin file is
            // written back.
            Grid g(static_cast<_WND_TYPE>(kind), 9, QSize(900, 700));
            g->SetShowWndNo(1);
            QWidget* toolbar = kind == 0   ? static_cast<QWidget*>(g->findChild<CMonitorToolBar*>())
                               : kind == 2 ? static_cast<QWidget*>(g->findChild<CPlaybackToolBar*>())
                                           : nullptr;
            // A kind without a toolbar compares as a null rectangle, which is what the alarm row
            // expects.
            QCOMPARE(toolbar ? toolbar->geometry() : QRect(), bar);
            QCOMPARE(g[0]->geometry(), area);
            // A taller grid: the playback toolbar stays at most 125 high.
            g->resize(900, 900);
            if (kind == 2)
                QCOMPARE(toolbar->geometry(), QRect(0, 775, 900, 125));
            // The last pixel row of the pane at a height of 900: 900 - 125 - 1 = 774 for playback,
            // 900 - 28 - 1 = 871 for a live bar below, and 899 where nothing lies under the pane.
            QCOMPARE(g[0]->geometry().bottom(), kind == 2 ? 774 : (kind == 0 && barPlace != 0 ? 871 : 899));
        }
        QVERIFY(PaneTestEnv::WriteFile(oem, original));
        CSkinSettings::Discard();
    }

    void aZoomedPaneKeepsFillingTheArea() {
        Grid g;
        g->SetShowWndNo(9);
        GridMouse mouse(g.grid.get());
        mouse.DoubleClick(Middle(*g.grid, 4));
        QCOMPARE(g[4]->geometry(), QRect(0, 28, 800, 600));
        // The zoom has to outlast the resize: of 728 rows the toolbar takes 28, which leaves 700
        // to the zoomed pane, and the other panes stay hidden.
        g->resize(1000, 728);
        QCOMPARE(g[4]->geometry(), QRect(0, 28, 1000, 700));
        QCOMPARE(ShownPanes(*g.grid, 64), QList<int>{4});

        // Playback grids give a zoomed pane the area from (1, 1).
        Grid playback(WND_TYPE_PLAYBACK, 9, QSize(800, 600));
        playback->SetShowWndNo(4);
        GridMouse(playback.grid.get()).DoubleClick(Middle(*playback.grid, 2));
        playback->resize(800, 625);
        // Of 625 rows the toolbar takes 125. The pane keeps the full 800 x 500 although it starts
        // at (1, 1).
        QCOMPARE(playback[2]->geometry(), QRect(1, 1, 800, 500));
    }

    void aNewGridShowsNothingUntilAPageSizeIsSet() {
        Grid g;
        QCOMPARE(ShownPanes(*g.grid, 64), QList<int>());
        // -1 stands for no current pane, the state until the first page size is set.
        QCOMPARE(g->GetCurrentWnd(), -1);
        g->SetShowWndNo(4);
        // The first page size makes pane 0 current and reports that. The page size itself is not
        // reported when it is set by a call; only the choice on the toolbar below gives a "pages"
        // signal.
        QCOMPARE(g.record->Take(), QStringList{"active 0"});
        QCOMPARE(ShownPanes(*g.grid, 64), Range(0, 3));
        QVERIFY(g[0]->IsActive());
        QVERIFY(Tool(*g.grid, "wnd4Btn")->isChecked());
        // The operator's choice on the toolbar reaches the client after the page has changed.
        Tool(*g.grid, "wnd9Btn")->defaultAction()->trigger();
        QCOMPARE(g.record->Take(), QStringList{"pages 9"});
        QCOMPARE(ShownPanes(*g.grid, 64), Range(0, 8));
    }

    void shrinkingThePageMovesTheCurrentPaneIntoIt() {
        Grid g;
        g->SetShowWndNo(16);
        // Pane 9 exists on a page of 16 but not on one of 4, so the smaller page must choose
        // another current pane. It takes pane 0 and reports it once.
        g->SetActiveWnd(9);
        g.record->Take();
        g->SetShowWndNo(4);
        QCOMPARE(g.record->Take(), QStringList{"active 0"});
        QCOMPARE(g->GetCurrentWnd(), 0);
        QVERIFY(!g[9]->IsActive());
        QVERIFY(g[0]->IsActive());
        QCOMPARE(ShownPanes(*g.grid, 64), Range(0, 3));
    }

    void pageSizesOutsideThePanesAreIgnored_data() {
        QTest::addColumn<int>("pageSize");
        // The grid has 64 panes, so 65 is the first size it cannot show.
        QTest::newRow("above the pane count") << 65;
        QTest::newRow("negative") << -3;
        QTest::newRow("-1") << -1;
    }
    void pageSizesOutsideThePanesAreIgnored() {
        QFETCH(int, pageSize);
        Grid g;
        g->SetShowWndNo(9);
        g->SetActiveWnd(5);
        g.record->Take();
        g->SetShowWndNo(pageSize);
        QCOMPARE(ShownPanes(*g.grid, 64), Range(0, 8));
        QCOMPARE(g->GetCurrentWnd(), 5);
        QCOMPARE(g.record->Take(), QStringList());
        // Pane 8 still stands in the last cell of the 3 x 3 division: a refused size leaves the
        // layout alone along with the current pane.
        QCOMPARE(g[8]->geometry(), Cells(QRect(0, 28, 800, 600), 3, 2, 2, 1));
    }

    void doubleClickZoomsAndRestores() {
        Grid g;
        g->SetShowWndNo(9);
        GridMouse mouse(g.grid.get());
        const QRect before = g[4]->geometry();
        mouse.DoubleClick(Middle(*g.grid, 4));
        QCOMPARE(g->GetCurrentWnd(), 4);
        QCOMPARE(ShownPanes(*g.grid, 64), QList<int>{4});
        QCOMPARE(g[4]->geometry(), QRect(0, 28, 800, 600));
        // Any point of the area will do to restore the page, since the zoomed pane covers all of
        // it.
        mouse.DoubleClick(QPoint(400, 300));
        QCOMPARE(ShownPanes(*g.grid, 64), Range(0, 8));
        QCOMPARE(g[4]->geometry(), before);
        // In this mode the grid uses up the double click for the zoom. The client hears of it only
        // from a pane in region zoom, as doubleClickInRegionZoomOnlyReportsIt() shows.
        QVERIFY(!g.record->log.contains(QStringLiteral("double 4")));

        // A page change ends the zoom.
        mouse.DoubleClick(Middle(*g.grid, 2));
        QCOMPARE(ShownPanes(*g.grid, 64), QList<int>{2});
        g->SetShowWndNo(16);
        QCOMPARE(ShownPanes(*g.grid, 64), Range(0, 15));
        // The pane zoomed before takes its ordinary place in the new 4 x 4 page: column 2 of the
        // top row.
        QCOMPARE(g[2]->geometry(), Cells(QRect(0, 28, 800, 600), 4, 2, 0, 1));
    }

    void doubleClickOnASinglePaneDoesNothing() {
        Grid g;
        g->SetShowWndNo(1);
        GridMouse(g.grid.get()).DoubleClick(QPoint(400, 300));
        QCOMPARE(ShownPanes(*g.grid, 64), QList<int>{0});
        // The "active 0" expected below comes from setting the page size; the double click adds
        // nothing to it.
        QCOMPARE(g[0]->geometry(), QRect(0, 28, 800, 600));
        // Still the single view: a drag finds no pane.
        QCOMPARE(g.record->Take(), QStringList{"active 0"});
    }

    void doubleClickInRegionZoomOnlyReportsIt() {
        Grid g;
        g->SetShowWndNo(9);
        // Mode 2 is region zoom, in which a double click must not change the page.
        g->SetFunctionParam(4, 2);
        g.record->Take();
        const QRect before = g[4]->geometry();
        const QPoint at = Middle(*g.grid, 4);
        GridMouse mouse(g.grid.get());
        // A real double click starts with an ordinary press and release. They are sent first, and
        // their signals are dropped by Take(), so that only the double click's own signal is
        // compared.
        mouse.Press(at);
        mouse.Release(at);
        g.record->Take();
        // The event goes straight to the pane's surface, so its position has to be converted from
        // grid to surface coordinates.
        QMouseEvent e(QEvent::MouseButtonDblClick, g[4]->Surface()->mapFrom(g.grid.get(), at), g->mapToGlobal(at),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(g[4]->Surface(), &e);
        QCOMPARE(g.record->Take(), QStringList{"double 4"});
        QCOMPARE(ShownPanes(*g.grid, 64), Range(0, 8));
        QCOMPARE(g[4]->geometry(), before);
    }

    // Dragging one live pane onto another asks the client to exchange what they show.
    void dragExchange_data() {
        QTest::addColumn<int>("pageSize");
        // Several steps are separated by "; " and carried out in order.
        QTest::addColumn<QString>("setup");    // "zoom n" or "mode n m", or empty
        QTest::addColumn<QString>("from");     // a pane number, or "x,y" in the grid
        QTest::addColumn<QString>("to");       // a pane number, or "x,y"
        QTest::addColumn<QString>("exchange"); // expected signal, or empty
        QTest::newRow("2 onto 5") << 9 << ""
                                  << "2"
                                  << "5"
                                  << "exchange 2 5";
        QTest::newRow("5 onto 2") << 9 << ""
                                  << "5"
                                  << "2"
                                  << "exchange 5 2";
        QTest::newRow("released over the source") << 9 << ""
                                                  << "2"
                                                  << "2"
                                                  << "";
        // Cells are 266 wide, so pane 0 ends at x 265 and pane 1 starts at 267; x 266 belongs to
        // neither, and the drop finds no target.
        QTest::newRow("released on the line between panes") << 9 << ""
                                                            << "2"
                                                            << "266,100"
                                                            << "";
        QTest::newRow("released over the toolbar") << 9 << ""
                                                   << "2"
                                                   << "300,10"
                                                   << "";
        QTest::newRow("single view") << 1 << ""
                                     << "0"
                                     << "700,500"
                                     << "";
        QTest::newRow("zoomed view") << 9 << "zoom 2"
                                     << "2"
                                     << "700,500"
                                     << "";
        QTest::newRow("mouse PTZ source") << 9 << "mode 2 1"
                                          << "2"
                                          << "5"
                                          << "";
        QTest::newRow("region zoom source") << 9 << "mode 2 2"
                                            << "2"
                                            << "5"
                                            << "";
        // Only mode 0 lets a pane be dragged: here -1 blocks the drag just as 1 and 2 do in the
        // rows above.
        QTest::newRow("mode -1 source") << 9 << "mode 2 -1"
                                        << "2"
                                        << "5"
                                        << "";
        // The mode is asked of the source only; a target in mouse PTZ still takes part in the
        // exchange.
        QTest::newRow("mode 1 target") << 9 << "mode 5 1"
                                       << "2"
                                       << "5"
                                       << "exchange 2 5";
        QTest::newRow("back to mode 0") << 9 << "mode 2 1; mode 2 0"
                                        << "2"
                                        << "5"
                                        << "exchange 2 5";
        // Pane 0 begins at y = 28 + 1 = 29, so this is the first row in which a press meets a pane
        // and not the bar or the free line.
        QTest::newRow("just below the toolbar: the first pane of the top row") << 9 << ""
                                                                               << "10,29"
                                                                               << "1"
                                                                               << "exchange 0 1";
    }
    void dragExchange() {
        QFETCH(int, pageSize);
        QFETCH(QString, setup);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, exchange);
        Grid g;
        g->SetShowWndNo(pageSize);
        GridMouse mouse(g.grid.get());
        // Rows with no setup give no steps, because empty parts are skipped.
        for (const QString& step : setup.split(QStringLiteral("; "), Qt::SkipEmptyParts)) {
            const QStringList w = step.split(QLatin1Char(' '));
            if (w[0] == QLatin1String("zoom"))
                mouse.DoubleClick(Middle(*g.grid, w[1].toInt()));
            else
                g->SetFunctionParam(w[1].toInt(), w[2].toInt());
        }
        const auto point = [&](const QString& text) {
            if (!text.contains(QLatin1Char(',')))
                return Middle(*g.grid, text.toInt());
            const QStringList xy = text.split(QLatin1Char(','));
            return QPoint(xy[0].toInt(), xy[1].toInt());
        };
        // Worked out after the setup: zooming changes a pane's geometry and with it the centre
        // that a pane number stands for.
        const QPoint start = point(from);
        const QPoint end = point(to);
        mouse.Press(start);
        mouse.Move((start + end) / 2);
        mouse.Move(end);
        // Drops what the press and the moves reported, so that the exchange must come from the
        // release.
        g.record->Take();
        mouse.Release(end);
        // Mouse PTZ and region zoom report their own signals on the release; only exchanges count here.
        const QStringList exchanges = g.record->Take().filter(QRegularExpression(QStringLiteral("^exchange")));
        QCOMPARE(exchanges, exchange.isEmpty() ? QStringList() : QStringList{exchange});
    }

    void dragCursors() {
        Grid g;
        g->SetShowWndNo(9);
        GridMouse mouse(g.grid.get());
        mouse.Press(Middle(*g.grid, 2));
        mouse.Move(Middle(*g.grid, 3));
        QCOMPARE(g[2]->VideoArea()->CurrentDirection(), 11); // the drag picture on the source
        // The move went to pane 3 but the release comes over pane 5: the pane under the release is
        // the target.
        mouse.Release(Middle(*g.grid, 5));
        QCOMPARE(g[5]->VideoArea()->CurrentDirection(), 12); // the pointing hand on the target
        QCOMPARE(g[5]->Surface()->cursor().shape(), Qt::PointingHandCursor);
        mouse.Press(Middle(*g.grid, 7));
        // A press and release on the same pane, with no move between, leaves the hand cursor as
        // well.
        mouse.Release(Middle(*g.grid, 7));
        QCOMPARE(g[7]->VideoArea()->CurrentDirection(), 12);
        // Alarm and playback panes cannot be dragged.
        Grid alarm(WND_TYPE_ALARM, 9);
        alarm->SetShowWndNo(9);
        GridMouse alarmMouse(alarm.grid.get());
        alarmMouse.Press(Middle(*alarm.grid, 0));
        alarmMouse.Release(Middle(*alarm.grid, 4));
        QVERIFY(!alarm.record->log.join(QLatin1Char(' ')).contains(QStringLiteral("exchange")));
    }

    // Toolbar buttons act for the current pane, and only for one of the page.
    void toolbarButtonsNeedACurrentPaneOfThePage_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("current");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("live, pane 2") << 0 << 2 << QStringList{"button 2 0"};
        QTest::newRow("live, no pane") << 0 << -1 << QStringList();
        // Pane 7 exists in the grid of 64 but is not on the page of 4, whereas 70 in the next row
        // is no pane at all. Neither may cause a signal.
        QTest::newRow("live, beyond the page") << 0 << 7 << QStringList();
        QTest::newRow("live, beyond the panes") << 0 << 70 << QStringList();
        QTest::newRow("playback, pane 3") << 2 << 3 << QStringList{"button 3 0"};
        QTest::newRow("playback, no pane") << 2 << -1 << QStringList();
        QTest::newRow("playback, beyond the page") << 2 << 4 << QStringList();
    }
    void toolbarButtonsNeedACurrentPaneOfThePage() {
        QFETCH(int, kind);
        QFETCH(int, current);
        QFETCH(QStringList, expected);
        Grid g(static_cast<_WND_TYPE>(kind), kind == 0 ? 64 : 9);
        g->SetShowWndNo(4);
        // Takes any number, even one without a pane, which is how the rows with -1, 7 and 70 get
        // their state.
        g->SetActiveWnd(current);
        g.record->Take();
        // The stop buttons of the two toolbars have different object names. A click is expected as
        // "button", the pane number and the button's number, 0 for stop.
        Tool(*g.grid, kind == 0 ? "stopBtn" : "m_stopBtn")->click();
        QCOMPARE(g.record->Take(), expected);
    }

    // What the panes and toolbars do reaches the client as the grid's signals with the pane number.
    void signalsReachingTheClient() {
        Grid live;
        live->SetShowWndNo(4);
        QMyLabel* surface = live[2]->Surface();
        GridMouse mouse(live.grid.get());
        live.record->Take();
        mouse.Press(Middle(*live.grid, 2), Qt::RightButton);
        mouse.Release(Middle(*live.grid, 2));
        // A press with the right button makes the pane current first and then reports the click;
        // the order of the two is part of the check.
        QCOMPARE(live.record->Take(), QStringList({"active 2", "right 2"}));

        live->SetFunctionParam(1, 1);
        mouse.Press(Middle(*live.grid, 1));
        mouse.Release(Middle(*live.grid, 1));
        // One click in mouse PTZ gives two reports that differ in their last number, after the
        // pane has become current.
        QCOMPARE(live.record->Take(), QStringList({"active 1", "ptz 1 0 0", "ptz 1 0 1"}));

        live->SetFunctionParam(1, 2);
        const QPoint corner = live[1]->geometry().topLeft();
        // The region is reported in the surface's own coordinates. Starting from the surface's
        // origin in the grid makes the expected corners equal to the offsets used below, 10,20 and
        // 60,70.
        const QPoint origin = live[1]->Surface()->mapTo(live.grid.get(), QPoint(0, 0));
        mouse.Press(origin + QPoint(10, 20));
        mouse.Move(origin + QPoint(60, 70));
        mouse.Release(origin + QPoint(60, 70));
        // No "active" signal this time, since pane 1 is current already from the click before.
        QCOMPARE(live.record->Take(), QStringList({"region 1 10,20 60,70", "rect 1 0,0 0,0"}));
        QVERIFY(corner.x() >= 0);

        QEvent fileEnd(static_cast<QEvent::Type>(QMyLabel::kFileEndEvent));
        // Must come before the event that causes the message; Qt Test fails the test if the
        // announced message does not appear.
        QTest::ignoreMessage(QtDebugMsg, "file end");
        QCoreApplication::sendEvent(surface, &fileEnd);
        // The end of a file arrives as the stop button's signal, with the number of the pane it
        // happened in, although pane 1 is the current one.
        QCOMPARE(live.record->Take(), QStringList{"button 2 0"});

        live->SetActiveWnd(3);
        live.record->Take();
        Tool(*live.grid, "captureBtn")->click();
        Tool(*live.grid, "audioBtn")->click();
        live.grid->findChild<QSlider*>(QStringLiteral("voiceSlider"))->setValue(7);
        QCOMPARE(live.record->Take(), QStringList({"button 3 3", "button 3 4", "voice 3 7"}));

        Grid alarm(WND_TYPE_ALARM, 9);
        alarm->SetShowWndNo(9);
        alarm.record->Take();
        static_cast<CAlarmWidget*>(alarm[5])->StopButton()->click();
        // A button inside an alarm pane makes that pane current before its own signal goes out, so
        // the client already knows the pane.
        QCOMPARE(alarm.record->Take(), QStringList({"active 5", "button 5 0"}));

        Grid playback(WND_TYPE_PLAYBACK, 9);
        playback->SetShowWndNo(4);
        playback.record->Take();
        static_cast<CPlaybackWidget*>(playback[2])->ConfigButton()->click();
        auto* bar = playback->findChild<CPlaybackToolBar*>();
        auto* progress = bar->findChild<CLinSliderWidget*>();
        // Setting the value, pressing and releasing give a single "progress" signal in the list
        // below, with the value set here.
        progress->setValue(250);
        progress->Slider()->setSliderDown(true);
        progress->Slider()->setSliderDown(false);
        bar->SetVoiceValue(4);
        // Emits the toolbar's signals directly instead of moving a thumb; only their way through
        // the grid is checked here.
        emit bar->sig_TimerSliderMoved();
        emit bar->sig_TimerSliderDbClicked();
        QCOMPARE(playback.record->Take(),
                 QStringList({"active 2", "button 2 9", "progress 2 250", "voice 2 4", "timer 2", "timerdouble 2"}));
        // These carry the current pane whatever it is.
        playback->SetActiveWnd(70);
        playback.record->Take();
        emit bar->sig_TimerSliderMoved();
        bar->SetVoiceValue(9);
        // Unlike the buttons, which stay silent for a pane outside the page, the time bar and the
        // volume pass on 70 unchanged.
        QCOMPARE(playback.record->Take(), QStringList({"timer 70", "voice 70 9"}));
    }

    void currentPane() {
        Grid g;
        g->SetShowWndNo(4);
        g.record->Take();
        g->SetActiveWnd(0);
        QCOMPARE(g.record->Take(), QStringList()); // already current
        g->SetActiveWnd(3);
        QVERIFY(g[3]->IsActive());
        QVERIFY(!g[0]->IsActive());
        // A number without a pane is accepted and reported like any other. Pane 3 stops being
        // active, no pane takes its place, and the speed text becomes empty.
        g->SetActiveWnd(99);
        QCOMPARE(g.record->Take(), QStringList({"active 3", "active 99"}));
        QVERIFY(!g[3]->IsActive());
        QCOMPARE(g->GetCurrentWnd(), 99);
        QCOMPARE(g->GetSpeedInfo(), QString());
    }

    void operationsForOnePane() {
        Grid g(WND_TYPE_PLAYBACK, 9);
        g->SetShowWndNo(4);
        g->SetTitle(1, QStringLiteral("Gate"));
        g->SetMessage(1, QStringLiteral("No video"));
        g->SetSpeedInfo(1, 4096);
        QCOMPARE(g[1]->Title(), QStringLiteral("Gate"));
        QCOMPARE(g[1]->Surface()->Message(), QStringLiteral("No video"));
        QCOMPARE(g[1]->GetSpeedText(), QStringLiteral("4X"));
        // The grid's speed text is that of the current pane, so pane 1's "4X" appears only after
        // pane 1 has become current.
        QCOMPARE(g->GetSpeedInfo(), QStringLiteral("1X")); // pane 0 is current
        g->SetActiveWnd(1);
        QCOMPARE(g->GetSpeedInfo(), QStringLiteral("4X"));
        // Numbers outside the panes address nothing.
        for (int n : {-1, 9, 100}) {
            g->SetTitle(n, QStringLiteral("x"));
            g->SetMessage(n, QStringLiteral("x"));
            g->SetSpeedInfo(n, 2048);
            g->SetFunctionParam(n, 1);
            g->ResetWnd(n);
            QVERIFY(g->GetHWND(n) == nullptr);
        }
        // Reset of a pane that is not current leaves the toolbar alone.
        auto* play = g->findChild<CVideoPicButton*>(QStringLiteral("m_playBtn"));
        g->ResetWnd(2);
        QVERIFY(play->isEnabled());
        // Switches mouse PTZ on, so that the last check can see the reset switch it off.
        g->SetFunctionParam(1, 1);
        g->ResetWnd(1);
        // Pane 1 has been current since the SetActiveWnd() call above, so this reset reaches the
        // toolbar and disables the play button, which the reset of pane 2 did not.
        QVERIFY(!play->isEnabled());
        QCOMPARE(g[1]->Title(), QString());
        QCOMPARE(g[1]->Surface()->Message(), QString());
        QVERIFY(!g[1]->VideoArea()->IsPtzOn());
    }

    void surfacesOfEveryPane_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("panes");
        QTest::newRow("live") << 0 << 64;
        QTest::newRow("alarm") << 1 << 9;
        QTest::newRow("playback") << 2 << 9;
    }
    void surfacesOfEveryPane() {
        QFETCH(int, kind);
        QFETCH(int, panes);
        // Never shown and given no page size: the surfaces must exist as soon as the grid is
        // constructed.
        CVideoPane grid(nullptr, static_cast<_WND_TYPE>(kind), panes);
        QSet<void*> seen;
        for (int i = 0; i < panes; ++i) {
            void* surface = grid.GetHWND(i);
            QVERIFY(surface);
            // The handle is an untyped pointer, so the cast back through QObject checks what it
            // really points to.
            QVERIFY(qobject_cast<QMyLabel*>(static_cast<QObject*>(surface)));
            QCOMPARE(Pane(grid, i)->PaneNo(), i);
            seen.insert(surface);
        }
        // A set drops duplicates, so an equal count proves that no two panes share a surface.
        QCOMPARE(seen.size(), panes);
        QVERIFY(grid.GetHWND(-1) == nullptr);
        QVERIFY(grid.GetHWND(panes) == nullptr);
    }

    void buttonStatesReachTheToolbarForTheCurrentPane() {
        Grid g;
        g->SetShowWndNo(4);
        QToolButton* audio = Tool(*g.grid, "audioBtn");
        QSignalSpy check(g[1], &CVideoWidget::sig_setBtnCheck);
        g->SetWndBtnState(1, BTN_AUDIO, 1);
        QVERIFY(!audio->isChecked());
        // The pane hears of its state even when it is not current; only the toolbar button waits
        // for the current pane.
        QCOMPARE(check.count(), 1);
        QCOMPARE(check.at(0).at(1).toBool(), true);
        g->SetWndBtnState(0, BTN_AUDIO, 1);
        QVERIFY(audio->isChecked());
        g->SetWndBtnState(1, BTN_CAPTURE, 1);
        QCOMPARE(check.count(), 1); // only record, audio and play reach a pane

        Grid playback(WND_TYPE_PLAYBACK, 9);
        playback->SetShowWndNo(4);
        auto* play = playback->findChild<CVideoPicButton*>(QStringLiteral("m_playBtn"));
        playback->SetWndBtnState(2, BTN_PLAY, 1);
        QVERIFY(!play->isChecked());
        playback->SetWndBtnState(0, BTN_PLAY, 1);
        QVERIFY(play->isChecked());
        // The alarm grid has no toolbar.
        Grid alarm(WND_TYPE_ALARM, 9);
        alarm->SetShowWndNo(4);
        // These four calls have no result to compare; the test passes if they return on a grid
        // without a toolbar.
        alarm->SetWndBtnState(0, BTN_AUDIO, 1);
        alarm->SetToolBtnEnable(false, false);
        alarm->SetProgressValue(0, 10);
        alarm->SetVoiceValue(0, 3);
    }

    void volumeAndProgressOnlyForTheCurrentPane() {
        Grid live;
        live->SetShowWndNo(4);
        auto* slider = live->findChild<QSlider*>(QStringLiteral("voiceSlider"));
        // The starting volume is taken from the slider and not assumed, so the check for pane 1
        // does not depend on a default.
        const int before = slider->value();
        live.record->Take();
        live->SetVoiceValue(1, 7);
        QCOMPARE(slider->value(), before);
        QCOMPARE(live.record->Take(), QStringList());
        live->SetVoiceValue(0, 7);
        QCOMPARE(slider->value(), 7);

        Grid playback(WND_TYPE_PLAYBACK, 9);
        playback->SetShowWndNo(4);
        auto* progress = playback->findChild<CLinSliderWidget*>();
        auto* volume = playback->findChild<QSlider*>(QStringLiteral("m_audioSlider"));
        playback->SetProgressValue(1, 500);
        playback->SetVoiceValue(1, 8);
        QCOMPARE(progress->value(), 0);
        QVERIFY(volume->value() != 8);
        playback->SetProgressValue(0, 500);
        playback->SetVoiceValue(0, 8);
        QCOMPARE(progress->value(), 500);
        QCOMPARE(volume->value(), 8);
    }

    void timeBarOperationsPassToThePlaybackToolbar() {
        Grid playback(WND_TYPE_PLAYBACK, 9);
        // One colour for each second of the day: 24 * 3600 = 86400 entries.
        std::vector<unsigned int> day(86400, qRgb(10, 200, 10));
        playback->SetTimerPeriod(day.data());
        const short h = 8, m = 15, s = 40;
        playback->SetTimerSliderPose(h, m, s);
        short t[6] = {};
        playback->GetSelectedTime(t[0], t[1], t[2], t[3], t[4], t[5]);
        // The pose sets the start only; the selection's end stays at the last second of the day,
        // 23:59:59.
        QCOMPARE((QList<short>{t[0], t[1], t[2], t[3], t[4], t[5]}), (QList<short>{8, 15, 40, 23, 59, 59}));
        auto* bar = playback->findChild<CPlaybackToolBar*>();
        playback->ChangePlaybackViewType(PLAYBACK_VIEW_FILE);
        QCOMPARE(bar->ViewType(), 0);
        // A live grid has no time bar: nothing happens.
        Grid live;
        live->SetTimerPeriod(day.data());
        live->SetTimerSliderPose(h, m, s);
        live->ChangePlaybackViewType(PLAYBACK_VIEW_FILE);
        // -1 marks the values as untouched; a grid without a time bar must not write to them.
        short u[6] = {-1, -1, -1, -1, -1, -1};
        live->GetSelectedTime(u[0], u[1], u[2], u[3], u[4], u[5]);
        QCOMPARE(u[0], short(-1));
    }

    // The monitor-scheme runner sets pane modes from its own thread while the GUI thread may be waiting
    // for it: the call must return at once, take effect on the GUI thread, and keep the call order.
    void functionParamFromAnotherThread() {
        Grid g;
        g->SetShowWndNo(9);
        QSemaphore done;
        std::thread runner([&] {
            g->SetFunctionParam(3, 1);
            g->SetFunctionParam(3, 2);
            g->SetFunctionParam(5, 1);
            // No such pane exists: the call must do no harm later, when the queued calls are
            // applied.
            g->SetFunctionParam(99, 1);
            done.release();
        });
        // The GUI thread is busy (it waits for the runner) and handles no events meanwhile.
        QVERIFY(done.tryAcquire(1, 10000));
        runner.join();
        // The runner has finished, yet no events have been handled, so none of its calls may show
        // an effect so far.
        QVERIFY(!g[3]->VideoArea()->IsRegionZoomOn());
        QVERIFY(!g[5]->VideoArea()->IsPtzOn());
        // A call on the GUI thread applies at once, after those queued before it.
        g->SetFunctionParam(5, 0);
        // This one call applies the queue first: pane 3 goes to mode 1 and then 2, pane 5 to mode
        // 1, and only then does its own mode 0 reach pane 5. In any other order, pane 5 would end
        // with PTZ on.
        QVERIFY(g[3]->VideoArea()->IsRegionZoomOn());
        QVERIFY(!g[5]->VideoArea()->IsPtzOn());
        // Handles what is still in the event queue, to show that a late event does not apply the
        // runner's calls a second time and put pane 5 back into mode 1.
        QCoreApplication::processEvents();
        QVERIFY(g[3]->VideoArea()->IsRegionZoomOn());
        QVERIFY(!g[5]->VideoArea()->IsPtzOn());
        // Pane 5 may be dragged again, pane 3 not.
        GridMouse mouse(g.grid.get());
        g.record->Take();
        for (int source : {3, 5}) {
            mouse.Press(Middle(*g.grid, source));
            mouse.Release(Middle(*g.grid, 0));
        }
        QVERIFY(!g.record->log.contains(QStringLiteral("exchange 3 0")));
        QVERIFY(g.record->log.contains(QStringLiteral("exchange 5 0")));

        // Queued calls alone are applied when the GUI thread next handles events.
        std::thread([&] { g->SetFunctionParam(6, 1); }).join();
        // join() waits for the thread but handles no events, so the call is still pending;
        // QTRY_VERIFY then runs the event loop until it takes effect.
        QVERIFY(!g[6]->VideoArea()->IsPtzOn());
        QTRY_VERIFY(g[6]->VideoArea()->IsPtzOn());
    }

    void destroyingAGridRereadsTheSkin() {
        const QString oem = PaneTestEnv::ResourcesDir() + QStringLiteral("/OEMStyle.conf");
        QFile file(oem);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray original = file.readAll();
        file.close();
        auto grid = std::make_unique<CVideoPane>(nullptr, WND_TYPE_ALARM, 1);
        QCOMPARE(CSkinSettings::Instance()->BarHeight(), 28);
        QByteArray changed = original;
        // replace() edits the copy in place and returns it, so the original bytes stay available
        // for the restore.
        QVERIFY(PaneTestEnv::WriteFile(oem, changed.replace("BarHeight=28", "BarHeight=40")));
        // Still 28, because settings already read do not follow the file. Destroying the grid
        // below discards them, and the next use finds 40.
        QCOMPARE(CSkinSettings::Instance()->BarHeight(), 28);
        grid.reset();
        QCOMPARE(CSkinSettings::Instance()->BarHeight(), 40);
        // Both steps are needed: the file goes back for later reads, and the settings with 40,
        // read just above, are dropped.
        QVERIFY(PaneTestEnv::WriteFile(oem, original));
        CSkinSettings::Discard();
    }

    void theFirstLanguageFileIsKept() {
        const QString first = PaneTestEnv::FixtureFile(QStringLiteral("Language/Pane.ini"));
        // Has to be the first language file set in this process, as only the first is kept; no
        // other test of this class sets one.
        CVideoPane::SetLanguageFile(first);
        CVideoPane::SetLanguageFile(PaneTestEnv::FixtureFile(QStringLiteral("Language/Other.ini")));
        QCOMPARE(CPaneLanguage::LanguageFile(), first);
        QCOMPARE(CPaneLanguage::Text(QStringLiteral("VideoPane.Stop")), QStringLiteral("Halt"));
    }
};

// The grids are widgets, so this main has to create a full QApplication.
QTEST_MAIN(VideoPaneGridTest)
#include "VideoPaneGridTest.moc"
