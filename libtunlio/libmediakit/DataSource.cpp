/*
 * Gives the answers of a source with nothing more to offer: no size, flags, reconnection or URI,
 * and the MIME type for arbitrary bytes.
 */
#include "vantor/DataSource.h"

namespace vantor {

status_t DataSource::getSize(int64_t* size) {
    *size = 0;
    return ERROR_UNSUPPORTED;
}

uint32_t DataSource::flags() {
    return 0;
}

status_t DataSource::reconnectAtOffset(int64_t) {
    return ERROR_UNSUPPORTED;
}

Utf8String DataSource::getUri() {
    return Utf8String();
}

Utf8String DataSource::getMIMEType() const {
    return Utf8String("application/octet-stream");
}

} // namespace vantor
