/*
 * Draws the dotted grid on which the windows of a TV wall are laid out, and keeps those windows
 * from covering one another. A mouse drag builds a rubber band in pixels and a matching selection
 * in cells, and releasing the button turns them into a window through addItem. m_itemRegions maps
 * each window to the area last accepted for it; moves and resizes are checked against that map and
 * must update it along with the widget. Messages and screen divisions reach the windows by decoder
 * id.
 */
#include "CGridPanel.h"

#include "CGridPanelItem.h"
#include "CTVWall.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int kGrid = 20;

// Down to a multiple of the grid; integer division, so -19 to 19 become 0.
int Snap(int value) {
    return value / kGrid * kGrid;
}

} // namespace

CGridPanel::CGridPanel(CTVWall* owner, QWidget* parent) : QFrame(parent), m_owner(owner) {
    setObjectName(QStringLiteral("gridpanel"));
    setStyleSheet(QStringLiteral("QFrame#gridpanel{background:rgb(174,177,185);}"));
}

CGridPanel::~CGridPanel() {
    // The windows go while the canvas and its owner are whole, so each leaves the owner's map.
    const QList<CGridPanelItem*> items = m_itemRegions.keys();
    // keys() gave a list of its own, so entries may leave m_itemRegions during the deletions
    // without upsetting the walk.
    qDeleteAll(items);
}

CGridPanelItem* CGridPanel::addItem(bool checkSize) {
    // The limit counts cells, ends included: a drag from cell 0 to cell 3 is 4 wide and passes. A
    // drag up or to the left gives a width or height below 1 and is refused here. Callers passing
    // false set the rubber band themselves and skip this check.
    if (checkSize && (m_cellSelection.width() < 4 || m_cellSelection.height() < 4))
        return nullptr;
    if (overlapsOthers(m_rubberBand, nullptr))
        return nullptr;
    auto* item = new CGridPanelItem(this);
    item->setGeometry(m_rubberBand);
    item->show();
    m_itemRegions.insert(item, QRegion(m_rubberBand));
    // Connected only after the window has been placed and entered in the map, so signals from the
    // first setGeometry and show do not come back here.
    connect(item, &CGridPanelItem::needMoveTo, this, QOverload<QWidget*, QRect&>::of(&CGridPanel::itemChangeGeometry));
    connect(item, QOverload<QWidget*, QRect, QRect>::of(&CGridPanelItem::itemSizeChanged), this,
            QOverload<QWidget*, QRect, QRect>::of(&CGridPanel::itemChangeGeometry));
    connect(item, &CGridPanelItem::itemRemoved, this, &CGridPanel::removeItem);
    connect(item, &CGridPanelItem::channelFocused, this, &CGridPanel::channelFocused);
    if (m_owner) {
        connect(item, &CGridPanelItem::decoderSeted, m_owner, &CTVWall::onDecoderSeted);
        connect(item, &CGridPanelItem::screenNumChanged, m_owner, &CTVWall::screenNumChanged);
    }
    return item;
}

void CGridPanel::setEditable(bool editable) {
    m_editable = editable;
    for (auto it = m_itemRegions.cbegin(); it != m_itemRegions.cend(); ++it)
        it.key()->setEditable(editable);
}

void CGridPanel::itemDestroyed(CGridPanelItem* item) {
    // The pointer serves only as a key. Removing one that removeItem has already taken out does
    // nothing.
    m_itemRegions.remove(item);
    if (m_owner)
        m_owner->forgetItem(item);
}

bool CGridPanel::overlapsOthers(const QRect& rect, const CGridPanelItem* skip) const {
    for (auto it = m_itemRegions.cbegin(); it != m_itemRegions.cend(); ++it) {
        if (it.key() == skip)
            continue;
        const QRegion common = it.value().intersected(rect);
        if (common.isEmpty())
            continue;
        const QRect bounds = common.boundingRect();
        // Neighbours may share an edge one pixel thick. A drag over cells 0 to 3 covers pixels 0
        // to 60, and the next window may start at 60: the common part is 1 wide and does not count
        // as overlap.
        if (bounds.width() != 1 && bounds.height() != 1)
            return true;
    }
    return false;
}

CGridPanelItem* CGridPanel::itemOf(QWidget* widget) const {
    auto* item = qobject_cast<CGridPanelItem*>(widget);
    // Null, widgets of another class and windows no longer in the map all give null, which makes
    // the callers return.
    return item && m_itemRegions.contains(item) ? item : nullptr;
}

void CGridPanel::itemChangeGeometry(QWidget* widget, QRect& rect) {
    CGridPanelItem* item = itemOf(widget);
    if (!item)
        return;
    // A move snaps only the position. Snapping the size too would shrink a drawn window from 61 to
    // 60 pixels at its first move.
    const QRect snapped(Snap(rect.left()), Snap(rect.top()), rect.width(), rect.height());
    if (overlapsOthers(snapped, item))
        return;
    item->setGeometry(snapped);
    m_itemRegions[item] = QRegion(snapped);
}

void CGridPanel::itemChangeGeometry(QWidget* widget, QRect, QRect geometry) {
    CGridPanelItem* item = itemOf(widget);
    if (!item)
        return;
    // A resize snaps all four values: 95 by 130 at (47, 62) becomes 80 by 120 at (40, 60).
    const QRect snapped(Snap(geometry.left()), Snap(geometry.top()), Snap(geometry.width()), Snap(geometry.height()));
    if (overlapsOthers(snapped, item)) {
        // The map still holds the last accepted area, so the window returns to it.
        item->setGeometry(m_itemRegions.value(item).boundingRect());
        return;
    }
    item->setGeometry(snapped);
    m_itemRegions[item] = QRegion(snapped);
}

void CGridPanel::removeItem(CGridPanelItem* item) {
    if (!m_itemRegions.contains(item))
        return;
    m_itemRegions.remove(item);
    delete item;
}

void CGridPanel::setShowMessage(QString text, int decoderId, int cell) {
    for (auto it = m_itemRegions.cbegin(); it != m_itemRegions.cend(); ++it) {
        // The loop goes on after a match, since several windows may carry the same decoder id.
        if (it.key()->decoderId() == uint32_t(decoderId))
            it.key()->setScreenText(text, cell);
    }
}

void CGridPanel::changeScreenNum(ulong decoderId, int division) {
    for (auto it = m_itemRegions.cbegin(); it != m_itemRegions.cend(); ++it) {
        if (it.key()->decoderId() == uint32_t(decoderId))
            it.key()->setScreenDivision(division);
    }
}

void CGridPanel::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    QPen pen = painter.pen();
    pen.setColor(Qt::white);
    pen.setStyle(Qt::DotLine);
    painter.setPen(pen);
    for (int x = kGrid; x < width(); x += kGrid)
        painter.drawLine(x, 0, x, height());
    for (int y = kGrid; y < height(); y += kGrid)
        painter.drawLine(0, y, width(), y);
    // The band is invalid when nothing is being drawn, and also while a drag points up or left of
    // its start.
    if (!m_rubberBand.isValid())
        return;
    pen.setColor(Qt::black);
    // The painter keeps its own copy of the pen, so the new colour has to be set again; the line
    // stays dotted.
    painter.setPen(pen);
    const QRect& r = m_rubberBand;
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topRight(), r.bottomRight());
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
}

void CGridPanel::mousePressEvent(QMouseEvent* event) {
    if (m_editable) {
        const int cx = event->pos().x() / kGrid, cy = event->pos().y() / kGrid;
        // The band starts as one full cell, so a click without a drag selects 1 by 1 and addItem
        // refuses it.
        m_rubberBand = QRect(cx * kGrid, cy * kGrid, kGrid, kGrid);
        m_cellSelection = QRect(cx, cy, 1, 1);
        m_drawing = true;
        update();
    }
    QFrame::mousePressEvent(event);
}

void CGridPanel::mouseMoveEvent(QMouseEvent* event) {
    if (m_editable && m_drawing) {
        const int cx = event->pos().x() / kGrid, cy = event->pos().y() / kGrid;
        // The right edge goes to the start of the cell under the mouse, on a grid line: from cell
        // 0 to cell 3 the band ends at pixel 60 and is 61 wide.
        m_rubberBand.setRight(cx * kGrid);
        m_rubberBand.setBottom(cy * kGrid);
        m_cellSelection.setRight(cx);
        m_cellSelection.setBottom(cy);
        update();
    }
    QFrame::mouseMoveEvent(event);
}

void CGridPanel::mouseReleaseEvent(QMouseEvent* event) {
    if (m_editable && m_drawing) {
        // addItem reads both rectangles, so they are cleared only afterwards. Its result is not
        // needed: a refused drag simply disappears with the band.
        addItem(true);
        m_rubberBand = QRect();
        m_cellSelection = QRect();
        m_drawing = false;
        update();
    }
    QFrame::mouseReleaseEvent(event);
}
