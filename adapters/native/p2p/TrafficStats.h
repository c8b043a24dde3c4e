#pragma once
// Traffic record of one forward: totals and rates in KB/s, updated at most every 2 s.
#include <cstdint>
#include <mutex>

struct TrafficStats {
    int64_t startTime = 0;  // microseconds
    int64_t lastUpdate = 0; // microseconds
    uint64_t bytesReceived = 0;
    uint64_t bytesSent = 0;
    int32_t receivedSinceUpdate = 0;
    int32_t sentSinceUpdate = 0;
    float receiveRate = 0, sendRate = 0, totalRate = 0;
    float receiveAverage = 0, sendAverage = 0, totalAverage = 0;
    std::mutex lock;
};

void TrafficStats_Start(TrafficStats* s);
void TrafficStats_Add(TrafficStats* s, int received, int sent);
// The same with the current time in microseconds given (for tests).
void TrafficStats_AddAt(TrafficStats* s, int received, int sent, int64_t nowMicros);
