// Multi-line hex rendering: 16 bytes a row, offset, hex columns and printable text.
#pragma once

#include "vantor/Export.h"

#include <stddef.h>

namespace vantor {

class VString;

// Appends the lines to appendTo, or logs them at VANTOR_LOG_INFO under "hexdump" when it is null.
VANTOR_EXPORT void hexdump(const void* data, size_t size, size_t indent = 0, VString* appendTo = nullptr);

} // namespace vantor
