/*
 * Draws a scale of 20 equal steps above a QSlider it wraps, and passes the slider's press and
 * release signals on as its own. setRange keeps a copy of the limits for the scale, while the
 * current value lives in the slider alone.
 */
#include "CLinSliderWidget.h"

#include <QPainter>
#include <QSlider>

CLinSliderWidget::CLinSliderWidget(QWidget* parent)
    : QWidget(parent), m_slider(new QSlider(Qt::Horizontal, this)), m_minimum(m_slider->minimum()),
      m_maximum(m_slider->maximum()) {
    m_slider->setObjectName(QStringLiteral("slider"));
    connect(m_slider, &QSlider::sliderReleased, this, &CLinSliderWidget::sliderReleased);
    connect(m_slider, &QSlider::sliderPressed, this, &CLinSliderWidget::sliderPressed);
}

int CLinSliderWidget::value() const {
    return m_slider->value();
}

void CLinSliderWidget::setValue(int value) {
    m_slider->setValue(value);
}

void CLinSliderWidget::setRange(int minimum, int maximum) {
    m_minimum = minimum;
    m_maximum = maximum;
    m_slider->setRange(minimum, maximum);
}

void CLinSliderWidget::paintEvent(QPaintEvent*) {
    const int left = 16;
    const int y = height() / 2 - 10;
    // Steps are whole pixels: at width 719, (719 - 32) / 20 = 34, so the line ends at 16 + 680 =
    // 696, not at the right margin.
    const int step = (width() - 2 * left) / m_divisions;
    const int valueStep = (m_maximum - m_minimum) / m_divisions;
    QPainter painter(this);
    painter.setPen(Qt::black);
    for (int k = 0; k <= m_divisions; ++k) {
        const int x = left + k * step;
        const bool end = k == 0 || k == m_divisions;
        painter.drawLine(x, end ? y - 10 : y - 5, x, y);
        if (end)
            painter.drawText(QRect(x - 18, y - 20, 35, 20), Qt::AlignCenter, QString::number(k * valueStep));
    }
    const int lastX = left + m_divisions * step;
    painter.drawLine(left, y, lastX, y);
    // The slider is placed here, not by a layout, so that its ends follow the drawn line after
    // each resize.
    m_slider->setGeometry(left, y, lastX - left, m_slider->height());
}
