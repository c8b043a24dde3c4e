// A keyed vector that answers a missing key with a default value fixed at construction.
#pragma once

#include "vantor/KeyedVector.h"

namespace vantor {

template <typename KEY, typename VALUE> class DefaultKeyedVector : public KeyedVector<KEY, VALUE> {
public:
    inline DefaultKeyedVector(const VALUE& defValue = VALUE()) : mDefault(defValue) {}

    const VALUE& valueFor(const KEY& key) const {
        const ssize_t i = this->indexOfKey(key);
        return i >= 0 ? KeyedVector<KEY, VALUE>::valueAt(size_t(i)) : mDefault;
    }

private:
    VALUE mDefault;
};

} // namespace vantor
