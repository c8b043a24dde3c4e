// Reads a file, or a window of an open file descriptor, as a data source.
#pragma once

#include "vantor/DataSource.h"
#include "vantor/Mutex.h"

namespace vantor {

class VANTOR_EXPORT FileSource : public DataSource {
public:
    explicit FileSource(const char* filename);
    // Takes over fd; the window starts at offset and is length bytes long.
    FileSource(int fd, int64_t offset, int64_t length);

    status_t initCheck() const override;
    ssize_t readAt(int64_t offset, void* data, size_t size) override;
    status_t getSize(int64_t* size) override;

protected:
    ~FileSource() override;

private:
    int mFd;
    int64_t mOffset;
    int64_t mLength;
    Mutex mLock;
};

} // namespace vantor
