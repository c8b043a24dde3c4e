/*
 * Converts between seconds and the pixel position of a thumb on a scale. InitScale() must come
 * first, as it creates the strip and sets the total. A resize just sets a flag; the next paint
 * draws the ticks, works out where the last one falls and has LayOut() fit strip, thumb limits and
 * conversion range to it. Drags and double clicks run through ValueAt() and leave as signals,
 * while slot_SetCurNum() goes the other way, from value to position, without a signal.
 */
#include "CTimerSlider.h"

#include "CShapeWidget.h"
#include "CTimerLine.h"

#include <QPainter>

namespace {

const int kLeft = 16;
const int kTop = 20;

} // namespace

CTimerSlider::CTimerSlider(QWidget* parent) : QFrame(parent) {
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("CTimerSlider"));
    setWindowTitle(QStringLiteral("CTimerSlider"));
    resize(400, 20);
    setStyleSheet(QString());
    m_thumb = new CShapeWidget(this);
    connect(m_thumb, &CShapeWidget::sig_btnRelease, this, &CTimerSlider::slot_BtnRelease);
    connect(m_thumb, &CShapeWidget::sig_btnMove, this, &CTimerSlider::slot_BtnMoved);
    m_thumb->move(0, 0);
    m_thumb->show();
}

CTimerSlider::~CTimerSlider() = default;

void CTimerSlider::InitScale(int total, bool hourScale) {
    m_hourScale = hourScale ? 1 : 0;
    // A repeated call replaces the strip; deleting the old one also drops its connection.
    delete m_line;
    m_line = new CTimerLine(this, m_hourScale);
    connect(m_line, &CTimerLine::sig_mouseDbClick, this, &CTimerSlider::slot_MouseDbClice);
    m_line->AllocColors(total);
    m_total = total;
    m_scaleEndX = width() - 2 * kLeft;
    m_line->setGeometry(kLeft, kTop, width() - 2 * kLeft, hourScale ? 6 : 8);
    m_line->show();
    m_thumb->move(kLeft - m_thumb->width() / 2, kTop);
    // A new child widget is stacked above its older siblings, so the thumb has to be raised over
    // the strip again.
    m_thumb->raise();
}

void CTimerSlider::SetColors(const QRgb* colors) {
    if (m_line)
        m_line->SetColors(colors);
}

bool CTimerSlider::IsDragging() const {
    return m_thumb->IsPressed();
}

int CTimerSlider::ValueAt(int x, int y) {
    m_thumbPos = QPoint(x, y);
    // Taking off the half width leaves the length of the strip. With a minimum of 11, a thumb 10
    // wide and a scale end of 376 the span is 360, so x = 191 on the day scale gives 180 * 86400 /
    // 360 = 43200, which is noon.
    const qint64 span = m_scaleEndX - m_thumbMinX - m_thumbWidth / 2;
    if (span <= 0)
        return 0;
    return static_cast<int>((x - m_thumbMinX) * qint64(m_total) / span);
}

void CTimerSlider::slot_BtnMoved(int x, int y) {
    m_value = ValueAt(x, y);
    emit sig_SliderMoved(m_value);
}

void CTimerSlider::slot_BtnRelease(int x, int y) {
    m_value = ValueAt(x, y);
    emit sig_SliderReleased(m_value);
}

void CTimerSlider::slot_MouseDbClice(int x) {
    // The thumb's centre lands on the clicked point of the strip.
    const QPoint at(x + m_thumbMinX, m_thumb->y());
    m_value = ValueAt(at.x(), at.y());
    m_thumb->move(at);
    emit sig_SliderMoved(m_value);
    emit sig_MouseDbCLick(m_value);
}

void CTimerSlider::slot_SetCurNum(int v) {
    if (m_total <= 0)
        return;
    if (m_hourScale) {
        // Second 5025 of the day, 01:23:45, becomes 1425 within its hour.
        m_value = v % 3600;
        if (v > 0 && m_value == 0)
            m_value = 3599; // a whole hour puts the thumb at the end of the scale
    } else {
        // The hour comes from the stored value, so 7500 (02:05:00) with v = 600 gives 7800. The
        // limit of 23 covers a thumb at the far end, where 86400 / 3600 would be 24.
        const int hour = qMin(m_value / 3600, 23);
        m_value = hour * 3600 + (v == 3600 ? 3599 : v);
    }
    const qint64 span = m_scaleEndX - m_thumbMinX - m_thumbWidth / 2;
    const int x = static_cast<int>(span * m_value / m_total) + m_thumbMinX;
    m_thumb->move(x, m_thumb->y());
    m_thumbPos = m_thumb->pos();
}

void CTimerSlider::resizeEvent(QResizeEvent* event) {
    m_layoutPending = true;
    QFrame::resizeEvent(event);
}

void CTimerSlider::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setPen(Qt::black);
    const int stripHeight = m_hourScale ? 8 : 10;
    const int bottom = kTop + stripHeight;
    const int divisions = m_hourScale ? 60 : 24;
    // Whole pixels per division: at a width of 400, 368 / 24 gives 15, so the last tick of the day
    // scale lies at 376 and not at 384.
    const int step = (width() - 2 * kLeft) / divisions;
    for (int k = 0; k <= divisions; ++k) {
        const int x = kLeft + k * step;
        const bool labelled = !m_hourScale || k % 5 == 0;
        painter.drawLine(x, m_hourScale && labelled ? kTop - 6 : kTop - 3, x, bottom);
        if (labelled)
            painter.drawText(QRect(x - 18, 0, 35, 20), Qt::AlignCenter, QString::number(k));
    }
    const int endX = kLeft + divisions * step;
    painter.drawLine(kLeft, kTop, endX, kTop);
    painter.drawLine(kLeft, bottom, endX, bottom);
    if (m_line && m_layoutPending)
        LayOut(endX, stripHeight);
}

void CTimerSlider::LayOut(int endX, int stripHeight) {
    m_layoutPending = false;
    m_line->setGeometry(kLeft, kTop, endX - kLeft, stripHeight - 2);
    m_thumbWidth = m_thumb->width();
    const int minX = kLeft - m_thumbWidth / 2;
    const int thumbY = kTop + stripHeight - 2; // the thumb hangs below the strip
    if (m_thumbMinX == minX && m_scaleEndX == endX && m_thumbY == thumbY)
        return;
    m_thumb->SetLimits(kLeft, endX);
    int x = minX;
    // Uses the old geometry, so it must be read before the fields below change. Going from a span
    // of 360 to 720, a thumb 180 pixels from the old minimum lands 360 from the new one.
    const qint64 oldSpan = m_scaleEndX - m_thumbMinX - m_thumbWidth / 2;
    // The thumb keeps its place on the scale; at the first layout (no minimum yet) it starts at 0.
    if (m_thumbMinX != 0 && oldSpan > 0)
        x = static_cast<int>((m_thumb->x() - m_thumbMinX) * qint64(endX - kLeft) / oldSpan) + minX;
    m_thumbMinX = minX;
    m_scaleEndX = endX;
    m_thumbY = thumbY;
    m_thumb->move(x, m_thumbY);
    m_thumbPos = m_thumb->pos();
}
