#pragma once

#include <QTime>

// Daily device-clock synchronisation: bit 0 of isCheck switches it on, bits 1-7 pick the weekdays
// (1 Monday .. 7 Sunday); CheckTime is the second of the day it runs at.
struct TimeSyncSettings {
    int isCheck = 0;
    QTime CheckTime = QTime(0, 0, 0);
};
