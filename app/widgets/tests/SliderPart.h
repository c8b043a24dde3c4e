#pragma once

// Where a slider's style draws one of its parts (the handle, the groove), in slider coordinates.

#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

inline QRect SliderPart(QSlider* slider, QStyle::SubControl part) {
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.subControls = QStyle::SC_All;
    return slider->style()->subControlRect(QStyle::CC_Slider, &option, part, slider);
}
