#pragma once

#include "DeviceAdapterTypes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

// The fields of a record query that belong to the client rather than to the adapters: the picture
// flag (byte 0), the device-kind byte (byte 1) and the request id (bytes 4-7) at the head, the
// source flag (0 device, 1 local) at the start of the tail, then the device's address text.
namespace RecordQueryFields {

inline bool IsPicture(const RecordQueryInfo& query) {
    return query.callerHead[0] != 0;
}
inline void SetPicture(RecordQueryInfo& query, bool picture) {
    query.callerHead[0] = picture ? 1 : 0;
}
inline void SetDeviceKind(RecordQueryInfo& query, uint8_t kind) {
    query.callerHead[1] = kind;
}
inline int32_t RequestId(const RecordQueryInfo& query) {
    int32_t id = 0;
    std::memcpy(&id, query.callerHead + 4, sizeof id);
    return id;
}
inline void SetRequestId(RecordQueryInfo& query, int32_t id) {
    std::memcpy(query.callerHead + 4, &id, sizeof id);
}
inline void SetSource(RecordQueryInfo& query, int32_t source) {
    std::memcpy(query.callerTail, &source, sizeof source);
}

// Copies at most size bytes of the text, up to its NUL, always leaving the field NUL-terminated.
inline void SetAddress(RecordQueryInfo& query, const char* text, size_t size) {
    constexpr size_t kField = sizeof query.callerTail - 4;
    const size_t length = std::min(strnlen(text, size), kField - 1);
    std::memcpy(query.callerTail + 4, text, length);
    query.callerTail[4 + length] = 0;
}
inline const char* Address(const RecordQueryInfo& query) {
    return reinterpret_cast<const char*>(query.callerTail + 4);
}

} // namespace RecordQueryFields
