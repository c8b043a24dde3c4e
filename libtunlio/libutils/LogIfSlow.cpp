/*
 * Times a scope: the constructor takes the start time and the destructor logs the message if the
 * limit was exceeded.
 */
#include "vantor/LogIfSlow.h"

#include "vantor/Timers.h"

namespace vantor {

LogIfSlow::LogIfSlow(const char* tag, vantor_LogPriority priority, int timeoutMillis, const char* message)
    : mTag(tag), mPriority(priority), mTimeoutMillis(timeoutMillis), mMessage(message),
      mStart(systemTime(SYSTEM_TIME_BOOTTIME)) {}

LogIfSlow::~LogIfSlow() {
    // Nanoseconds are cut to whole milliseconds: 10.9 ms counts as 10, which a limit of 10 lets
    // pass silently.
    const int durationMillis = int((systemTime(SYSTEM_TIME_BOOTTIME) - mStart) / 1000000);
    if (durationMillis > mTimeoutMillis)
        __vantor_log_print(mPriority, mTag, "%s: %dms", mMessage, durationMillis);
}

} // namespace vantor
