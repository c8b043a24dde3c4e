// 31-bit sequence arithmetic: numbers run from 0 to 2^31 - 1 and wrap to 0.
#include "vantor/Sct.h"

#include <stdlib.h>

namespace {
constexpr int64_t kSeqThreshold = (1 << 30) - 1; // differences below this do not cross the wrap
constexpr int32_t kMaxSeq = 0x7fffffff;
} // namespace

extern "C" {

int32_t sequence_cmp(int32_t a, int32_t b) {
    int64_t d = int64_t(a) - int64_t(b);
    return int32_t(llabs(d) < kSeqThreshold ? d : -d);
}

int32_t sequence_len(int32_t a, int32_t b) {
    int64_t n = int64_t(b) - int64_t(a) + 1;
    if (b < a)
        n += int64_t(1) << 31;
    return int32_t(n);
}

int32_t sequence_off(int32_t a, int32_t b) {
    int64_t d = int64_t(a) - int64_t(b);
    uint32_t off = uint32_t(b) - uint32_t(a);
    if (llabs(d) >= kSeqThreshold)
        off += 0x80000000u;
    return int32_t(off);
}

int32_t sequence_inc(int32_t a) {
    return a == kMaxSeq ? 0 : a + 1;
}

int32_t sequence_dec(int32_t a) {
    return a == 0 ? kMaxSeq : a - 1;
}

int32_t sequence_incN(int32_t a, int32_t n) {
    int64_t r = int64_t(a) + n;
    if (n > kMaxSeq - a)
        r -= int64_t(1) << 31;
    return int32_t(r);
}

} // extern "C"
