/*
 * Sends each time query through a replaceable function pointer, or to the system clock without
 * one.
 */
#include "PaneClock.h"

#include <QDateTime>

namespace {
qint64 (*g_source)() = nullptr;
} // namespace

namespace PaneClock {

qint64 NowMs() {
    return g_source ? g_source() : QDateTime::currentMSecsSinceEpoch();
}

void SetSource(qint64 (*source)()) {
    g_source = source;
}

} // namespace PaneClock
