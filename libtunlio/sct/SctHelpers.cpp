// Small helpers of the SCT layer: serialised allocation, socket and byte helpers, the
// selection and ceiling helpers of the capacity estimate, and the trace hooks.
#include "SctCore.h"
#include "SctTrace.h"
#include "vantor/Sct.h"

#include <algorithm>
#include <atomic>
#include <malloc.h>
#include <mutex>
#include <netinet/in.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>

namespace {
std::mutex& allocationLock() {
    // Every allocation and free made through sctmemerydebug takes this one lock.
    static std::mutex* lock = new std::mutex; // lives until the process ends
    return *lock;
}
std::atomic<bool> g_threadStarted{false};
// Bytes held, counted as malloc_usable_size reports them and not as requested, so that adding at
// allocation and subtracting at release use the same measure.
std::atomic<int64_t> g_heapInUse{0};
} // namespace

int64_t sct_heap_in_use() {
    return g_heapInUse.load();
}

extern "C" {

// Op 13 allocates size bytes and op 14 frees block; any other op, a size of zero or less, or a
// null block does nothing and returns null.
void* sctmemerydebug(int op, void* block, int size) {
    if (op == 13 && size > 0) {
        std::lock_guard<std::mutex> guard(allocationLock());
        void* p = malloc(size_t(size));
        if (p)
            g_heapInUse += int64_t(malloc_usable_size(p));
        return p;
    }
    if (op == 14 && block) {
        std::lock_guard<std::mutex> guard(allocationLock());
        // The usable size has to be read while the block is still allocated, so this comes before
        // free.
        g_heapInUse -= int64_t(malloc_usable_size(block));
        free(block);
    }
    return nullptr;
}

uint16_t get_socket_port(int udpSocket) {
    sockaddr_in addr;
    socklen_t len = sizeof addr;
    memset(&addr, 0, sizeof addr);
    if (getsockname(udpSocket, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || addr.sin_family != AF_INET)
        return 0;
    return ntohs(addr.sin_port);
}

// Returns 1 for equal and 0 for different. A length of zero counts as equal even with null
// pointers, while a negative length never does.
int isthesame(const void* a, const void* b, int n) {
    if (n < 0)
        return 0;
    if (n == 0)
        return 1;
    if (!a || !b)
        return 0;
    return memcmp(a, b, size_t(n)) == 0 ? 1 : 0;
}

// Integer square root, rounded down, by Newton's iteration from n / 2; it stops once the estimate
// no longer falls. For 10 the estimates are 5, then 3, then 3 again, so the result is 3. Inputs
// below 4, negatives included, give 1, so speedadjust never divides by zero.
int intsqrt(int n) {
    if (n < 4)
        return 1;
    int r = n / 2;
    for (;;) {
        int next = (r + n / r) / 2;
        if (next >= r)
            return r;
        r = next;
    }
}

// Falls as n grows and can go below zero: n = 0 gives 200 / 3 - 6 = 60, n = 90 gives 14, and n =
// 1190 gives -1.
int speedadjust(int n) {
    return 200 / intsqrt(n + 10) - 6;
}

void swap_int(int* a, int* b) {
    int t = *a;
    *a = *b;
    *b = t;
}

// Moves one element from index from to index to and shifts those between by one place; {5, 6, 7}
// with 0 and 2 becomes {6, 7, 5}. Nothing is compared.
int partation(int* values, int from, int to) {
    int v = values[from];
    if (from < to)
        memmove(values + from, values + from + 1, sizeof(int) * size_t(to - from));
    else if (from > to)
        memmove(values + to + 1, values + to, sizeof(int) * size_t(from - to));
    values[to] = v;
    return 1;
}

// Both first and last are inclusive. A bad range leaves the array untouched yet also returns 1, so
// the result does not tell the two apart.
int stdint_nth_element(int* values, int first, int last, int nth) {
    if (!values || first > last || nth < first || nth > last)
        return 1;
    std::nth_element(values + first, values + nth, values + last + 1);
    return 1;
}

// The cast cuts towards zero, so only a positive fraction needs the extra one: 2.1 gives 3, while
// -1.5 gives -1.
int stdint_ceil(float x) {
    int t = int(x);
    return float(t) < x ? t + 1 : t;
}

int sctmutexdebug(int op, void* mutex) {
    auto* m = static_cast<std::mutex*>(mutex);
    if (m && op == 15)
        m->lock();
    else if (m && op == 16)
        m->unlock();
    return 0;
}

void sctdebugunited(void) {
    SCT_TRACE();
}
void sctdebugpsock(void) {
    SCT_TRACE();
}
void threadstart(const char*) {
    g_threadStarted = true;
}
void threadend(void) {}
void debugthreadinit(void) {}
void showpacket(void) {}
int pthreadname(void) {
    return 0;
}
int debugtimer(void) {
    return 0;
}
int pthreadnameandtime(void) {
    return 0;
}

} // extern "C"
