/*
 * Interns strings: equal texts give back one shared pointer, so names can be compared by address.
 * Atomize() goes through a single process-wide table, whose mutex covers both lookup and
 * insertion. Entries are not removed, which keeps returned pointers valid.
 */
#include "vantor/VAtomizer.h"

#include <cstring>

namespace vantor {

namespace {
const size_t kNumBuckets = 128;

VAtomizer& atomizer() {
    static VAtomizer* const sAtomizer = new VAtomizer; // lives for the process
    return *sAtomizer;
}
} // namespace

const char* VAtomizer::Atomize(const char* name) {
    return atomizer().atomize(name);
}

VAtomizer::VAtomizer() {
    for (size_t i = 0; i < kNumBuckets; ++i)
        mAtoms.push(List<VString>());
}

const char* VAtomizer::atomize(const char* name) {
    Mutex::Autolock autoLock(mLock);
    List<VString>& entry = mAtoms.editItemAt(Hash(name) % kNumBuckets);
    const size_t len = std::strlen(name);
    for (List<VString>::iterator it = entry.begin(); it != entry.end(); ++it) {
        if (it->size() == len && !std::memcmp(it->c_str(), name, len))
            return it->c_str();
    }
    entry.push_back(VString(name));
    List<VString>::iterator last = entry.end();
    --last;
    return last->c_str();
}

// The int8_t cast gives bytes above 127 the same sign whatever plain char is. "ab" gives 97 * 31 +
// 98 = 3105, which lands in bucket 33.
uint32_t VAtomizer::Hash(const char* s) {
    uint32_t sum = 0;
    while (*s != '\0')
        sum = (sum * 31) + uint32_t(int32_t(int8_t(*s++)));
    return sum;
}

} // namespace vantor
