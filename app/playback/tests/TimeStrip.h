#pragma once

// The colour strip of a scale of a playback grid's time bar, for the whole-client checks.

#include "CVideoPane.h"

#include <QWidget>

// The strip (a CTimerLine, whose class stays inside its library) of the scale with the object name
// scale ("m_dayWidget", "m_hourWidget"), or null.
inline QWidget* TimeStrip(CVideoPane* grid, const char* scale) {
    auto* frame = grid->findChild<QWidget*>(QLatin1String(scale));
    if (!frame)
        return nullptr;
    for (QWidget* child : frame->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (qstrcmp(child->metaObject()->className(), "CTimerLine") == 0)
            return child;
    }
    return nullptr;
}
