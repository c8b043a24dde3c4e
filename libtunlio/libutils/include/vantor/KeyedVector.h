// A map over a sorted vector of key/value pairs.
#pragma once

#include "vantor/SortedVector.h"
#include "vantor/TypeHelpers.h"

namespace vantor {

// Pairs are kept in key order, so an index is a rank among the keys and may shift when another key
// is added or removed.
template <typename KEY, typename VALUE> class KeyedVector {
public:
    typedef KEY key_type;
    typedef VALUE value_type;

    inline KeyedVector() {}

    inline void clear() { mVector.clear(); }
    inline size_t size() const { return mVector.size(); }
    inline bool isEmpty() const { return mVector.isEmpty(); }
    inline size_t capacity() const { return mVector.capacity(); }
    inline ssize_t setCapacity(size_t size) { return mVector.setCapacity(size); }

    // The index of key, or NAME_NOT_FOUND.
    ssize_t indexOfKey(const KEY& key) const { return mVector.indexOf(key_value_pair_t<KEY, VALUE>(key)); }
    // The key is expected to exist: a missing one is reported through the assert call, and
    // outOfRangeItem only supplies something to return. Use indexOfKey first when the key may be
    // absent.
    const VALUE& valueFor(const KEY& key) const {
        const ssize_t i = indexOfKey(key);
        if (i < 0) {
            __vantor_log_assert("i<0", "Vector", "%s: key not found", __PRETTY_FUNCTION__);
            return outOfRangeItem<VALUE>();
        }
        return mVector.itemAt(size_t(i)).value;
    }
    const VALUE& valueAt(size_t index) const { return mVector.itemAt(index).value; }
    // Keys are handed out as const because changing one in place would break the order that the
    // search depends on.
    const KEY& keyAt(size_t index) const { return mVector.itemAt(index).key; }
    // Takes a position, not a key, even when KEY is an integer type.
    const VALUE& operator[](size_t index) const { return valueAt(index); }
    VALUE& editValueFor(const KEY& key) {
        const ssize_t i = indexOfKey(key);
        if (i < 0) {
            __vantor_log_assert("i<0", "Vector", "%s: key not found", __PRETTY_FUNCTION__);
            return outOfRangeItem<VALUE>();
        }
        return mVector.editItemAt(size_t(i)).value;
    }
    VALUE& editValueAt(size_t index) { return mVector.editItemAt(index).value; }

    // Adds key, or gives an existing key the new value.
    ssize_t add(const KEY& key, const VALUE& item) { return mVector.add(key_value_pair_t<KEY, VALUE>(key, item)); }
    // Being the same as add, this also inserts a key that is not there yet.
    ssize_t replaceValueFor(const KEY& key, const VALUE& item) { return add(key, item); }
    ssize_t replaceValueAt(size_t index, const VALUE& item) {
        if (index < size()) {
            // Only the value changes, so the pair keeps its place in the order and no new search
            // is needed.
            mVector.editItemAt(index).value = item;
            return ssize_t(index);
        }
        return BAD_INDEX;
    }
    ssize_t removeItem(const KEY& key) {
        const ssize_t i = indexOfKey(key);
        if (i >= 0)
            mVector.removeItemsAt(size_t(i), 1);
        // The index is the one the pair had before removal; a missing key gives the negative code
        // from indexOfKey.
        return i;
    }
    ssize_t removeItemsAt(size_t index, size_t count = 1) { return mVector.removeItemsAt(index, count); }

private:
    SortedVector<key_value_pair_t<KEY, VALUE>> mVector;
};

} // namespace vantor
