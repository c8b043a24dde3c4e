// Fuzzes the SPS size reader on whole buffers, as the depacketiser hands them (start code, NAL
// unit), and with the start code put in front of the input.
#include "SpsReader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096)
        return 0;
    int width = 0, height = 0;
    ParseSpsSize(data, static_cast<int>(size), &width, &height);
    std::vector<uint8_t> framed{0, 0, 0, 1, 0x67};
    framed.insert(framed.end(), data, data + size);
    ParseSpsSize(framed.data(), static_cast<int>(framed.size()), &width, &height);
    return 0;
}
