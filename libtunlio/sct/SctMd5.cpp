// MD5 message digest (RFC 1321).
#include "vantor/Sct.h"

#include <string.h>

namespace {
inline uint32_t rotl(uint32_t x, int c) {
    return (x << c) | (x >> (32 - c));
}

const uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
const int kShift[64] = {7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 5,  9,  14, 20, 5,  9,
                        14, 20, 5,  9,  14, 20, 5,  9,  14, 20, 4,  11, 16, 23, 4,  11, 16, 23, 4,  11, 16, 23,
                        4,  11, 16, 23, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21};
} // namespace

extern "C" {

void Mirel_md5_init(Mirel_md5_state* s) {
    s->count[0] = s->count[1] = 0;
    s->abcd[0] = 0x67452301;
    s->abcd[1] = 0xefcdab89;
    s->abcd[2] = 0x98badcfe;
    s->abcd[3] = 0x10325476;
    memset(s->buffer, 0, sizeof s->buffer);
}

void Mirel_md5_process(Mirel_md5_state* s, const uint8_t block[64]) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = uint32_t(block[4 * i]) | uint32_t(block[4 * i + 1]) << 8 | uint32_t(block[4 * i + 2]) << 16 |
               uint32_t(block[4 * i + 3]) << 24;
    uint32_t a = s->abcd[0], b = s->abcd[1], c = s->abcd[2], d = s->abcd[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        uint32_t t = d;
        d = c;
        c = b;
        b = b + rotl(a + f + kSine[i] + x[g], kShift[i]);
        a = t;
    }
    s->abcd[0] += a;
    s->abcd[1] += b;
    s->abcd[2] += c;
    s->abcd[3] += d;
}

void Mirel_md5_append(Mirel_md5_state* s, const uint8_t* data, int length) {
    if (!data || length <= 0)
        return;
    size_t have = (s->count[0] >> 3) & 63;
    uint32_t bits = uint32_t(length) << 3;
    s->count[1] += uint32_t(length) >> 29;
    s->count[0] += bits;
    if (s->count[0] < bits)
        s->count[1]++;
    size_t left = size_t(length);
    if (have) {
        size_t take = have + left > 64 ? 64 - have : left;
        memcpy(s->buffer + have, data, take);
        if (have + take < 64)
            return;
        data += take;
        left -= take;
        Mirel_md5_process(s, s->buffer);
    }
    for (; left >= 64; data += 64, left -= 64)
        Mirel_md5_process(s, data);
    if (left)
        memcpy(s->buffer, data, left);
}

void Mirel_md5_finish(Mirel_md5_state* s, uint8_t digest[16]) {
    static const uint8_t pad[64] = {0x80};
    uint8_t length[8];
    for (int i = 0; i < 8; ++i)
        length[i] = uint8_t(s->count[i >> 2] >> ((i & 3) * 8));
    int have = int((s->count[0] >> 3) & 63);
    Mirel_md5_append(s, pad, ((55 - have) & 63) + 1);
    Mirel_md5_append(s, length, 8);
    for (int i = 0; i < 16; ++i)
        digest[i] = uint8_t(s->abcd[i >> 2] >> ((i & 3) * 8));
}

} // extern "C"
