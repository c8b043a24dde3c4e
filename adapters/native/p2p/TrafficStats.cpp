/*
 * Counts traffic under the record's lock and derives rates from it. Start zeroes the counters and
 * sets both time marks; later adds feed the running totals and the current window, which is closed
 * by the first add at least 2 s after the last update.
 */
#include "TrafficStats.h"

#include "P2pTime.h"

void TrafficStats_Start(TrafficStats* s) {
    std::lock_guard<std::mutex> guard(s->lock);
    s->startTime = s->lastUpdate = P2pTime_NowMicros();
    s->bytesReceived = s->bytesSent = 0;
    s->receivedSinceUpdate = s->sentSinceUpdate = 0;
    s->receiveRate = s->sendRate = s->totalRate = 0;
    s->receiveAverage = s->sendAverage = s->totalAverage = 0;
}

void TrafficStats_AddAt(TrafficStats* s, int received, int sent, int64_t now) {
    std::lock_guard<std::mutex> guard(s->lock);
    if (received > 0) {
        s->bytesReceived += static_cast<uint64_t>(received);
        s->receivedSinceUpdate += received;
    }
    if (sent > 0) {
        s->bytesSent += static_cast<uint64_t>(sent);
        s->sentSinceUpdate += sent;
    }
    const int64_t sinceUpdate = now - s->lastUpdate;
    // The bytes are already counted, so they wait for a later add; without one the old rates
    // stand.
    if (sinceUpdate < 2000000)
        return;
    const double seconds = sinceUpdate / 1e6;
    // 4096 bytes over 2 s give 2 KB/s.
    s->receiveRate = static_cast<float>(s->receivedSinceUpdate / 1024.0 / seconds);
    s->sendRate = static_cast<float>(s->sentSinceUpdate / 1024.0 / seconds);
    s->totalRate = s->receiveRate + s->sendRate;
    // Averages span the time since the start, so idle periods lower them.
    const double sinceStart = (now - s->startTime) / 1e6;
    if (sinceStart > 0) {
        s->receiveAverage = static_cast<float>(s->bytesReceived / 1024.0 / sinceStart);
        s->sendAverage = static_cast<float>(s->bytesSent / 1024.0 / sinceStart);
        s->totalAverage = s->receiveAverage + s->sendAverage;
    }
    s->lastUpdate = now;
    s->receivedSinceUpdate = s->sentSinceUpdate = 0;
}

void TrafficStats_Add(TrafficStats* s, int received, int sent) {
    // The clock is read before locking, so a thread that waited may bring a time before
    // lastUpdate; the negative difference just leaves the window open.
    TrafficStats_AddAt(s, received, sent, P2pTime_NowMicros());
}
