/*
 * Wraps the velmo digest, treating a negative count as empty input.
 */
#include "Md5.h"

#include "VelmoMd5.h"

char* Md5Hex(const unsigned char* data, int count, char* out) {
    velmo::Md5DigestHex(data, count > 0 ? static_cast<size_t>(count) : 0, out);
    return out;
}
