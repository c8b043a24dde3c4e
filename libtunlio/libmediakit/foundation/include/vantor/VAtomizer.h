// Turns equal texts into one pointer that stays valid for the life of the process.
#pragma once

#include "vantor/Export.h"
#include "vantor/List.h"
#include "vantor/Mutex.h"
#include "vantor/VString.h"
#include "vantor/Vector.h"

#include <stdint.h>

namespace vantor {

class VANTOR_EXPORT VAtomizer {
public:
    static const char* Atomize(const char* name);

    VAtomizer();
    const char* atomize(const char* name);
    static uint32_t Hash(const char* s);

private:
    Mutex mLock;
    Vector<List<VString>> mAtoms;
};

} // namespace vantor
