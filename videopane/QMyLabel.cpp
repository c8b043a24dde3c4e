#include "QMyLabel.h"

#include "FramePicture.h"

#include <QChildEvent>
#include <QDebug>
#include <QEvent>
#include <QPainter>

namespace {
// Pictures are painted this many pixels right of and below the surface's corner.
constexpr int kPictureOffset = 2;
} // namespace

QMyLabel::QMyLabel(QWidget* parent) : QLabel(parent) {}

QImage& QMyLabel::BackgroundPicture() {
    static QImage picture;
    return picture;
}

void QMyLabel::SetMessage(const QString& text) {
    m_message = text;
}

void QMyLabel::SetNote(const QString& text) {
    if (text == m_note)
        return;
    m_note = text;
    update();
}

void QMyLabel::DropPicture() {
    for (QObject* child : children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget && !widget->isHidden())
            widget->hide();
    }
    SetFrame(QImage());
}

void QMyLabel::slot_BufferChange(ulong buffer, int width, int height) {
    SetFrame(FramePicture::Over(buffer, width, height));
}

void QMyLabel::slot_BufferChangeRgb32(ulong buffer, int width, int height) {
    SetFrame(FramePicture::Over(buffer, width, height, QImage::Format_RGB32));
}

bool QMyLabel::ShowsPicture() const {
    if (!m_frame.isNull())
        return true;
    for (QObject* child : children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget && !widget->isHidden())
            return true;
    }
    return false;
}

void QMyLabel::SetFrame(const QImage& frame) {
    const bool had = !m_frame.isNull();
    m_frame = frame;
    if (had != !m_frame.isNull())
        emit sig_pictureChanged();
    if (!m_frame.isNull())
        emit sig_newPicture();
    m_frameUnshown = !m_frame.isNull();
    // While a picture covers the surface, the background is filled only where the picture leaves it
    // bare, instead of under the whole picture for every frame.
    setAttribute(Qt::WA_OpaquePaintEvent, !m_frame.isNull() && autoFillBackground());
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
    // A renderer may draw into a child window of its own over this surface: its showing and hiding
    // count as the picture's.
    if (event->type() == QEvent::ChildAdded) {
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (child->isWidgetType())
            child->installEventFilter(this);
    } else if (event->type() == QEvent::ChildRemoved) {
        emit sig_pictureChanged();
    }
    return QLabel::event(event);
}

bool QMyLabel::eventFilter(QObject* watched, QEvent* event) {
    if (watched->parent() == this && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        emit sig_pictureChanged();
    return QLabel::eventFilter(watched, event);
}

void QMyLabel::paintEvent(QPaintEvent*) {
    // The palette has filled the background, or leaves that to this surface while a picture covers it;
    // the label's own text and picture are not painted.
    QPainter painter(this);
    if (testAttribute(Qt::WA_OpaquePaintEvent)) {
        const QBrush background = palette().brush(backgroundRole());
        painter.fillRect(0, 0, width(), kPictureOffset, background);
        painter.fillRect(0, kPictureOffset, kPictureOffset, height(), background);
    }
    // Under a frame picture the message would be painted over at once (the pane shows it in its strip
    // then): laying out and drawing its text for every frame was most of what painting a frame cost.
    const QString& text = m_message.isEmpty() ? m_note : m_message;
    if (!text.isEmpty() && m_frame.isNull()) {
        QFont font = painter.font();
        font.setPixelSize(qMax(1, height() / 8));
        painter.setFont(font);
        painter.setPen(Qt::red);
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, text);
    }
    if (!m_frame.isNull()) {
        // A renderer that draws at the surface's size hands over a picture that needs no scaling.
        if (m_frame.size() == size())
            painter.drawImage(kPictureOffset, kPictureOffset, m_frame);
        else
            painter.drawImage(kPictureOffset, kPictureOffset,
                              m_frame.scaled(size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
        if (m_frameUnshown)
            ++m_framesShown;
        m_frameUnshown = false;
    } else if (text.isEmpty() && !BackgroundPicture().isNull())
        painter.drawImage(2, 2, BackgroundPicture().scaled(size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
}
