// Clocks of the SCT layer: monotonic time for every timer, wall-clock time for texts.
#include "SctClock.h"
#include "vantor/Sct.h"

#include <atomic>
#include <stdio.h>
#include <sys/select.h>
#include <time.h>

namespace {
// Supplies monotonic and real-time readings, calendar texts and sleeps. The monotonic getters all
// go through Win32Clock_gettime, which adds this shared shift, so one sct_advance_clock call moves
// them together. Real-time readings, calendar texts and sleeps ignore the shift. It is atomic
// because it is read and raised without a lock.
std::atomic<uint64_t> g_shiftNs{0};

void sleepBySelect(int64_t us) {
    if (us < 0)
        us = 0;
    timeval tv;
    tv.tv_sec = us / 1000000;
    tv.tv_usec = us % 1000000;
    // With no descriptors to watch, select only waits out the time given; 2500000 µs is passed as
    // 2 s and 500000 µs.
    select(0, nullptr, nullptr, nullptr, &tv);
}

bool readCalendar(tm* out, bool utc) {
    time_t t = time(nullptr);
    // The _r calls fill the caller's record, so threads do not share a static result.
    return (utc ? gmtime_r(&t, out) : localtime_r(&t, out)) != nullptr;
}
} // namespace

uint64_t sct_now_ns() {
    return Win32Clock_gettime() * 1000;
}

void sct_advance_clock(uint64_t ns) {
    g_shiftNs += ns;
}

extern "C" {

uint64_t Win32Clock_gettime(void) {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ns = uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec) + g_shiftNs.load();
    // The shift is added before the cut to microseconds, so two shifts of 500 ns still add up to
    // one microsecond.
    return ns / 1000;
}

uint64_t get64systime(uint64_t* ns) {
    uint64_t v = Win32Clock_gettime() * 1000;
    if (ns)
        *ns = v;
    return v;
}

uint64_t get64nowtime(uint64_t* us) {
    uint64_t v = Win32Clock_gettime();
    if (us)
        *us = v;
    return v;
}

int getsystimeofday(int64_t* seconds, int64_t* microseconds) {
    uint64_t us = Win32Clock_gettime();
    if (seconds)
        *seconds = int64_t(us / 1000000);
    if (microseconds)
        *microseconds = int64_t(us % 1000000);
    return 0;
}

int getsystimespec(int64_t* seconds, int64_t* nanoseconds) {
    uint64_t us = Win32Clock_gettime();
    if (seconds)
        *seconds = int64_t(us / 1000000);
    if (nanoseconds)
        *nanoseconds = int64_t(us % 1000000) * 1000;
    return 0;
}

int getrealtimespec(int64_t* seconds, int64_t* nanoseconds) {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    if (seconds)
        *seconds = ts.tv_sec;
    // Cut to whole microseconds, as in getsystimespec: 123456789 becomes 123456000.
    if (nanoseconds)
        *nanoseconds = (ts.tv_nsec / 1000) * 1000;
    return 0;
}

int get64realtime(int64_t* us) {
    int64_t s = 0, ns = 0;
    getrealtimespec(&s, &ns);
    if (us)
        *us = s * 1000000 + ns / 1000;
    return 0;
}

int64_t get_real_time_usec(void) {
    int64_t us = 0;
    get64realtime(&us);
    return us;
}

int64_t get_real_time_msec(void) {
    return get_real_time_usec() / 1000;
}

int get_common_time(char* buffer) {
    tm t;
    if (!buffer || !readCalendar(&t, true))
        return 0;
    // UTC text. A four-digit year gives 19 characters, so the buffer needs 20 bytes with the
    // terminator.
    return sprintf(buffer, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                   t.tm_min, t.tm_sec);
}

int get_time_mdhms(char* buffer) {
    tm t;
    if (!buffer || !readCalendar(&t, false))
        return 0;
    // Local time, unlike get_common_time; 14 characters plus the terminator.
    return sprintf(buffer, "%02d-%02d-%02d_%02d_%02d", t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
}

void sleep_usec(int64_t us) {
    sleepBySelect(us);
}

void sleep_msec(int64_t ms) {
    sleepBySelect(ms * 1000);
}

} // extern "C"
