#pragma once

#include <qwindowdefs.h>

#include <cstdint>

// A playback or download of a time range of one device channel, kept by the playback store under its
// session id. Times are seconds since 1970.
struct TimePlaybackEntry {
    int32_t nPlayId = 0;
    int32_t tStart = 0;    // start of the range
    int32_t tPlayFrom = 0; // where playback starts; a seek moves it
    int32_t tEnd = 0;      // end of the range
    int32_t nDevId = 0;
    int32_t nChannel = 0;
    int32_t nWndNo = -1;         // playback pane 0-8
    QWidget* pPlayWnd = nullptr; // the pane's render widget
    WId hPlayWnd = 0;            // the pane's native window
};
