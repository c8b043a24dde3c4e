// Logs "<message>: <n>ms" when the scope it guards took longer than the given time.
#pragma once

#include "vantor/Export.h"
#include "vantor/log.h"

#include <stdint.h>

namespace vantor {

class VANTOR_EXPORT LogIfSlow {
public:
    LogIfSlow(const char* tag, vantor_LogPriority priority, int timeoutMillis, const char* message);
    ~LogIfSlow();

private:
    LogIfSlow(const LogIfSlow&) = delete;
    LogIfSlow& operator=(const LogIfSlow&) = delete;

    const char* const mTag;
    const vantor_LogPriority mPriority;
    const int32_t mTimeoutMillis;
    const char* const mMessage;
    const int64_t mStart;
};

} // namespace vantor

#define VLOG_IF_SLOW(priority, timeoutMillis, message)                                                                 \
    vantor::LogIfSlow _logIfSlow(LOG_TAG, priority, timeoutMillis, message)
