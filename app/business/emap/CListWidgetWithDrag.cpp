/*
 * Turns mouse presses and moves on the list into drags and right-click reports, both based on the
 * list's current entry.
 */
#include "CListWidgetWithDrag.h"

#include "CMyListWidgetItem.h"
#include "MyMimeData.h"

#include <QApplication>
#include <QDrag>
#include <QMouseEvent>

CListWidgetWithDrag::CListWidgetWithDrag(QWidget* parent) : QListWidget(parent) {}

void CListWidgetWithDrag::mousePressEvent(QMouseEvent* event) {
    // The base class goes first because it makes the pressed entry current, which the code below
    // and StartDrag() rely on.
    QListWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) {
        m_dragStartPos = event->pos();
    } else if (event->button() == Qt::RightButton) {
        if (auto* entry = static_cast<CMyListWidgetItem*>(currentItem()))
            emit itemRclicked(entry);
    }
}

void CListWidgetWithDrag::mouseMoveEvent(QMouseEvent* event) {
    // Small jitters during a click stay below the platform's drag distance and start nothing.
    if ((event->buttons() & Qt::LeftButton) &&
        (event->pos() - m_dragStartPos).manhattanLength() >= QApplication::startDragDistance())
        StartDrag();
    QListWidget::mouseMoveEvent(event);
}

MyMimeData* CListWidgetWithDrag::MakePayload(CMyListWidgetItem* entry) {
    auto* payload = new MyMimeData;
    payload->setText(entry->text());
    // The entry travels as a bare address, usable only inside this process and while the entry
    // exists.
    payload->SetItem(reinterpret_cast<intptr_t>(entry));
    return payload;
}

void CListWidgetWithDrag::StartDrag() {
    auto* entry = static_cast<CMyListWidgetItem*>(currentItem());
    if (!entry)
        return;
    auto* drag = new QDrag(this);
    // The drag takes ownership of the payload.
    drag->setMimeData(MakePayload(entry));
    if (!entry->icon().isNull())
        drag->setPixmap(entry->icon().pixmap(25, 25));
    drag->exec(Qt::MoveAction);
}
