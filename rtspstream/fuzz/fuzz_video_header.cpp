// Fuzzes the H.264 and MPEG-4 picture-size parser.
#include "VideoHeaderParser.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536)
        return 0;
    // An exact-size copy, so that any read past the end is caught.
    std::vector<unsigned char> buffer(data, data + size);
    int width = 0, height = 0;
    ParseVideoHeader(buffer.data(), static_cast<int>(buffer.size()), &width, &height);
    ParsePpsId(buffer.data(), static_cast<int>(buffer.size()));
    return 0;
}
