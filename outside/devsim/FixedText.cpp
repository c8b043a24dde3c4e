/*
 * Cuts text to fit a field: 10 bytes into 8 keep 7 and a zero.
 */
#include "FixedText.h"

#include <algorithm>
#include <cstring>

namespace devsim {

void copyText(char* field, size_t size, const std::string& text) {
    if (size == 0)
        return;
    const size_t n = std::min(size - 1, text.size());
    memcpy(field, text.data(), n);
    field[n] = 0;
}

} // namespace devsim
