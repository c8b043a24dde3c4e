#pragma once

#include <QWidget>

class QSlider;

// The progress slider of a played file: a horizontal slider under a drawn scale whose first and last
// ticks carry the range's ends.
class CLinSliderWidget : public QWidget {
    Q_OBJECT

public:
    explicit CLinSliderWidget(QWidget* parent = nullptr);

    int value() const;
    void setValue(int value);
    void setRange(int minimum, int maximum);
    QSlider* Slider() const { return m_slider; }

signals:
    void sliderReleased();
    void sliderPressed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSlider* m_slider;
    int m_minimum;
    int m_maximum;
    int m_divisions = 20;
};
