/*
 * Shows a picture as a draggable thumb. A press stores the cursor and widget positions, a move
 * derives the new place from both and reports it, and the release reports the last place again.
 * The owner has to set the limits before a drag, as both start at 0.
 */
#include "CShapeWidget.h"

#include "SkinLookup.h"

#include <QBitmap>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>

CShapeWidget::CShapeWidget(QWidget* parent) : QWidget(parent) {
    QString folder = SkinLookup::FolderBesideProgram(QStringLiteral("../Resources/buttons/"));
    if (folder.isEmpty())
        folder = QCoreApplication::applicationDirPath();
    m_picturePath = QStringLiteral("%1/%2").arg(folder, QStringLiteral("PlaybackThumb.png"));
    m_picture.load(m_picturePath, nullptr, Qt::ThresholdDither | Qt::AvoidDither);
    resize(m_picture.size());
    setMask(m_picture.mask());
}

void CShapeWidget::SetLimits(int minimumX, int maximumX) {
    m_minX = minimumX;
    m_maxX = maximumX;
}

void CShapeWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressed = true;
    // Global coordinates are needed because the widget moves under the cursor, which would shift
    // local ones.
    m_pressPoint = event->globalPos();
    m_pressOrigin = pos();
    // A release without any move reports where the thumb stands now, not an older drag's position.
    m_position = m_pressOrigin;
    event->accept();
}

void CShapeWidget::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pressed || !(event->buttons() & Qt::LeftButton))
        return;
    m_currentPoint = event->globalPos();
    const int half = width() / 2;
    // The limits are for the centre, so half the width is taken off: limits 16 and 376 with a
    // width of 10 keep x within 11 to 371.
    const int x = qBound(m_minX - half, m_pressOrigin.x() + (m_currentPoint.x() - m_pressPoint.x()), m_maxX - half);
    move(x, m_pressOrigin.y());
    m_position = QPoint(x, m_pressOrigin.y());
    emit sig_btnMove(x, m_pressOrigin.y());
}

void CShapeWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    emit sig_btnRelease(m_position.x(), m_position.y());
}

void CShapeWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_picture);
}
