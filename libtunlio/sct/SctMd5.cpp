// MD5 message digest (RFC 1321).
#include "vantor/Sct.h"

#include "VelmoMd5.h"

#include <string.h>

extern "C" {

void Mirel_md5_init(Mirel_md5_state* s) {
    s->count[0] = s->count[1] = 0;
    velmo::Md5Start(s->abcd);
    memset(s->buffer, 0, sizeof s->buffer);
}

void Mirel_md5_process(Mirel_md5_state* s, const uint8_t block[64]) {
    velmo::Md5Transform(s->abcd, block);
}

void Mirel_md5_append(Mirel_md5_state* s, const uint8_t* data, int length) {
    if (!data || length <= 0)
        return;
    // The bytes waiting in the buffer are derived from the bit count, so this must be read before
    // the count is advanced.
    size_t have = (s->count[0] >> 3) & 63;
    uint32_t bits = uint32_t(length) << 3;
    // These are the top three bits that the shift by 3 pushes out of the low word.
    s->count[1] += uint32_t(length) >> 29;
    s->count[0] += bits;
    // A sum smaller than what was added means the low word wrapped, so one is carried into the
    // high word.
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
    // The length is saved, low byte first, before padding, because appending the padding changes
    // the count.
    for (int i = 0; i < 8; ++i)
        length[i] = uint8_t(s->count[i >> 2] >> ((i & 3) * 8));
    int have = int((s->count[0] >> 3) & 63);
    // Pads to 56 bytes modulo 64, so the 8 length bytes complete the last block. With 55 bytes
    // waiting it adds 1; with 56 it adds 64.
    Mirel_md5_append(s, pad, ((55 - have) & 63) + 1);
    Mirel_md5_append(s, length, 8);
    for (int i = 0; i < 16; ++i)
        digest[i] = uint8_t(s->abcd[i >> 2] >> ((i & 3) * 8));
}

} // extern "C"
