// Random-access input of bytes.
#pragma once

#include "vantor/Errors.h"
#include "vantor/Export.h"
#include "vantor/MediaErrors.h"
#include "vantor/RefCounted.h"
#include "vantor/Utf8String.h"

#include <stdint.h>
#include <sys/types.h>

namespace vantor {

class VANTOR_EXPORT DataSource : public RefCounted {
public:
    // Each value is a bit of its own, so several fit in one mask: 1 | 8 = 9 stands for
    // kWantsPrefetching with kIsHTTPBasedSource.
    enum Flags {
        kWantsPrefetching = 1,
        kStreamedFromLocalHost = 2,
        kIsCachingDataSource = 4,
        kIsHTTPBasedSource = 8,
    };

    DataSource() {}

    virtual status_t initCheck() const = 0;
    // Bytes read (short at the end, 0 past it) or a negative status.
    virtual ssize_t readAt(int64_t offset, void* data, size_t size) = 0;
    // From here on the methods are not pure, so a source has to implement only initCheck and
    // readAt.
    virtual status_t getSize(int64_t* size);
    virtual uint32_t flags();
    virtual status_t reconnectAtOffset(int64_t offset);
    virtual Utf8String getUri();
    virtual Utf8String getMIMEType() const;

protected:
    // Protected, so outside code cannot delete a source directly; its lifetime follows the
    // reference count.
    ~DataSource() override {}

private:
    DataSource(const DataSource&) = delete;
    DataSource& operator=(const DataSource&) = delete;
};

} // namespace vantor
