// The splitter that reports its sizes, the frame that moves its window, the rolling text and the
// tree's right presses. Drags of the tree run in TreeDragTest, under an X server.
#include "CRollingSubtitles.h"
#include "CSplitter.h"
#include "CTopMoveWiget.h"
#include "QMyTreeWidget.h"

#include "MouseEvents.h"
#include "WidgetSkin.h"

#include <QAbstractEventDispatcher>
#include <QDrag>
#include <QLabel>
#include <QPropertyAnimation>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

// The periods of the timers an object has registered, in milliseconds.
QList<int> TimerPeriods(QObject* object) {
    // Asks the dispatcher of the calling thread, so it suits objects living in that thread. An
    // object without timers gives an empty list.
    QList<int> periods;
    for (const auto& timer : QAbstractEventDispatcher::instance()->registeredTimers(object))
        periods << timer.interval;
    return periods;
}

} // namespace

// The widgets are locals of each test and only the skin is shared. Many events are sent straight
// to the widget, so the tests depend little on the real pointer or on waiting for timers.
class SmallWidgetsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<WidgetSkin> m_skin;

private slots:
    void initTestCase() { m_skin.reset(new WidgetSkin); }
    void cleanupTestCase() { m_skin.reset(); }

    void splitterReportsItsSizesOnShowAndResizeOnly() {
        CSplitter splitter;
        QVERIFY(splitter.styleSheet().contains(QLatin1String("rgb(7,8,9)")));
        splitter.addWidget(new QLabel(QStringLiteral("a")));
        splitter.addWidget(new QLabel(QStringLiteral("b")));
        QList<QList<int>> reported;
        // Two signals share the name splitterMoved, one with the list of sizes and one with
        // position and index, so each connection has to pick its overload.
        connect(&splitter, QOverload<QList<int>&>::of(&CSplitter::splitterMoved),
                [&](QList<int>& sizes) { reported << sizes; });
        int dragged = 0;
        connect(&splitter, QOverload<int, int>::of(&QSplitter::splitterMoved), [&] { ++dragged; });
        splitter.resize(300, 40);
        QVERIFY(reported.isEmpty()); // a hidden splitter has not been laid out
        splitter.show();
        QVERIFY(QTest::qWaitForWindowExposed(&splitter));
        QVERIFY(!reported.isEmpty());
        QCOMPARE(reported.last(), splitter.sizes());
        QCOMPARE(reported.last().size(), 2);
        QVERIFY(reported.last()[0] > 0 && reported.last()[1] > 0);

        // Emptied before each step, so what is found afterwards comes from that step alone.
        reported.clear();
        splitter.resize(400, 40);
        QTRY_VERIFY(!reported.isEmpty());
        QCOMPARE(reported.last(), splitter.sizes());

        reported.clear();
        QSplitterHandle* handle = splitter.handle(1);
        MouseEvents::Drag(handle, QPoint(0, 10), QPoint(-40, 10));
        // Shows that the handle really moved; the empty list below then means that a drag is
        // announced by QSplitter's own signal only.
        QVERIFY(dragged > 0);
        QVERIFY(reported.isEmpty());
    }

    // A press at a height of 10 or 49 moves the window and one at 60 does not, although all three
    // lie inside the frame, which is 80 high. The right button and a full screen window leave the
    // position alone.
    void frameMovesTheWindowTwoLevelsUp_data() {
        QTest::addColumn<int>("pressY");
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("fullScreen");
        QTest::addColumn<QPoint>("travel");
        QTest::newRow("upper band") << 10 << int(Qt::LeftButton) << false << QPoint(30, 20);
        QTest::newRow("last row of the band") << 49 << int(Qt::LeftButton) << false << QPoint(30, 20);
        QTest::newRow("60 pixels down") << 60 << int(Qt::LeftButton) << false << QPoint(0, 0);
        QTest::newRow("right button") << 10 << int(Qt::RightButton) << false << QPoint(0, 0);
        QTest::newRow("full screen") << 10 << int(Qt::LeftButton) << true << QPoint(0, 0);
    }
    void frameMovesTheWindowTwoLevelsUp() {
        QFETCH(int, pressY);
        QFETCH(int, button);
        QFETCH(bool, fullScreen);
        QFETCH(QPoint, travel);
        QWidget window;
        auto* middle = new QWidget(&window);
        // The window to be moved is the parent of the frame's parent, so a widget has to stand
        // between them.
        auto* frame = new CTopMoveWiget(middle);
        middle->setGeometry(0, 0, 300, 100);
        frame->setGeometry(0, 0, 300, 80);
        window.resize(400, 300);
        window.move(100, 100);
        if (fullScreen)
            window.showFullScreen();
        else
            window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Read once the window is up, since the window system may place it elsewhere than asked.
        const QPoint before = window.pos();

        // Global positions are given as the pointer travels, whatever the window does meanwhile.
        const QPoint local(20, pressY);
        const QPoint global = frame->mapToGlobal(local);
        // Offsets count from the press, for the local and the global position alike. The button
        // under test is the event's button throughout, while held lists the buttons still down,
        // none after the release.
        const auto send = [&](QEvent::Type type, QPoint offset, Qt::MouseButtons held) {
            QMouseEvent event(type, local + offset, global + offset, Qt::MouseButton(button), held, Qt::NoModifier);
            QApplication::sendEvent(frame, &event);
        };
        send(QEvent::MouseButtonPress, QPoint(), Qt::MouseButton(button));
        send(QEvent::MouseMove, QPoint(15, 10), Qt::MouseButton(button));
        // The second move is 30, 20 from the press, not from the first move. The window has to end
        // at that distance; adding up both offsets would take it to 45, 30.
        send(QEvent::MouseMove, QPoint(30, 20), Qt::MouseButton(button));
        send(QEvent::MouseButtonRelease, QPoint(30, 20), Qt::NoButton);
        QCOMPARE(window.pos(), before + travel);
        // After the release the pointer moves freely.
        send(QEvent::MouseMove, QPoint(60, 60), Qt::NoButton);
        QCOMPARE(window.pos(), before + travel);
    }

    void rollingTextTimesItsPassesByItsTravel() {
        CRollingSubtitles rolling;
        // Sized before the widget is shown, as the label's width enters both the travel and the
        // duration.
        rolling.m_label->resize(200, 20);
        rolling.resize(300, 30);
        rolling.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rolling));
        auto* animation = rolling.findChild<QPropertyAnimation*>();
        QVERIFY(animation);
        QCOMPARE(animation->duration(), 5000); // 500 pixels of travel at 100 pixels a second
        // The pass starts with the label just beyond the right edge, at x = 300, and ends just
        // beyond the left, at -200. Its y of 5 centres 20 pixels in a height of 30.
        QCOMPARE(animation->startValue().toRect(), QRect(300, 5, 200, 20));
        QCOMPARE(animation->endValue().toRect(), QRect(-200, 5, 200, 20));
        QVERIFY(TimerPeriods(&rolling).isEmpty());

        rolling.Start();
        // The period is 1.2 times the duration, 6000 for 5000, so a pass has ended before the next
        // tick.
        QCOMPARE(TimerPeriods(&rolling), QList<int>{6000});
        QCOMPARE(animation->state(), QAbstractAnimation::Running);
        rolling.Start(); // a second start keeps one timer
        QCOMPARE(TimerPeriods(&rolling), QList<int>{6000});

        // A tick asks for the next text and runs the pass again from the right edge.
        QSignalSpy next(&rolling, &CRollingSubtitles::sig_nextItem);
        // Put in the middle of the pass, so that the small current time checked below proves a
        // restart.
        animation->setCurrentTime(3000);
        // Carries the id of the timer actually registered, so the widget can recognise it, and
        // saves waiting six seconds.
        QTimerEvent tick(QAbstractEventDispatcher::instance()->registeredTimers(&rolling).first().timerId);
        QApplication::sendEvent(&rolling, &tick);
        QCOMPARE(next.count(), 1);
        QCOMPARE(animation->state(), QAbstractAnimation::Running);
        QVERIFY(animation->currentTime() < 100);

        // A resize takes effect at once, also on a running timer.
        rolling.resize(400, 30);
        // 400 for the widget and 200 for the label make 600 pixels, so 6000 ms, and the running
        // timer's period follows to 7200.
        QTRY_COMPARE(animation->duration(), 6000);
        QCOMPARE(TimerPeriods(&rolling), QList<int>{7200});

        rolling.Stop();
        QVERIFY(TimerPeriods(&rolling).isEmpty());
        QCOMPARE(animation->state(), QAbstractAnimation::Stopped);
        rolling.Start(); // destroyed while running
    }

    // Blank passes draw nothing: the label is hidden while it has no text to see.
    void rollingTextShowsItsLabelOnlyWithText() {
        CRollingSubtitles rolling;
        rolling.resize(300, 30);
        rolling.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rolling));
        QVERIFY(!rolling.m_label->isVisible()); // made with blanks
        rolling.SetText(QStringLiteral("Alarm"));
        QVERIFY(rolling.m_label->isVisible());
        // The owner's handler of the next pass sets the text directly.
        QString next;
        // Captures next by reference, so each emission uses the text it holds at that moment, at
        // first an empty one.
        connect(&rolling, &CRollingSubtitles::sig_nextItem, &rolling, [&] { rolling.m_label->setText(next); });
        emit rolling.sig_nextItem();
        // Waits, as the label may be hidden only after the signal's handlers have returned.
        QTRY_VERIFY(!rolling.m_label->isVisible());
        next = QStringLiteral("Motion");
        emit rolling.sig_nextItem();
        QTRY_VERIFY(rolling.m_label->isVisible());
    }

    void rollingTextReportsLeftPressesOnly() {
        CRollingSubtitles rolling;
        rolling.resize(300, 30);
        QSignalSpy pressed(&rolling, &CRollingSubtitles::sig_mousePress);
        MouseEvents::Press(&rolling, QPoint(5, 5), Qt::RightButton);
        // A left press while the right button is down is not reported either; the left button has
        // to be the only one held.
        MouseEvents::Send(&rolling, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton,
                          Qt::LeftButton | Qt::RightButton);
        QCOMPARE(pressed.count(), 0);
        MouseEvents::Press(&rolling, QPoint(5, 5), Qt::LeftButton);
        QCOMPARE(pressed.count(), 1);
    }

    void treeReportsRightPressesOnItsCurrentItem() {
        QMyTreeWidget tree;
        auto* item = new QTreeWidgetItem(&tree, QStringList{QStringLiteral("device")});
        tree.resize(200, 200);
        tree.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tree));
        // Cleared after showing, so the first press starts without a current item whatever the
        // tree has chosen.
        tree.setCurrentItem(nullptr);
        QList<QPair<QTreeWidgetItem*, int>> right;
        connect(&tree, &QMyTreeWidget::RclickDeviceTree,
                [&](QTreeWidgetItem* pressed, int column) { right << qMakePair(pressed, column); });
        // Events go to the viewport, the part of a scroll area that receives the mouse.
        const QPoint below(20, 180); // no item there
        MouseEvents::Press(tree.viewport(), below, Qt::RightButton);
        MouseEvents::Release(tree.viewport(), below, Qt::RightButton);
        QVERIFY(!tree.currentItem());
        QCOMPARE(right.count(), 0);

        tree.setCurrentItem(item);
        // The same empty spot as before now gives a report: what counts is the current item, not
        // one under the pointer.
        MouseEvents::Press(tree.viewport(), below, Qt::RightButton);
        QCOMPARE(right.count(), 1);
        QCOMPARE(right.first().first, item);
        QCOMPARE(right.first().second, 0);
    }

    void treeWithoutCurrentItemStartsNoDrag() {
        QMyTreeWidget tree;
        new QTreeWidgetItem(&tree, QStringList{QStringLiteral("device")});
        tree.resize(200, 200);
        tree.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tree));
        tree.setCurrentItem(nullptr);
        MouseEvents::Press(tree.viewport(), QPoint(20, 180));
        // 40 pixels is well past the usual drag distance, so the missing current item, not a short
        // move, is what prevents the drag.
        MouseEvents::Move(tree.viewport(), QPoint(60, 180));
        // A QDrag is a child of its source, so one started from the tree would be found among its
        // children.
        QVERIFY(!tree.findChild<QDrag*>());
    }
};

QTEST_MAIN(SmallWidgetsTest)
#include "SmallWidgetsTest.moc"
