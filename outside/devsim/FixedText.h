// Text into the fixed, zero-ended character fields of the maker SDKs' records.
#pragma once

#include <cstddef>
#include <string>

namespace devsim {

// Copies text into a field of size bytes, cut to fit and always zero-ended (nothing when size is 0).
void copyText(char* field, size_t size, const std::string& text);

} // namespace devsim
