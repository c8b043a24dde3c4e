// Base64 of RFC 4648 (standard alphabet, '=' padding, no line breaks).
#pragma once

#include "vantor/Export.h"
#include "vantor/RefCounted.h"

#include <stddef.h>

namespace vantor {

class VBuffer;
class VString;

// The decoded bytes; null for a length that is not a multiple of 4, a foreign character, a
// misplaced '=' or three '=' at the end. The empty text gives an empty buffer.
VANTOR_EXPORT sp<VBuffer> decodeBase64(const VString& s);
VANTOR_EXPORT void encodeBase64(const void* data, size_t size, VString* out);

} // namespace vantor
