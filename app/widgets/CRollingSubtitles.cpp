#include "CRollingSubtitles.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QTimerEvent>

CRollingSubtitles::CRollingSubtitles(QWidget* parent) : QWidget(parent) {
    m_label = new QLabel(QString(112, QLatin1Char(' ')), this);
    // Notices carry device and user names: shown as they are, never read as markup.
    m_label->setTextFormat(Qt::PlainText);
    m_label->adjustSize();
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_animation = new QPropertyAnimation(m_label, "geometry", this);
    LayoutAnimation();
    connect(this, &CRollingSubtitles::sig_nextItem, this, &CRollingSubtitles::slot_nextItem);
    // Queued: runs after every handler of the signal has set the next text.
    connect(this, &CRollingSubtitles::sig_nextItem, this, &CRollingSubtitles::ShowLabelWithText, Qt::QueuedConnection);
    ShowLabelWithText();
}

void CRollingSubtitles::ShowLabelWithText() {
    // A label without visible text shows nothing: hidden, its passes repaint nothing.
    m_label->setVisible(!m_label->text().trimmed().isEmpty());
}

CRollingSubtitles::~CRollingSubtitles() {
    if (m_nTimerId != 0)
        Stop();
}

void CRollingSubtitles::slot_nextItem() {}

void CRollingSubtitles::Start() {
    // A second start restarts rather than adding a second timer.
    if (m_nTimerId != 0)
        killTimer(m_nTimerId);
    m_animation->start();
    m_nTimerId = startTimer(m_nTravel * kPeriodMsPerPixel);
}

void CRollingSubtitles::Stop() {
    m_animation->stop();
    if (m_nTimerId != 0)
        killTimer(m_nTimerId);
    m_nTimerId = 0;
}

void CRollingSubtitles::SetText(const QString& text) {
    m_label->setText(text);
    m_label->adjustSize();
    ShowLabelWithText();
    if (m_label->width() > m_animation->startValue().toRect().width())
        LayoutAnimation();
}

void CRollingSubtitles::LayoutAnimation() {
    // Read before the animation is touched: a running one moves the label back to its old size.
    const QSize label = m_label->size();
    m_nTravel = width() + label.width();
    m_animation->setDuration(m_nTravel * kPassMsPerPixel);
    const QRect from(width(), (height() - label.height()) / 2, label.width(), label.height());
    m_animation->setStartValue(from);
    m_animation->setEndValue(from.translated(-m_nTravel, 0));
    if (m_nTimerId != 0) {
        Stop();
        Start();
    }
}

void CRollingSubtitles::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayoutAnimation();
}

void CRollingSubtitles::timerEvent(QTimerEvent* event) {
    if (event->timerId() != m_nTimerId) {
        QWidget::timerEvent(event);
        return;
    }
    emit sig_nextItem();
    m_animation->stop();
    m_animation->start();
}

void CRollingSubtitles::mousePressEvent(QMouseEvent* event) {
    if (event->buttons() == Qt::LeftButton)
        emit sig_mousePress();
    QWidget::mousePressEvent(event);
}
