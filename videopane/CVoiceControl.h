#pragma once

#include <QMenu>

class QSlider;

// The pop-up volume menu of the monitor toolbar: one vertical slider from 1 to 10.
class CVoiceControl : public QMenu {
    Q_OBJECT

public:
    CVoiceControl();

    QSlider* Slider() const { return m_slider; }

private:
    QSlider* m_slider;
};
