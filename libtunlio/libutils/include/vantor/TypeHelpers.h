// Element operations of the typed containers: construction, destruction, copies and moves in
// place, and the ordering used by the sorted containers.
#pragma once

#include <new>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

namespace vantor {

template <typename T> class sp;

template <typename T> inline int strictly_order_type(const T& lhs, const T& rhs) {
    return (lhs < rhs) ? 1 : 0;
}

// Positive when lhs sorts after rhs.
template <typename T> inline int compare_type(const T& lhs, const T& rhs) {
    return strictly_order_type(rhs, lhs) - strictly_order_type(lhs, rhs);
}

template <typename T> inline void construct_type(T* p, size_t n) {
    while (n--)
        new (p++) T;
}

template <typename T> inline void destroy_type(T* p, size_t n) {
    while (n--) {
        p->~T();
        p++;
    }
}

template <typename T> inline void copy_type(T* d, const T* s, size_t n) {
    while (n--) {
        new (d) T(*s);
        d++, s++;
    }
}

template <typename T> inline void splat_type(T* where, const T* what, size_t n) {
    while (n--) {
        new (where) T(*what);
        where++;
    }
}

// Moves to a higher, possibly overlapping address, from the last element down.
template <typename T> inline void move_forward_type(T* d, const T* s, size_t n = 1) {
    d += n;
    s += n;
    while (n--) {
        --d, --s;
        new (d) T(*s);
        s->~T();
    }
}

// Moves to a lower, possibly overlapping address, from the first element up.
template <typename T> inline void move_backward_type(T* d, const T* s, size_t n = 1) {
    while (n--) {
        new (d) T(*s);
        s->~T();
        d++, s++;
    }
}

// Strong pointers move byte-wise: no count changes.
template <typename T> inline void move_forward_type(sp<T>* d, const sp<T>* s, size_t n = 1) {
    memmove(static_cast<void*>(d), static_cast<const void*>(s), n * sizeof(sp<T>));
}
template <typename T> inline void move_backward_type(sp<T>* d, const sp<T>* s, size_t n = 1) {
    memmove(static_cast<void*>(d), static_cast<const void*>(s), n * sizeof(sp<T>));
}

// A key and its value, ordered by the key alone.
template <typename KEY, typename VALUE> struct key_value_pair_t {
    typedef KEY key_t;
    typedef VALUE value_t;

    KEY key;
    VALUE value;
    key_value_pair_t() : key(), value() {}
    key_value_pair_t(const key_value_pair_t& o) : key(o.key), value(o.value) {}
    key_value_pair_t& operator=(const key_value_pair_t& o) {
        key = o.key;
        value = o.value;
        return *this;
    }
    key_value_pair_t(const KEY& k, const VALUE& v) : key(k), value(v) {}
    explicit key_value_pair_t(const KEY& k) : key(k), value() {}
    inline bool operator<(const key_value_pair_t& o) const { return strictly_order_type(key, o.key); }
    inline const KEY& getKey() const { return key; }
    inline const VALUE& getValue() const { return value; }
};

template <typename K, typename V>
inline int compare_type(const key_value_pair_t<K, V>& lhs, const key_value_pair_t<K, V>& rhs) {
    return compare_type(lhs.key, rhs.key);
}

} // namespace vantor
