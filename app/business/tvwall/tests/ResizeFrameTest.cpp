// The resize frame and its size handles: what each handle resizes, the size bounds, when the end
// of a drag is announced, handle states and where the handles sit.
#include "TvWallTestSupport.h"

#include "FormResizer.h"
#include "SizeHandleRect.h"

#include <QFrame>
#include <QLayout>
#include <QSignalSpy>
#include <QtTest>

namespace {

// A resizer of 200 x 150 inside a shown top-level container.
struct ShownResizer {
    // Declared before resizer because members are built in declaration order and resizer's
    // initializer takes this widget's address.
    QWidget container;
    FormResizer* resizer;
    // Kept after the hand-over to setFormWindow so that sizeBounds can still give the form a
    // minimum size.
    QWidget* form;
    ShownResizer() : resizer(new FormResizer(&container)), form(new QWidget) {
        container.resize(800, 600);
        resizer->setFormWindow(form);
        resizer->setGeometry(50, 50, 200, 150);
        container.show();
    }
};

// Drags a handle from its centre by travel (global pixels), releasing at the end.
void DragHandle(SizeHandleRect* handle, QPoint travel, QPoint back = QPoint()) {
    // Handles are 10 x 10, so (5, 5) is the centre. The start is taken once, in global pixels: the
    // handle moves along with the frame during the drag, so mapping it again would shift the later
    // positions.
    const QPoint start = handle->mapToGlobal(QPoint(5, 5));
    MouseAt(handle, QEvent::MouseButtonPress, start);
    MouseAt(handle, QEvent::MouseMove, start + travel);
    // A null point means no second move, so an exact return to (0, 0) can't be requested. A caller
    // that wants the start width back passes a point such as (0, 3) to a handle that ignores
    // height.
    if (!back.isNull())
        MouseAt(handle, QEvent::MouseMove, start + back);
    MouseAt(handle, QEvent::MouseButtonRelease, start + (back.isNull() ? travel : back));
}

} // namespace

// Each test builds its own ShownResizer, so sizes, states and signal counts do not carry over from
// one to the next.
class ResizeFrameTest : public QObject {
    Q_OBJECT
private slots:
    // Only the right and bottom edges follow the mouse. With a travel of (30, 20), top right takes
    // just the width (200 + 30 = 230), bottom left just the height (150 + 20 = 170), and top left
    // takes neither. Rows whose size stays the same expect no signal.
    void handleDirections_data() {
        QTest::addColumn<int>("direction");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("announced");
        QTest::newRow("top left") << int(SizeHandleRect::LeftTop) << QSize(200, 150) << 0;
        QTest::newRow("top") << int(SizeHandleRect::Top) << QSize(200, 150) << 0;
        QTest::newRow("top right") << int(SizeHandleRect::RightTop) << QSize(230, 150) << 1;
        QTest::newRow("right") << int(SizeHandleRect::Right) << QSize(230, 150) << 1;
        QTest::newRow("bottom right") << int(SizeHandleRect::RightBottom) << QSize(230, 170) << 1;
        QTest::newRow("bottom") << int(SizeHandleRect::Bottom) << QSize(200, 170) << 1;
        QTest::newRow("bottom left") << int(SizeHandleRect::LeftBottom) << QSize(200, 170) << 1;
        QTest::newRow("left") << int(SizeHandleRect::Left) << QSize(200, 150) << 0;
    }
    void handleDirections() {
        QFETCH(int, direction);
        ShownResizer shown;
        QSignalSpy ends(shown.resizer, &FormResizer::formWindowSizeChanged);
        SizeHandleRect* handle = shown.resizer->handle(direction);
        // The number passed to handle() must equal the handle's direction;
        // handlesSitOnTheInnerFrame relies on this when it loops over 0 to 7.
        QCOMPARE(int(handle->direction()), direction);
        DragHandle(handle, QPoint(30, 20));
        QTEST(shown.resizer->size(), "size");
        QTEST(int(ends.count()), "announced");
        // The top-left corner stays where it was.
        QCOMPARE(shown.resizer->pos(), QPoint(50, 50));
    }

    void sizeBounds() {
        ShownResizer shown;
        shown.form->setMinimumSize(120, 90);
        shown.resizer->setMinimumSize(100, 100);
        shown.resizer->setMaximumSize(300, 260);
        QCOMPARE(shown.resizer->minimumSizeHint(), QSize(120, 90));
        SizeHandleRect* corner = shown.resizer->handle(SizeHandleRect::RightBottom);
        // Asks for 10 x 10. On each axis the larger lower bound wins: width 120 from the hint over
        // 100, height 100 from the minimum over the hint's 90.
        DragHandle(corner, QPoint(-190, -140));
        QCOMPARE(shown.resizer->size(), QSize(120, 100)); // hint wide, minimum size high
        // Starts from 120 x 100 and asks for 620 x 600, so both axes stop at the maximum.
        DragHandle(corner, QPoint(500, 500));
        QCOMPARE(shown.resizer->size(), QSize(300, 260));
    }

    void dragEndAnnounced() {
        ShownResizer shown;
        QSignalSpy ends(shown.resizer, &FormResizer::formWindowSizeChanged);
        SizeHandleRect* right = shown.resizer->handle(SizeHandleRect::Right);
        const QPoint start = right->mapToGlobal(QPoint(5, 5));
        MouseAt(right, QEvent::MouseButtonPress, start);
        MouseAt(right, QEvent::MouseButtonRelease, start);
        QCOMPARE(ends.count(), 0); // no move at all
        // The width goes to 240 and back to 200; the 3 pixels of height mean nothing to the right
        // handle.
        DragHandle(right, QPoint(40, 0), QPoint(0, 3));
        QCOMPARE(shown.resizer->width(), 200);
        QCOMPARE(ends.count(), 0); // changed, then back to the start point
        // With the minimum equal to the present size, the next drag asks for 170 wide at its end
        // and is held at 200.
        shown.resizer->setMinimumSize(200, 150);
        DragHandle(right, QPoint(40, 0), QPoint(-30, 0));
        QCOMPARE(shown.resizer->width(), 200);
        QCOMPARE(ends.count(), 0); // changed, then held at the start size by the minimum
        DragHandle(right, QPoint(40, 0));
        QCOMPARE(ends.count(), 1);
        // Mouse positions in the resizer at the start and the end of the drag.
        QCOMPARE(ends[0].size(), 2);
        const QRect startRect = ends[0][0].toRect(), endRect = ends[0][1].toRect();
        QCOMPARE(startRect.topLeft(), QPoint(0, 0));
        // The difference between the two rectangles equals the mouse travel, wherever in the
        // handle the press landed.
        QCOMPARE(endRect.width() - startRect.width(), 40);
        QCOMPARE(shown.resizer->width(), 240);
        // A right-button drag resizes nothing.
        const QPoint at = right->mapToGlobal(QPoint(5, 5));
        MouseAt(right, QEvent::MouseButtonPress, at, Qt::RightButton);
        MouseAt(right, QEvent::MouseButtonRelease, at + QPoint(30, 0), Qt::RightButton);
        QCOMPARE(shown.resizer->width(), 240);
        QCOMPARE(ends.count(), 1);
    }

    void setStateKeepsThePresentState() {
        ShownResizer shown;
        SizeHandleRect* handle = shown.resizer->handle(SizeHandleRect::Top);
        QCOMPARE(handle->state(), 2); // a new resizer's handles are active
        // lower() moves the handle to the front of its parent's child list and raise() to the end,
        // so the index in children() shows the stacking order.
        handle->lower();
        const int lowered = shown.resizer->children().indexOf(handle);
        handle->hide();
        // The state is already 2, so this call must neither show the hidden handle nor raise it.
        shown.resizer->setState(2);
        QVERIFY(handle->isHidden());
        QCOMPARE(shown.resizer->children().indexOf(handle), lowered);
        shown.resizer->setState(0);
        handle->show();
        // The second 0 is no change, so the handle shown by hand in between must stay visible.
        shown.resizer->setState(0);
        QVERIFY(!handle->isHidden());
        shown.resizer->setState(1); // a change shows and raises
        QCOMPARE(handle->state(), 1);
        QVERIFY(!handle->isHidden());
        QVERIFY(shown.resizer->children().indexOf(handle) > lowered);
    }

    void handlesSitOnTheInnerFrame() {
        ShownResizer shown;
        shown.resizer->layout()->setContentsMargins(10, 20, 10, 20);
        // The margins leave 220 - 20 = 200 by 170 - 40 = 130 for the inner frame.
        shown.resizer->resize(220, 170);
        // New margins reach the layout through a posted event, so the geometry is read only after
        // events have run.
        QApplication::processEvents();
        const QRect f = shown.resizer->findChild<QFrame*>()->geometry();
        QCOMPARE(f, QRect(10, 20, 200, 130));
        // Listed clockwise from the top left, in the order of the handle numbers. Each handle is
        // centred on its point: number 0 lies at (5, 15), number 4 at (205, 145).
        const QPoint expected[] = {
            {f.x() - 5, f.y() - 5},
            {f.x() + f.width() / 2 - 5, f.y() - 5},
            {f.x() + f.width() - 5, f.y() - 5},
            {f.x() + f.width() - 5, f.y() + f.height() / 2 - 5},
            {f.x() + f.width() - 5, f.y() + f.height() - 5},
            {f.x() + f.width() / 2 - 5, f.y() + f.height() - 5},
            {f.x() - 5, f.y() + f.height() - 5},
            {f.x() - 5, f.y() + f.height() / 2 - 5},
        };
        for (int d = 0; d < 8; ++d)
            QCOMPARE(shown.resizer->handle(d)->geometry(), QRect(expected[d], QSize(10, 10)));
    }

    void handlePaintsItsState() {
        ShownResizer shown;
        SizeHandleRect* handle = shown.resizer->handle(SizeHandleRect::Right);
        // Pixel (0, 5) is on the handle's left edge at half height, so it shows the outline and
        // not the fill. grab() renders the widget anew at each call, so a state change shows
        // without waiting for a paint event.
        const auto outline = [&] { return handle->grab().toImage().pixelColor(0, 5); };
        QCOMPARE(outline(), QColor(Qt::blue));
        shown.resizer->setState(1);
        QCOMPARE(outline(), QColor(Qt::red));
    }
};

QTEST_MAIN(ResizeFrameTest)
#include "ResizeFrameTest.moc"
