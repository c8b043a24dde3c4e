// Writes at offsets of a file.
#pragma once

#include "vantor/Errors.h"
#include "vantor/Export.h"
#include "vantor/Mutex.h"
#include "vantor/RefCounted.h"

#include <stdint.h>
#include <sys/types.h>

namespace vantor {

class VANTOR_EXPORT FileWriter : public RefCounted {
public:
    // Creates or empties the file, readable and writable by its owner only.
    explicit FileWriter(const char* filename);
    // Takes over fd; every write offset is counted from offset.
    FileWriter(int fd, int64_t offset);

    virtual status_t initCheck() const;
    virtual ssize_t writeAt(int64_t offset, const void* data, size_t size);

protected:
    ~FileWriter() override;

private:
    int mFd;
    int64_t mOffset;
    Mutex mLock;

    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;
};

} // namespace vantor
