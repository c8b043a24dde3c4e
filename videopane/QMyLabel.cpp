#include "QMyLabel.h"

#include "FramePicture.h"

#include <QDebug>
#include <QEvent>
#include <QPainter>

QMyLabel::QMyLabel(QWidget* parent) : QLabel(parent) {}

QImage& QMyLabel::BackgroundPicture() {
    static QImage picture;
    return picture;
}

void QMyLabel::SetMessage(const QString& text) {
    m_message = text;
}

void QMyLabel::slot_BufferChange(ulong buffer, int width, int height) {
    m_frame = FramePicture::Over(buffer, width, height);
    update();
}

bool QMyLabel::event(QEvent* event) {
    // A play library that draws into this surface's native window reports the end of a played file by
    // posting an event of this type to the widget of that window (QWidget::find on the window id, then
    // QCoreApplication::postEvent); nothing in the system sends it today.
    if (event->type() == static_cast<QEvent::Type>(kFileEndEvent)) {
        qDebug() << "file end";
        emit sig_sendClose();
    }
    return QLabel::event(event);
}

void QMyLabel::paintEvent(QPaintEvent*) {
    // The palette has filled the background; the label's own text and picture are not painted.
    QPainter painter(this);
    if (!m_message.isEmpty()) {
        QFont font = painter.font();
        font.setPixelSize(qMax(1, height() / 8));
        painter.setFont(font);
        painter.setPen(Qt::red);
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, m_message);
    }
    if (!m_frame.isNull())
        painter.drawImage(2, 2, m_frame.scaled(size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
    else if (m_message.isEmpty() && !BackgroundPicture().isNull())
        painter.drawImage(2, 2, BackgroundPicture().scaled(size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
}
