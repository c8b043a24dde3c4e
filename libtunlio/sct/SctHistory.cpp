// Receiver's histories: the ACK history that times ACK/ACK2 round trips, and the packet history
// that measures the arrival speed and, with probe pairs, the link capacity.
#include "vantor/Sct.h"

#include <string.h>

extern "C" {

// The ring holds at most SCT_ACK_HISTORY - 1 records, because equal indices mean an empty history.
void ACKhistory_store(SCTAckHistory* h, int32_t serial, int32_t ackNumber) {
    SCTAckRecord& r = h->records[h->writeIndex];
    r.serial = serial;
    r.ackNumber = ackNumber;
    r.timeUs = Win32Clock_gettime();
    h->writeIndex = (h->writeIndex + 1) % SCT_ACK_HISTORY;
    // Catching up with the oldest record would make a full ring look empty, so that record is
    // given up.
    if (h->writeIndex == h->oldestIndex)
        h->oldestIndex = (h->oldestIndex + 1) % SCT_ACK_HISTORY;
}

// Finds the ACK that an ACK2 answers and returns the round trip in microseconds, or -1 for an
// unknown serial. The match and all older records are dropped: once serial 7 is answered, a late
// answer to 5 returns -1.
int32_t ACKhistory_acknowledge(SCTAckHistory* h, int32_t serial, int32_t* ackNumber) {
    for (int32_t i = h->oldestIndex; i != h->writeIndex; i = (i + 1) % SCT_ACK_HISTORY) {
        if (h->records[i].serial != serial)
            continue;
        if (ackNumber)
            *ackNumber = h->records[i].ackNumber;
        // The mask keeps the result from going negative, where onAck2 would take it for an unknown
        // serial.
        int32_t rtt = int32_t((Win32Clock_gettime() - h->records[i].timeUs) & 0x7fffffff);
        int32_t next = (i + 1) % SCT_ACK_HISTORY;
        // The match was the newest record, so nothing is left and the ring starts again at slot 0.
        if (next == h->writeIndex) {
            h->writeIndex = h->oldestIndex = 0;
            h->records[0].serial = -1;
        } else {
            h->oldestIndex = next;
        }
        return rtt;
    }
    return -1;
}

void PKTHistroty_Init(SCTPktHistory* h) {
    memset(h->counts, 0, sizeof h->counts);
    memset(h->windowStart, 0, sizeof h->windowStart);
    for (int i = 0; i < SCT_PKT_WINDOWS; ++i)
        h->gaps[i] = 1000;
    h->probeIndex = h->windowIndex = 0;
    h->lastSendTime = 0;
    h->minSendGap = 1000000;
    h->probe1Time = h->probe2Time = 0;
    h->resetTime = Win32Clock_gettime();
}

void PKTHistroty_onPktArrival(SCTPktHistory* h, uint64_t now) {
    int32_t w = h->windowIndex;
    // The first packet moves the window's start to its own arrival, replacing the time
    // PKTHistory_AddUpPkt set when it opened the window.
    if (h->counts[w] == 0)
        h->windowStart[w] = now;
    h->counts[w]++;
    // More than half a second of silence starts a new burst; the speed estimate then skips windows
    // that began earlier.
    if (now > h->lastArrival + 500000000ull)
        h->burstStart = now;
    h->lastArrival = now;
}

// Opens the next window over the oldest one. sct_receiver_patrol calls this on each pass, so the
// patrol's pace sets the window length.
void PKTHistory_AddUpPkt(SCTPktHistory* h, uint64_t now) {
    if (h->burstStart == 0 || h->lastArrival == 0)
        return;
    h->windowIndex = (h->windowIndex + 1) % SCT_PKT_WINDOWS;
    h->counts[h->windowIndex] = 0;
    h->windowStart[h->windowIndex] = now;
}

// Packets per second over the current burst's windows, timed from the earliest start: 30 and 20
// packets since 100 ms ago give 500. A result of 1 stands for "not measured", which sct_ack_if_due
// tests for.
int32_t PKTHistroty_getPktRcvSpeed(SCTPktHistory* h, uint64_t now) {
    int64_t sum = 0;
    int n = 0;
    uint64_t earliest = UINT64_MAX;
    for (int i = 0; i < SCT_PKT_WINDOWS; ++i) {
        if (h->windowStart[i] < h->burstStart)
            continue;
        sum += h->counts[i];
        n++;
        if (h->windowStart[i] < earliest)
            earliest = h->windowStart[i];
    }
    if (n <= 1)
        return 1;
    // The fallback counts every window as a tenth of a second long.
    if (earliest >= now) // the windows cannot start after now; treat as no time elapsed
        return int32_t(sum * 10 / n);
    return int32_t(sum * 1000000000ll / int64_t(now - earliest));
}

void PKTHistroty_probe1Arrival(SCTPktHistory* h, uint64_t now) {
    h->probe1Time = now / 1000;
}

void PKTHistroty_probe2Arrival(SCTPktHistory* h, uint64_t now) {
    h->probe2Time = now / 1000;
    // The pair's spacing in microseconds replaces the oldest gap. processData calls this only when
    // the second probe directly follows its own first.
    h->gaps[h->probeIndex] = int32_t(h->probe2Time - h->probe1Time);
    h->probeIndex = (h->probeIndex + 1) % SCT_PKT_WINDOWS;
}

// Packets per second from the mean probe gap, with each gap first limited to between an eighth and
// eight times the median. With a median of 100 microseconds, a stray gap of 5000 counts as 800. A
// mean of 100 gives 10000.
int32_t PKTHistroty_getBandwidth(SCTPktHistory* h) {
    // The selection reorders its input, so it works on a copy; gaps must keep its ring order for
    // probeIndex.
    memcpy(h->scratch, h->gaps, sizeof h->scratch);
    stdint_nth_element(h->scratch, 0, SCT_PKT_WINDOWS - 1, SCT_PKT_WINDOWS / 2);
    int64_t median = h->scratch[SCT_PKT_WINDOWS / 2];
    int64_t sum = 0;
    for (int i = 0; i < SCT_PKT_WINDOWS; ++i) {
        int64_t g = h->gaps[i];
        if (g < median / 8)
            g = median / 8;
        if (g > median * 8)
            g = median * 8;
        sum += g;
    }
    int64_t average = sum / SCT_PKT_WINDOWS;
    // Gaps under a microsecond can average to zero, which must not reach the division.
    if (average <= 0)
        return 0;
    return stdint_ceil(1000000.0f / float(average));
}

void PKTHistroty_onPktSent(SCTPktHistory* h, uint64_t now) {
    int32_t t = int32_t(now / 1000);
    int32_t gap = t - h->lastSendTime;
    // Sends within the same microsecond give a gap of zero and are left out, so the minimum stays
    // positive.
    if (gap > 0 && gap < h->minSendGap)
        h->minSendGap = gap;
    h->lastSendTime = t;
}

} // extern "C"
