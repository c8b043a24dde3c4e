#include "DataRecorder.h"

namespace velmoplay {

bool DataRecorder::Start(const std::string& path) {
    if (m_file || path.empty())
        return false;
    m_file = std::fopen(path.c_str(), "wb");
    m_started = false;
    return m_file != nullptr;
}

bool DataRecorder::Write(const MediaUnit& unit) {
    if (!m_file)
        return false;
    if (!m_started) {
        if (!unit.IsKey())
            return true;
        m_started = true;
    }
    if (std::fwrite(unit.bytes.data(), 1, unit.bytes.size(), m_file) == unit.bytes.size())
        return true;
    Stop();
    return false;
}

bool DataRecorder::Stop() {
    if (!m_file)
        return false;
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    m_started = false;
    return closed;
}

} // namespace velmoplay
