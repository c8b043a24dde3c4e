/*
 * Paints an image over a window from a child widget that an event filter keeps as large as the
 * window; Show stores the image and its position, and paintEvent draws from those two fields.
 */
#include "PictureOverlay.h"

#include <QEvent>
#include <QPainter>

namespace ddlayer {

PictureOverlay::PictureOverlay(QWidget* window) : QWidget(window) {
    setObjectName(QStringLiteral("ddlayer_PictureOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(window->rect());
    window->installEventFilter(this);
}

void PictureOverlay::Show(const QImage& picture, const QPoint& position) {
    m_picture = picture;
    m_position = position;
    setVisible(!picture.isNull());
    if (!picture.isNull()) {
        raise();
        update();
    }
}

bool PictureOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // False lets the window handle the event itself; the filter just observes.
    return false;
}

void PictureOverlay::paintEvent(QPaintEvent*) {
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(m_position, m_picture);
}

} // namespace ddlayer
