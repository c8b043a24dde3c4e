// Cuts buffered stream bytes into frames, each a length word followed by that many bytes, and
// passes whole ones to onParse(). offset and length come back describing the unconsumed rest.
#define LOG_TAG "VIZOParser"
#include "vantor/VIZOParser.h"

#include "vantor/ByteUtils.h"
#include "vantor/log.h"

#include <string.h>

namespace vantor {

VIZOParser::VIZOParser(uint32_t size) : IParser(size) {}

int VIZOParser::handling(uint32_t& offset, uint32_t& length) {
    uint32_t off = offset;
    uint32_t len = length;
    while (len > 8) {
        const uint8_t* p = mBuffer + off;
        const uint32_t word = U32_AT(p);
        if (word == 0) {
            off += 4;
            len -= 4;
            continue;
        }
        // A frame must hold its sequence word and fit the buffer whole, or it could never complete.
        if (word < 4 || word > mCapacity - 4 || mCapacity < 4) {
            int32_t raw;
            memcpy(&raw, p, 4);
            VLOGE("invalid packet: %d", raw);
            resetDataBuffer();
            return -1;
        }
        // The bound on word keeps this sum within mCapacity, so it cannot wrap.
        const uint32_t frameSize = word + 4;
        if (len < frameSize)
            break;
        // A non-zero result stops the loop with this frame still unconsumed.
        if (onParse(p, frameSize) != 0)
            break;
        off += frameSize;
        len -= frameSize;
    }
    offset = off;
    length = len;
    return 0;
}

} // namespace vantor
