/*
 * Draws a small copy of the current map in a corner of its parent, with a green frame for the
 * visible part and red dots for the hot spots. SetPixmap fixes the ratios between picture and
 * thumbnail, which the dots, the frame's position and clicks all depend on. scaled sets the size
 * of the frame and translate then places it, so they are called in that order. Clicking or
 * dragging sends a picture point back through translateto.
 */
#include "CThumbnail.h"

#include "EMapResources.h"

#include <QAbstractScrollArea>
#include <QGraphicsWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QToolButton>

#include <cmath>

CThumbnail::CThumbnail(QWidget* parent) : QWidget(parent) {
    InitEMapResources();
    Reset();
}

void CThumbnail::Reset() {
    setFixedSize(15, 15);
    m_frameWidth = 200;
    m_frameHeight = 150;
    m_scale = m_xRatio = m_yRatio = 1;
    m_corners[0] = QPoint(0, 0);
    m_corners[1] = QPoint(200, 0);
    m_corners[2] = QPoint(200, 150);
    m_corners[3] = QPoint(0, 150);
    m_offset = QPoint(0, 0);
    m_dots.clear();
    m_picture = QPixmap();
    // Reset runs again for each null picture, so the button is created and connected only the
    // first time.
    if (!m_toggle) {
        m_toggle = new QToolButton(this);
        m_toggle->setCheckable(true);
        m_toggle->setFixedSize(15, 15);
        m_toggle->setStyleSheet(QStringLiteral("QToolButton{border:0px;background-image:url(:/images/topleft.png)}"
                                               "QToolButton:checked{background-image:url(:/images/bottomright.png)}"));
        m_toggle->setWindowOpacity(0.8);
        connect(m_toggle, &QToolButton::clicked, this, &CThumbnail::showHide);
    }
    update();
}

void CThumbnail::SetPixmap(const QPixmap& picture) {
    if (picture.isNull()) {
        Reset();
        return;
    }
    // Stores a scaled copy, so the map owning the original may be deleted. The proportions are not
    // kept, hence two ratios: 1000x500 in a 200x150 frame gives 0.2 and 0.3.
    m_picture = picture.scaled(m_frameWidth, m_frameHeight, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    m_xRatio = double(m_frameWidth) / picture.width();
    m_yRatio = double(m_frameHeight) / picture.height();
    update();
}

void CThumbnail::SetAspect(double ratio) {
    m_frameHeight = int(200 * ratio);
}

void CThumbnail::scaled(double scale) {
    if (m_picture.isNull())
        return;
    m_scale = scale;
    const int w = m_frameWidth;
    const int h = m_frameHeight;
    // Below 1 the whole picture fits, so the frame covers everything. From 1 on it shrinks by the
    // scale: 2 turns 200x150 into 100x75.
    if (scale < 1) {
        m_corners[1] = QPoint(w, 0);
        m_corners[2] = QPoint(w, h);
        m_corners[3] = QPoint(0, h);
    } else {
        m_corners[1] = QPoint(int(w / scale), 0);
        m_corners[2] = QPoint(int(w / scale), int(h / scale));
        m_corners[3] = QPoint(0, int(h / scale));
    }
    m_corners[0] = QPoint(0, 0);
    update();
}

void CThumbnail::translate(int cx, int cy) {
    if (m_scale < 1 || m_picture.isNull())
        m_offset = QPoint(0, 0);
    else
        m_offset = QPoint(int(cx * m_xRatio - m_corners[2].x() / 2), int(cy * m_yRatio - m_corners[2].y() / 2));
    update();
}

void CThumbnail::translate(QPoint centre) {
    translate(centre.x(), centre.y());
}

void CThumbnail::showHide(bool expanded) {
    if (expanded) {
        // One pixel larger than the frame, so lines drawn at x = 200 or at the bottom edge still
        // fit. The size change triggers resizeEvent, which puts the widget back in its corner.
        setFixedSize(m_frameWidth + 1, m_frameHeight + 1);
    } else {
        setFixedSize(15, 15);
        hide();
        show();
    }
}

void CThumbnail::updateItems(EMapItems& items) {
    RebuildPoints(items);
    update();
}

void CThumbnail::RebuildPoints(const EMapItems& items) {
    m_dots.clear();
    for (QGraphicsWidget* item : items) {
        const QPoint p = item->pos().toPoint();
        m_dots.append(QPoint(int(p.x() * m_xRatio), int(p.y() * m_yRatio)));
    }
}

void CThumbnail::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(QRect(0, 0, m_frameWidth, m_frameHeight), m_picture);
    painter.save();
    painter.translate(m_offset);
    painter.setPen(Qt::green);
    painter.setBrush(Qt::NoBrush);
    painter.drawPolygon(QPolygon({m_corners[0], m_corners[1], m_corners[2], m_corners[3]}));
    // Drops the frame's offset, since the dots are already in thumbnail coordinates.
    painter.restore();
    painter.setPen(QPen(Qt::red, 3));
    for (const QPoint& dot : m_dots)
        painter.drawEllipse(dot, 3, 3);
}

void CThumbnail::EmitPoint(const QPoint& position) {
    // Reverses the mapping used for the dots: x 100 at ratio 0.2 becomes picture x 500.
    emit translateto(QPoint(int(std::lround(position.x() / m_xRatio)), int(std::lround(position.y() / m_yRatio))));
}

void CThumbnail::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        EmitPoint(event->pos());
}

void CThumbnail::mouseMoveEvent(QMouseEvent* event) {
    // For a move event button() is always NoButton, so the held buttons are tested instead.
    if (event->buttons() & Qt::LeftButton)
        EmitPoint(event->pos());
}

void CThumbnail::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    PlaceInCorner();
}

void CThumbnail::PlaceInCorner() {
    QWidget* parent = parentWidget();
    if (!parent)
        return;
    auto* area = qobject_cast<QAbstractScrollArea*>(parent);
    // A scroll area's viewport leaves out the scroll bars, so the thumbnail does not cover them.
    const QRect rect = area ? area->viewport()->geometry() : parent->rect();
    // QRect's right() is left + width - 1, hence the + 1: in an 800x600 viewport at the origin, a
    // 15x15 widget goes to (785, 585).
    move(rect.right() + 1 - width(), rect.bottom() + 1 - height());
}
