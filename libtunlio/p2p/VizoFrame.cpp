/*
 * Builds VIZO packets and prints bytes for debugging. A packet is an 8-byte head, holding a length
 * word and a sequence, followed by one TLV with a 4-byte head and its value. packetVIZO()
 * allocates the buffer and has vizo_head() and packetTLV() fill their parts.
 */
#include "vantor/VizoFrame.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>

namespace vantor {

namespace {

void putBE32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

void putLE16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

} // namespace

int vizo_head(uint8_t* buffer, uint32_t bufferSize, uint32_t sequence, const void*, uint32_t bodyLength) {
    if (buffer == nullptr || bufferSize < 8 || bodyLength > UINT32_MAX - 4)
        return -1;
    // The length word counts the sequence and the body but not itself; it is big-endian, while the
    // sequence keeps the host's byte order.
    putBE32(buffer, bodyLength + 4);
    memcpy(buffer + 4, &sequence, 4);
    return 8;
}

int packetTLV(uint8_t* buffer, uint32_t bufferSize, uint16_t type, const void* value, uint32_t valueLength) {
    // bufferSize is compared with 4 before the subtraction, which would otherwise wrap for a tiny
    // buffer.
    if (buffer == nullptr || valueLength > 0xFFFF || bufferSize < 4 || valueLength > bufferSize - 4 ||
        (value == nullptr && valueLength != 0))
        return -1;
    putLE16(buffer, type);
    putLE16(buffer + 2, uint16_t(valueLength));
    if (valueLength != 0)
        memcpy(buffer + 4, value, valueLength);
    return int(valueLength + 4);
}

int packetVIZO(sp<VBuffer>& out, uint32_t sequence, uint16_t type, const void* value, uint32_t valueLength) {
    if (valueLength > 0xFFFF || (value == nullptr && valueLength != 0))
        return -1;
    // A 3-byte value takes 15 bytes: the length word holds 11 and the TLV length 3.
    const uint32_t size = valueLength + 12;
    sp<VBuffer> buffer = new VBuffer(size);
    vizo_head(buffer->base(), size, sequence, nullptr, valueLength + 4);
    packetTLV(buffer->base() + 8, size - 8, type, value, valueLength);
    buffer->setRange(0, size);
    out = buffer;
    return int(out->size());
}

void hexdump(const void* data, uint32_t count) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (uint32_t line = 0; line < count; line += 16) {
        printf("0x%04x  ", line);
        // Missing bytes of a short last row print as blanks to keep the text column aligned.
        for (uint32_t i = 0; i < 16; ++i) {
            if (line + i < count)
                printf("%02x ", bytes[line + i]);
            else
                printf("   ");
            if (i == 7)
                printf(" ");
        }
        printf(" ");
        for (uint32_t i = 0; i < 16 && line + i < count; ++i)
            putchar(isprint(bytes[line + i]) ? bytes[line + i] : '.');
        printf("\n");
    }
}

} // namespace vantor
