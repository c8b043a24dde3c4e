// Unaligned big- and little-endian readers and 64-bit byte-order conversion.
#pragma once

#include "vantor/Export.h"

#include <stdint.h>

namespace vantor {

VANTOR_EXPORT uint16_t U16_AT(const uint8_t* ptr);
VANTOR_EXPORT uint32_t U32_AT(const uint8_t* ptr);
VANTOR_EXPORT uint64_t U64_AT(const uint8_t* ptr);
VANTOR_EXPORT uint16_t U16LE_AT(const uint8_t* ptr);
VANTOR_EXPORT uint32_t U32LE_AT(const uint8_t* ptr);
VANTOR_EXPORT uint64_t U64LE_AT(const uint8_t* ptr);
VANTOR_EXPORT uint64_t ntoh64(uint64_t x);
VANTOR_EXPORT uint64_t hton64(uint64_t x);

} // namespace vantor
