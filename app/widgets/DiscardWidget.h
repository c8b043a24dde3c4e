#pragma once

#include <QWidget>

// Takes a widget off the screen and destroys it at the next pass of the event loop. Lists and
// tables remove entries while the entry's own signal is still being delivered from its own mouse
// handler; the entry must outlive that handler.
inline void DiscardWidget(QWidget* widget) {
    widget->hide();
    widget->deleteLater();
}
