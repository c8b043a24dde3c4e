// A strong reference to an object of libtunlio.so, counted through the library's exported
// RefCounted operations. It has the size and the call shape of vantor::sp<T> (one pointer, not
// trivially copyable), so it stands in for sp<T> in the signatures of functions found by name.
#pragma once

#include "vantor/RefCounted.h"

namespace consumer {

// RefCounted::incStrong and decStrong of the loaded library; set before any LibRef holds an object.
struct RefOps {
    using Op = void (*)(const vantor::RefCounted* self, const void* id);
    static inline Op inc = nullptr;
    static inline Op dec = nullptr;
};

template <typename T> class LibRef {
public:
    LibRef() = default;
    LibRef(const LibRef& other) : mPtr(other.mPtr) {
        if (mPtr != nullptr)
            RefOps::inc(base(), this);
    }
    LibRef& operator=(const LibRef& other) {
        LibRef copy(other);
        T* const held = mPtr;
        mPtr = copy.mPtr;
        copy.mPtr = held;
        return *this;
    }
    ~LibRef() { clear(); }

    T* get() const { return mPtr; }
    T* operator->() const { return mPtr; }
    bool isNull() const { return mPtr == nullptr; }
    void clear() {
        if (mPtr != nullptr)
            RefOps::dec(base(), this);
        mPtr = nullptr;
    }

private:
    const vantor::RefCounted* base() const { return static_cast<const vantor::RefCounted*>(mPtr); }

    T* mPtr = nullptr;
};

static_assert(sizeof(LibRef<vantor::RefCounted>) == sizeof(vantor::sp<vantor::RefCounted>),
              "a library reference is one pointer, as the library's own");

} // namespace consumer
