// Writes the units of a stream to a file, from the first key frame on, exactly as they arrived, so that
// the file plays back through the same parser.
#ifndef VELMO_PLAYSDK_DATARECORDER_H
#define VELMO_PLAYSDK_DATARECORDER_H

#include "MediaUnit.h"

#include <cstdio>
#include <string>

namespace velmoplay {

class DataRecorder {
public:
    DataRecorder() = default;
    ~DataRecorder() { Stop(); }
    DataRecorder(const DataRecorder&) = delete;
    DataRecorder& operator=(const DataRecorder&) = delete;

    bool Start(const std::string& path);
    // False when the file could not take the unit; the recording is then closed.
    bool Write(const MediaUnit& unit);
    bool Stop();
    bool IsActive() const { return m_file != nullptr; }

private:
    FILE* m_file = nullptr;
    bool m_started = false;
};

} // namespace velmoplay

#endif
