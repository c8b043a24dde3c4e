// Writes the units of a stream to a file, from the first key frame on, exactly as they arrived, so that
// the file plays back through the same parser. A write the file does not take ends the recording: the
// file keeps what was written before, and the error stays readable until the next start.
#ifndef VELMO_PLAYSDK_DATARECORDER_H
#define VELMO_PLAYSDK_DATARECORDER_H

#include "MediaUnit.h"

#include <string>

namespace velmoplay {

class DataRecorder {
public:
    DataRecorder() = default;
    ~DataRecorder() { Stop(); }
    DataRecorder(const DataRecorder&) = delete;
    DataRecorder& operator=(const DataRecorder&) = delete;

    // False (and Error() tells why) when the file cannot be created.
    bool Start(const std::string& path);
    // False when the file could not take the unit; the recording is then closed.
    bool Write(const MediaUnit& unit);
    bool Stop();
    bool IsActive() const { return m_fd >= 0; }
    // The errno of the failed open or write that ended the last recording; 0 while it runs.
    int Error() const { return m_error; }

private:
    bool WriteAll(const uint8_t* data, size_t size);
    void Fail(int error);

    int m_fd = -1;
    bool m_started = false;
    int m_error = 0;
};

} // namespace velmoplay

#endif
