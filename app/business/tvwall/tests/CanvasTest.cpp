// The TV-wall canvas: drawing windows with the mouse, the overlap rule, moving and resizing on the
// grid, removing windows, and the paint of the grid and the rubber band.
#include "TvWallTestSupport.h"

#include "CGridPanel.h"
#include "CGridPanelItem.h"
#include "CMyLabel.h"
#include "SizeHandleRect.h"

#include <QPointer>
#include <QToolButton>
#include <QtTest>

namespace {

// A canvas of 400 x 300 without an owner, shown.
struct ShownCanvas {
    QWidget container;
    CGridPanel* panel;
    ShownCanvas() : panel(new CGridPanel(nullptr, &container)) {
        container.resize(500, 400);
        panel->setGeometry(0, 0, 400, 300);
        container.show();
        QApplication::setActiveWindow(&container);
    }
    CGridPanelItem* Add(const QRect& rect) {
        panel->setRubberBand(rect);
        CGridPanelItem* item = panel->addItem(false);
        panel->setRubberBand(QRect());
        return item;
    }
    QList<QRect> Rects() const {
        QList<QRect> rects;
        for (auto it = panel->itemRegions().cbegin(); it != panel->itemRegions().cend(); ++it) {
            rects << it.key()->geometry();
            if (it.value() != QRegion(it.key()->geometry()))
                rects << QRect(); // a region that disagrees with its window shows up as a null rectangle
        }
        return rects;
    }
};

// How many pixels of column x from y = top up to bottom (exclusive) have the colour.
int ColumnPixels(QWidget* widget, int x, int top, int bottom, const QColor& colour) {
    const QImage image = widget->grab().toImage();
    int n = 0;
    for (int y = top; y < bottom; ++y)
        n += image.pixelColor(x, y) == colour;
    return n;
}

} // namespace

class CanvasTest : public TvWallTest {
    Q_OBJECT
private slots:
    void drawing_data() {
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<QList<QRect>>("windows");
        QTest::newRow("press and release in one cell") << QPoint(25, 25) << QPoint(38, 38) << QList<QRect>();
        QTest::newRow("three steps right and down")
            << QPoint(25, 25) << QPoint(85, 85) << QList<QRect>{QRect(20, 20, 61, 61)};
        QTest::newRow("from a cell's corner")
            << QPoint(40, 40) << QPoint(119, 139) << QList<QRect>{QRect(40, 40, 61, 81)};
        QTest::newRow("two steps right") << QPoint(25, 25) << QPoint(65, 85) << QList<QRect>();
        QTest::newRow("two steps down") << QPoint(25, 25) << QPoint(85, 65) << QList<QRect>();
        QTest::newRow("up and left") << QPoint(105, 105) << QPoint(25, 25) << QList<QRect>();
        QTest::newRow("left") << QPoint(105, 25) << QPoint(25, 105) << QList<QRect>();
    }
    void drawing() {
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        ShownCanvas canvas;
        MouseEvents::Drag(canvas.panel, from, to);
        QTEST(canvas.Rects(), "windows");
        QVERIFY(canvas.panel->rubberBand().isNull());
    }

    void rubberBandPainted() {
        ShownCanvas canvas;
        const QPoint start = canvas.panel->mapToGlobal(QPoint(25, 25));
        MouseAt(canvas.panel, QEvent::MouseButtonPress, start);
        MouseAt(canvas.panel, QEvent::MouseMove, start + QPoint(60, 60));
        QCOMPARE(canvas.panel->rubberBand(), QRect(20, 20, 61, 61));
        // Dotted lines: the band's left edge is black dots, a grid line white dots.
        QCOMPARE(ColumnPixels(canvas.panel, 20, 21, 80, Qt::black) > 10, true);
        QCOMPARE(ColumnPixels(canvas.panel, 140, 0, 300, Qt::white) > 50, true);
        QCOMPARE(ColumnPixels(canvas.panel, 150, 21, 40, QColor(174, 177, 185)), 19); // between two lines
        MouseAt(canvas.panel, QEvent::MouseButtonRelease, start + QPoint(60, 60));
        QCOMPARE(ColumnPixels(canvas.panel, 20, 0, 300, Qt::black), 0); // the band is gone
    }

    void tourModeDrawsNothing() {
        ShownCanvas canvas;
        canvas.panel->setEditable(false);
        MouseEvents::Drag(canvas.panel, QPoint(25, 25), QPoint(125, 125));
        QVERIFY(canvas.Rects().isEmpty());
    }

    void overlap_data() {
        QTest::addColumn<QRect>("candidate");
        QTest::addColumn<bool>("allowed");
        // The first window spans 20..80 both ways.
        QTest::newRow("shared right border line") << QRect(80, 20, 61, 61) << true;
        QTest::newRow("shared bottom border line") << QRect(20, 80, 61, 61) << true;
        QTest::newRow("shared corner") << QRect(80, 80, 61, 61) << true;
        QTest::newRow("a cell earlier") << QRect(60, 20, 61, 61) << false;
        QTest::newRow("two pixels deep") << QRect(79, 20, 61, 61) << false;
        QTest::newRow("inside") << QRect(40, 40, 20, 20) << false;
        QTest::newRow("apart") << QRect(200, 200, 61, 61) << true;
    }
    void overlap() {
        QFETCH(QRect, candidate);
        QFETCH(bool, allowed);
        ShownCanvas canvas;
        QVERIFY(canvas.Add(QRect(20, 20, 61, 61)));
        // Drawing there.
        CGridPanelItem* drawn = canvas.Add(candidate);
        QCOMPARE(drawn != nullptr, allowed);
        if (drawn)
            canvas.panel->removeItem(drawn);
        // Moving another window there: left and top snap to the grid.
        const QRect home(300, 200, 61, 61);
        CGridPanelItem* other = canvas.Add(home);
        QVERIFY(other);
        QRect target = candidate;
        canvas.panel->itemChangeGeometry(other, target);
        const QRect moved(candidate.left() / 20 * 20, candidate.top() / 20 * 20, candidate.width(), candidate.height());
        QCOMPARE(other->geometry(), allowed ? moved : home);
        target = home;
        canvas.panel->itemChangeGeometry(other, target);
        QCOMPARE(other->geometry(), home);
        // Resizing it there: the size snaps as well; a refusal restores the recorded rectangle.
        canvas.panel->itemChangeGeometry(other, QRect(), candidate);
        const QRect resized(moved.topLeft(), QSize(candidate.width() / 20 * 20, candidate.height() / 20 * 20));
        QCOMPARE(other->geometry(), allowed ? resized : home);
        QCOMPARE(canvas.Rects().size(), 2);
        QVERIFY(!canvas.Rects().contains(QRect()));
    }

    void moving() {
        ShownCanvas canvas;
        CGridPanelItem* a = canvas.Add(QRect(0, 100, 61, 61));
        CGridPanelItem* b = canvas.Add(QRect(100, 100, 61, 61));
        // With the mouse: 35 pixels right of its place.
        const QPoint grip = a->mapToGlobal(QPoint(30, 40));
        MouseAt(a, QEvent::MouseButtonPress, grip);
        QCOMPARE(a->handle(SizeHandleRect::Right)->state(), 2); // handles active while pressed
        MouseAt(a, QEvent::MouseMove, grip + QPoint(35, 0));
        QCOMPARE(a->geometry(), QRect(20, 100, 61, 61));
        // Onto the neighbour: refused, the last accepted place stays.
        MouseAt(a, QEvent::MouseMove, grip + QPoint(65, 0));
        QCOMPARE(a->geometry(), QRect(20, 100, 61, 61));
        MouseAt(a, QEvent::MouseButtonRelease, grip + QPoint(65, 0));
        MouseAt(a, QEvent::MouseMove, grip + QPoint(0, 60));
        QCOMPARE(a->geometry(), QRect(20, 100, 61, 61)); // released: no longer dragged
        // Positions are not bounded by the canvas: -35 snaps to -20.
        QRect left(-35, -7, 61, 61);
        canvas.panel->itemChangeGeometry(a, left);
        QCOMPARE(a->geometry(), QRect(-20, 0, 61, 61));
        QCOMPARE(canvas.panel->itemRegions().value(a), QRegion(-20, 0, 61, 61));
        QCOMPARE(b->geometry(), QRect(100, 100, 61, 61));
        // In the tour mode a window does not move.
        canvas.panel->setEditable(false);
        const QPoint fixed = a->mapToGlobal(QPoint(30, 40));
        MouseAt(a, QEvent::MouseButtonPress, fixed);
        MouseAt(a, QEvent::MouseMove, fixed + QPoint(80, 80));
        MouseAt(a, QEvent::MouseButtonRelease, fixed + QPoint(80, 80));
        QCOMPARE(a->geometry(), QRect(-20, 0, 61, 61));
        QCOMPARE(a->handle(SizeHandleRect::Right)->state(), 0);
    }

    void resizing() {
        ShownCanvas canvas;
        CGridPanelItem* a = canvas.Add(QRect(0, 0, 61, 61));
        canvas.panel->itemChangeGeometry(a, QRect(), QRect(0, 0, 75, 61));
        QCOMPARE(a->geometry(), QRect(0, 0, 60, 60));
        QCOMPARE(canvas.panel->itemRegions().value(a), QRegion(0, 0, 60, 60));
        // With the bottom-right handle: the size follows live and snaps on release.
        CGridPanelItem* b = canvas.Add(QRect(200, 0, 101, 101));
        SizeHandleRect* corner = b->handle(SizeHandleRect::RightBottom);
        const QPoint start = corner->mapToGlobal(QPoint(5, 5));
        MouseAt(corner, QEvent::MouseButtonPress, start);
        MouseAt(corner, QEvent::MouseMove, start + QPoint(14, 33));
        QCOMPARE(b->size(), QSize(115, 134));
        MouseAt(corner, QEvent::MouseButtonRelease, start + QPoint(14, 33));
        QCOMPARE(b->geometry(), QRect(200, 0, 100, 120));
        // Into the neighbour: the recorded rectangle comes back.
        SizeHandleRect* left = a->handle(SizeHandleRect::Right);
        const QPoint from = left->mapToGlobal(QPoint(5, 5));
        MouseAt(left, QEvent::MouseButtonPress, from);
        MouseAt(left, QEvent::MouseMove, from + QPoint(170, 0));
        QCOMPARE(a->width(), 230);
        MouseAt(left, QEvent::MouseButtonRelease, from + QPoint(170, 0));
        QCOMPARE(a->geometry(), QRect(0, 0, 60, 60));
        QCOMPARE(canvas.panel->itemRegions().value(a), QRegion(0, 0, 60, 60));
    }

    void removing() {
        ShownCanvas canvas;
        QPointer<CGridPanelItem> a = canvas.Add(QRect(0, 0, 101, 101));
        QPointer<CGridPanelItem> b = canvas.Add(QRect(200, 0, 101, 101));
        // The close button in the layout mode.
        QTest::mouseClick(a->closeButton(), Qt::LeftButton);
        QTRY_VERIFY(!a);
        QCOMPARE(canvas.Rects(), QList<QRect>{QRect(200, 0, 101, 101)});
        // In the tour mode the close button does nothing, the Delete key removes.
        canvas.panel->setEditable(false);
        QTest::mouseClick(b->closeButton(), Qt::LeftButton);
        QTest::qWait(10);
        QVERIFY(b);
        QTest::mouseClick(b->screenCell(0), Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), b->screenCell(0));
        QTest::keyClick(b->screenCell(0), Qt::Key_A);
        QTest::qWait(10);
        QVERIFY(b);
        QTest::keyClick(b->screenCell(0), Qt::Key_Delete);
        QTRY_VERIFY(!b);
        QVERIFY(canvas.panel->itemRegions().isEmpty());
        // The Delete key in the layout mode, on the window itself.
        canvas.panel->setEditable(true);
        QPointer<CGridPanelItem> c = canvas.Add(QRect(0, 0, 101, 101));
        QTest::keyClick(c, Qt::Key_Delete);
        QTRY_VERIFY(!c);
        QVERIFY(canvas.panel->itemRegions().isEmpty());
    }

    void pressOnAWindowDrawsNothing() {
        ShownCanvas canvas;
        CGridPanelItem* a = canvas.Add(QRect(0, 0, 101, 101));
        const QPoint inside = a->mapToGlobal(QPoint(50, 60));
        MouseAt(a->screenCell(0), QEvent::MouseButtonPress, inside, Qt::RightButton);
        QVERIFY(canvas.panel->rubberBand().isNull());
        MouseAt(a->screenCell(0), QEvent::MouseButtonRelease, inside, Qt::RightButton);
        QCOMPARE(canvas.Rects(), QList<QRect>{QRect(0, 0, 101, 101)});
    }
};

QTEST_MAIN(CanvasTest)
#include "CanvasTest.moc"
