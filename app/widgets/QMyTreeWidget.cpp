/*
 * Turns left-button movement into a drag of the current item and right presses into a signal. The
 * press stores the start point, the move measures against it, and StartDrag packs the item's
 * stored value. On the receiving side, enter, move and drop all put the same question to
 * AcceptFromOtherTree, so a drop gets the same answer as the hover before it.
 */
#include "QMyTreeWidget.h"

#include "MyMimeData.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QMouseEvent>

QMyTreeWidget::QMyTreeWidget(QWidget* parent) : QTreeWidget(parent) {
    setAcceptDrops(true);
}

void QMyTreeWidget::mousePressEvent(QMouseEvent* event) {
    // The base class goes first so that currentItem() is already the pressed item when it is
    // reported below.
    QTreeWidget::mousePressEvent(event);
    if (event->buttons() == Qt::LeftButton)
        m_dragStartPos = event->pos();
    if (event->buttons() == Qt::RightButton) {
        if (QTreeWidgetItem* item = currentItem())
            emit RclickDeviceTree(item, 0);
    }
}

void QMyTreeWidget::mouseMoveEvent(QMouseEvent* event) {
    if ((event->buttons() & Qt::LeftButton) &&
        (event->pos() - m_dragStartPos).manhattanLength() >= QApplication::startDragDistance())
        StartDrag();
    QTreeWidget::mouseMoveEvent(event);
}

void QMyTreeWidget::StartDrag() {
    QTreeWidgetItem* item = currentItem();
    if (!item)
        return;
    auto* payload = new MyMimeData;
    // What's-this role: the value the tree's owner stored for the item, 0 when none.
    payload->SetItem(static_cast<intptr_t>(item->data(0, Qt::WhatsThisRole).toLongLong()));
    payload->setText(QStringLiteral("sssss"));
    auto* drag = new QDrag(this);
    drag->setMimeData(payload);
    const QIcon icon = item->icon(0);
    if (!icon.isNull())
        drag->setPixmap(icon.pixmap(25, 25));
    // The drag owns the payload from setMimeData on; exec() returns only when the drag has ended.
    drag->exec(Qt::MoveAction);
}

void QMyTreeWidget::AcceptFromOtherTree(QDropEvent* event) {
    // A drag from another program has no source object, so the cast gives null and the drag is
    // refused.
    auto* source = qobject_cast<QMyTreeWidget*>(event->source());
    if (source && source != this) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void QMyTreeWidget::dragEnterEvent(QDragEnterEvent* event) {
    AcceptFromOtherTree(event);
}

void QMyTreeWidget::dragMoveEvent(QDragMoveEvent* event) {
    AcceptFromOtherTree(event);
}

void QMyTreeWidget::dropEvent(QDropEvent* event) {
    AcceptFromOtherTree(event);
}
