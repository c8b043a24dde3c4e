// A real drag from the option panel's decoder tree onto a monitor window. A drag runs its own event
// loop on a real display only, so this test runs under an X server: while the drag is under way
// the drop names its source widget and the window takes the decoder; the same rows dropped when
// no drag of this program runs are refused.
#include "TvWallTestSupport.h"

#include "CGridPanel.h"
#include "CGridPanelItem.h"
#include "CMyDeviceListModeModel.h"
#include "CTVWall.h"
#include "CTVWallOption.h"

#include <QDrag>
#include <QHBoxLayout>
#include <QTimer>
#include <QTreeView>
#include <QWindow>

class RealDragTest : public TvWallTest {
    Q_OBJECT
private slots:
    void decoderDraggedOntoAWindow() {
        DeviceTreeDrag::SetTestSource(nullptr); // only what the drag itself tells counts
        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        auto* panel = new CTVWallOption;
        auto* wall = new CTVWall;
        layout->addWidget(panel);
        layout->addWidget(wall, 1);
        window.resize(1000, 500);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        wall->panel()->setRubberBand(QRect(0, 0, 161, 161));
        CGridPanelItem* monitor = wall->panel()->addItem(false);
        QVERIFY(monitor);

        QTreeView* tree = panel->deviceTree();
        tree->expandAll();
        const QModelIndex decoder = IndexAt(*panel->decoderModel(), QStringLiteral("Root/South/Decoder South"));
        QVERIFY(decoder.isValid());
        std::unique_ptr<QMimeData> rows(panel->decoderModel()->mimeData({decoder}));
        QCOMPARE(SendDrop(monitor, rows.get()).dropAccepted, false); // no drag under way
        QCOMPARE(monitor->title(), QStringLiteral("Monitor"));

        // Drops on the window once the drag runs (its own event loop keeps the timers going), then
        // ends the drag.
        bool seen = false;
        DropOutcome outcome{false, false};
        QTimer watch;
        watch.setInterval(5);
        connect(&watch, &QTimer::timeout, [&] {
            QDrag* drag = tree->findChild<QDrag*>();
            if (!drag)
                return;
            watch.stop();
            seen = true;
            QTimer::singleShot(0, tree, [] { QDrag::cancel(); });
            outcome = SendDrop(monitor, drag->mimeData());
        });
        watch.start();
        // Through the window, so that the application knows the button is held while it drags.
        QWindow* handle = window.windowHandle();
        const QPoint at = tree->viewport()->mapTo(&window, tree->visualRect(decoder).center());
        QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, at);
        // The view goes into its dragging state on the first move and starts the drag on the next.
        QTest::mouseMove(handle, at + QPoint(2, 0));
        QTest::mouseMove(handle, at + QPoint(QApplication::startDragDistance() + 5, 0));
        QVERIFY(seen);
        QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, at);
        QVERIFY(outcome.enterAccepted);
        QVERIFY(outcome.dropAccepted);
        QCOMPARE(monitor->title(), QStringLiteral("Decoder South"));
        QCOMPARE(wall->decoderMap().value(7), monitor);
    }
};

QTEST_MAIN(RealDragTest)
#include "RealDragTest.moc"
