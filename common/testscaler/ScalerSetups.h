#pragma once

// Counts libswscale's messages while it lives, down to debug level: a scaler set up to give RGB of an
// odd width says so, and nothing else a scaler does afterwards speaks at that level. One at a time.

extern "C" {
#include <libavutil/log.h>
}

#include <atomic>
#include <cstdarg>
#include <cstring>

class ScalerSetups {
public:
    ScalerSetups() {
        s_count = 0;
        m_level = av_log_get_level();
        av_log_set_level(AV_LOG_DEBUG);
        av_log_set_callback(&Count);
    }
    ~ScalerSetups() {
        av_log_set_callback(&av_log_default_callback);
        av_log_set_level(m_level);
    }
    ScalerSetups(const ScalerSetups&) = delete;
    ScalerSetups& operator=(const ScalerSetups&) = delete;

    // The messages since the last call.
    int Take() { return s_count.exchange(0); }

private:
    static void Count(void* object, int, const char*, va_list) {
        const AVClass* objectClass = object ? *static_cast<const AVClass* const*>(object) : nullptr;
        if (objectClass && std::strcmp(objectClass->class_name, "SWScaler") == 0)
            ++s_count;
    }
    static inline std::atomic<int> s_count{0};
    int m_level;
};
