#pragma once

// The progress slider's handle dragged through the X server, as the operator's mouse does.

#include "ClientE2EFixture.h"
#include "SliderPart.h"

#include <QTest>

#include <functional>

#ifdef VELMO_XDOTOOL
// Presses the handle, moves in four steps to the point that `target` gives (in slider coordinates,
// from the handle's and the groove's rectangles) and lets go there; `beforePress` runs just before
// each press. The handle moves on as a file plays: on a slow machine it can have left the point taken
// for it before the press arrives. A press that missed it (the slider is then not held) is let go
// and made again where the handle now is; a missed press seeks nothing. False when no press found
// the handle.
inline bool DragSliderHandle(QSlider* slider, const std::function<QPoint(const QRect&, const QRect&)>& target,
                             const std::function<void()>& beforePress) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        const QRect handle = SliderPart(slider, QStyle::SC_SliderHandle);
        const QPoint press = slider->mapToGlobal(handle.center());
        const QPoint to = slider->mapToGlobal(target(handle, SliderPart(slider, QStyle::SC_SliderGroove)));
        beforePress();
        if (!XButton(press, 1, true))
            return false;
        if (!QTest::qWaitFor([slider] { return slider->isSliderDown(); }, 2000)) {
            XButton(press, 1, false);
            QTest::qWait(200);
            continue;
        }
        for (int step = 1; step <= 4; ++step) {
            if (!XMove(press + (to - press) * step / 4))
                return false;
        }
        return XButton(to, 1, false);
    }
    return false;
}
#endif
