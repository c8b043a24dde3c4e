// Drags of QMyTreeWidget. A drag runs its own event loop on a real display only, so this test runs
// under an X server.
#include "MyMimeData.h"
#include "QMyTreeWidget.h"

#include <QDrag>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <QtTest>

#include <memory>

namespace {

void SendDrag(QWidget* target, QEvent::Type type, const QMimeData* data, bool* accepted, Qt::DropAction* action) {
    const QPoint middle = target->rect().center();
    std::unique_ptr<QDropEvent> event;
    if (type == QEvent::DragEnter)
        event.reset(new QDragEnterEvent(middle, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier));
    else if (type == QEvent::DragMove)
        event.reset(new QDragMoveEvent(middle, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier));
    else
        event.reset(new QDropEvent(middle, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier));
    QApplication::sendEvent(target, event.get());
    *accepted = event->isAccepted();
    *action = event->dropAction();
}

// Which of the three drag events a tree accepted, as "enter move drop" flags.
QString Accepted(QMyTreeWidget* tree, const QMimeData* data) {
    QString flags;
    for (QEvent::Type type : {QEvent::DragEnter, QEvent::DragMove, QEvent::Drop}) {
        bool accepted = false;
        Qt::DropAction action = Qt::IgnoreAction;
        SendDrag(tree->viewport(), type, data, &accepted, &action);
        flags += accepted && action == Qt::MoveAction ? QLatin1Char('1') : QLatin1Char('0');
    }
    return flags;
}

} // namespace

class TreeDragTest : public QObject {
    Q_OBJECT
private slots:
    // A drag carries the current item's what's-this value, 0 when it has none; it is taken as a
    // move by another tree of the kind, refused by its own tree and by trees for other drags.
    void treeDragsItsCurrentItem_data() {
        QTest::addColumn<bool>("withValue");
        QTest::addColumn<qlonglong>("expected");
        QTest::newRow("stored value") << true << qlonglong(0x12345678abLL);
        QTest::newRow("no value") << false << qlonglong(0);
    }
    void treeDragsItsCurrentItem() {
        QFETCH(bool, withValue);
        QFETCH(qlonglong, expected);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* source = new QMyTreeWidget;
        auto* other = new QMyTreeWidget;
        layout->addWidget(source);
        layout->addWidget(other);
        auto* item = new QTreeWidgetItem(source, QStringList{QStringLiteral("channel")});
        if (withValue)
            item->setData(0, Qt::WhatsThisRole, expected);
        QImage picture(32, 32, QImage::Format_RGB32);
        picture.fill(Qt::red);
        item->setIcon(0, QIcon(QPixmap::fromImage(picture)));
        window.resize(300, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QMimeData foreign;
        QCOMPARE(Accepted(other, &foreign), QStringLiteral("000")); // no drag of a tree under way

        // Looks at the drag once it runs (its own event loop keeps the timers going), then ends it.
        bool seen = false;
        QTimer watch;
        watch.setInterval(5);
        connect(&watch, &QTimer::timeout, [&] {
            QDrag* drag = source->findChild<QDrag*>();
            if (!drag)
                return;
            watch.stop();
            seen = true;
            QTimer::singleShot(0, source, [] { QDrag::cancel(); }); // ends the drag whatever fails below
            auto* payload = qobject_cast<MyMimeData*>(drag->mimeData());
            QVERIFY(payload);
            QVERIFY(payload->hasFormat(QStringLiteral("mydata")));
            QVERIFY(payload->data(QStringLiteral("mydata")).isEmpty());
            QCOMPARE(qlonglong(payload->GetItem()), expected);
            QCOMPARE(payload->text(), QStringLiteral("sssss"));
            QCOMPARE(drag->pixmap().size(), QSize(25, 25));
            QCOMPARE(Accepted(other, payload), QStringLiteral("111"));
            QCOMPARE(Accepted(source, payload), QStringLiteral("000"));
        });
        watch.start();
        // Through the window, so that the application knows the button is held while it drags.
        QWindow* handle = window.windowHandle();
        const QPoint at = source->viewport()->mapTo(&window, source->visualItemRect(item).center());
        QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, at);
        QCOMPARE(source->currentItem(), item);
        QTest::mouseMove(handle, at + QPoint(QApplication::startDragDistance(), 0));
        QVERIFY(seen);
        QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, at);
    }
};

QTEST_MAIN(TreeDragTest)
#include "TreeDragTest.moc"
