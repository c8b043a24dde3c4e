// Base of every shared object: a strong and a weak count in a separate record, so that a weak
// pointer can outlive the object and still learn whether it is alive.
#pragma once

#include "vantor/Export.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

namespace vantor {

template <typename T> class sp;
template <typename T> class wp;

class VANTOR_EXPORT RefCounted {
public:
    void incStrong(const void* id) const;
    void decStrong(const void* id) const;
    void forceIncStrong(const void* id) const;
    // The raw strong count: INITIAL_STRONG_VALUE for an object never strongly referenced.
    int32_t getStrongCount() const;

    class VANTOR_EXPORT weakref_type {
    public:
        RefCounted* refBase() const;
        void incWeak(const void* id);
        void decWeak(const void* id);
        // Promotion: takes a strong reference when the object is still alive.
        bool attemptIncStrong(const void* id);
        bool attemptIncWeak(const void* id);
        int32_t getWeakCount() const;
        void printRefs() const {}
        void trackMe(bool, bool) {}
    };

    weakref_type* createWeak(const void* id) const;
    weakref_type* getWeakRefs() const;

    void printRefs() const {}
    void trackMe(bool, bool) {}

    typedef RefCounted basetype;

    // Reference tracking is switched off: renaming holders changes nothing.
    class renamer {
    public:
        virtual void operator()(size_t i) const = 0;
        virtual ~renamer() {}
    };
    static void renameRefs(size_t, const renamer&) {}
    static void renameRefId(weakref_type*, const void*, const void*) {}
    static void renameRefId(RefCounted*, const void*, const void*) {}

protected:
    RefCounted();
    virtual ~RefCounted();

    enum {
        OBJECT_LIFETIME_STRONG = 0x0000,
        OBJECT_LIFETIME_WEAK = 0x0001,
        OBJECT_LIFETIME_MASK = 0x0001,
    };
    void extendObjectLifetime(int32_t mode);

    enum { FIRST_INC_STRONG = 0x0001 };

    virtual void onFirstRef();
    virtual void onLastStrongRef(const void* id);
    virtual bool onIncStrongAttempted(uint32_t flags, const void* id);
    virtual void onLastWeakRef(const void* id);

private:
    friend class weakref_type;
    class weakref_impl;

    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

    weakref_impl* const mRefs;
};

// Moves arrays of strong pointers byte-wise: a move changes no count.
class ReferenceMover {
public:
    template <typename T> static inline void move_references(sp<T>* dest, const sp<T>* src, size_t n) {
        memmove(static_cast<void*>(dest), static_cast<const void*>(src), n * sizeof(sp<T>));
        class Renamer : public RefCounted::renamer {
            sp<T>* d;
            const sp<T>* s;
            void operator()(size_t i) const override {
                RefCounted::renameRefId(static_cast<RefCounted*>(d[i].get()), &s[i], &d[i]);
            }

        public:
            Renamer(sp<T>* d_, const sp<T>* s_) : d(d_), s(s_) {}
        };
        RefCounted::renameRefs(n, Renamer(dest, src));
    }
};

} // namespace vantor

#include "vantor/sp.h"
#include "vantor/wp.h"
