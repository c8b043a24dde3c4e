/*
 * Passes both digest forms on to the velmo functions, which do the hashing.
 */
#include "Md5Digest.h"

#include "VelmoMd5.h"

void Md5_Digest(const void* data, size_t length, uint8_t digest[16]) {
    velmo::Md5Digest(data, length, digest);
}

void Md5_DigestText(const void* data, size_t length, char text[33]) {
    velmo::Md5DigestHex(data, length, text);
}
