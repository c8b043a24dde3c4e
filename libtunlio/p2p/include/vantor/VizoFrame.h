// Builders of VIZO frames and TLVs. A frame: u32 big-endian length L (bytes after the field), a
// u32 sequence word in host order, then TLVs: u16 type and u16 value length (little-endian), value.
#pragma once

#include "vantor/Export.h"
#include "vantor/VBuffer.h"
#include "vantor/sp.h"

#include <stdint.h>

namespace vantor {

// Writes the 8-byte frame header for a body of bodyLength bytes that the caller writes at buffer + 8.
// 8, or -1 when the buffer is smaller than the header or the length does not fit the field.
VANTOR_EXPORT int vizo_head(uint8_t* buffer, uint32_t bufferSize, uint32_t sequence, const void* data,
                            uint32_t bodyLength);
// Writes one TLV: valueLength + 4, or -1 when it does not fit the buffer or the 16-bit length field.
VANTOR_EXPORT int packetTLV(uint8_t* buffer, uint32_t bufferSize, uint16_t type, const void* value,
                            uint32_t valueLength);
// A new buffer holding one frame with one TLV: the frame size, or -1 when the value is too long.
VANTOR_EXPORT int packetVIZO(sp<VBuffer>& out, uint32_t sequence, uint16_t type, const void* value,
                             uint32_t valueLength);
// Prints the bytes to standard output, 16 a line, with offsets and characters.
VANTOR_EXPORT void hexdump(const void* data, uint32_t count);

} // namespace vantor
