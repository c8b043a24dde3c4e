/*
 * Keeps one process-wide window pointer without owning it, null until set.
 */
#include "MainWindowLink.h"

namespace {
QObject* g_window = nullptr; // GUI thread only
}

QObject* MainWindowLink::Window() {
    return g_window;
}

void MainWindowLink::SetWindow(QObject* window) {
    g_window = window;
}
