#pragma once

#include <QMetaType>

// The TV-wall editor's mode: laying out the wall, or editing decoder tours.
enum EDITMODE { EDITMODE_LAYOUT = 0, EDITMODE_TOUR = 1 };

Q_DECLARE_METATYPE(EDITMODE)
