// Small helpers of the peer-to-peer layer.
#pragma once

#include "vantor/Export.h"
#include "vantor/VString.h"
#include "vantor/Vector.h"

#include <stddef.h>

namespace vantor {

// Splits text at every separator, left to right; an empty last piece is dropped, empty inner
// pieces are kept.
VANTOR_EXPORT void splitString(const VString& text, const char* separator, Vector<VString>& out);
VANTOR_EXPORT void delay(int ms);
VANTOR_EXPORT void sleepMs(int ms);
// Copies text (null: empty) into a field of size bytes, cut and always terminated.
void copyText(char* field, size_t size, const char* text);

} // namespace vantor
