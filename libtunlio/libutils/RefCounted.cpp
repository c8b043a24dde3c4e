// Counts strong and weak references in a record kept apart from the object, so that weak holders
// can still ask about an object that is gone. Each strong reference also holds a weak one, taken
// before it and given back after it, which keeps the record valid while the strong count changes.
// The lifetime flags decide whether the last strong or the last weak reference deletes the object.
// The record is freed by the destructor or by the last decWeak, depending on how the object ended.
#define LOG_TAG "RefCounted"

#include "vantor/RefCounted.h"

#include "vantor/atomic.h"
#include "vantor/log.h"

// Marks an object that has never had a strong reference, which a plain 0 could not tell from one
// that has lost them all.
#define INITIAL_STRONG_VALUE (1 << 28)

namespace vantor {

class RefCounted::weakref_impl : public RefCounted::weakref_type {
public:
    volatile int32_t mStrong;
    // Weak references plus one for each strong reference.
    volatile int32_t mWeak;
    RefCounted* const mBase;
    volatile int32_t mFlags;

    explicit weakref_impl(RefCounted* base) : mStrong(INITIAL_STRONG_VALUE), mWeak(0), mBase(base), mFlags(0) {}
};

namespace {
inline int32_t load(volatile const int32_t* v) {
    return vantor_atomic_acquire_load(v);
}
} // namespace

void RefCounted::incStrong(const void* id) const {
    weakref_impl* const refs = mRefs;
    refs->incWeak(id);
    // The atomic calls return the value before the change, so the first reference sees
    // INITIAL_STRONG_VALUE here.
    const int32_t c = vantor_atomic_inc(&refs->mStrong);
    if (c <= 0) {
        __vantor_log_assert("!(c > 0)", LOG_TAG, "incStrong() called on %p after last strong ref", refs);
        return;
    }
    if (c != INITIAL_STRONG_VALUE)
        return;
    // Subtracts the start value instead of storing 1, so references taken by other threads in
    // between survive: 2^28 + 2 becomes 2.
    vantor_atomic_add(-INITIAL_STRONG_VALUE, &refs->mStrong);
    const_cast<RefCounted*>(this)->onFirstRef();
}

void RefCounted::decStrong(const void* id) const {
    // Copied to a local because the object may be deleted below while the record is still needed
    // for decWeak.
    weakref_impl* const refs = mRefs;
    const int32_t c = vantor_atomic_dec(&refs->mStrong);
    if (c <= 0)
        __vantor_log_assert("!(c >= 1)", LOG_TAG, "decStrong() called on %p too many times", refs);
    if (c == 1) {
        const_cast<RefCounted*>(this)->onLastStrongRef(id);
        if ((load(&refs->mFlags) & OBJECT_LIFETIME_MASK) == OBJECT_LIFETIME_STRONG)
            delete this;
    }
    refs->decWeak(id);
}

// Unlike incStrong, accepts a count of 0 and calls onFirstRef again in that case. The caller must
// be sure that the object still exists.
void RefCounted::forceIncStrong(const void* id) const {
    weakref_impl* const refs = mRefs;
    refs->incWeak(id);
    const int32_t c = vantor_atomic_inc(&refs->mStrong);
    if (c < 0) {
        __vantor_log_assert("!(c >= 0)", LOG_TAG, "forceIncStrong called on %p after ref count underflow", refs);
        return;
    }
    if (c == INITIAL_STRONG_VALUE) {
        vantor_atomic_add(-INITIAL_STRONG_VALUE, &refs->mStrong);
        const_cast<RefCounted*>(this)->onFirstRef();
    } else if (c == 0) {
        const_cast<RefCounted*>(this)->onFirstRef();
    }
}

// Gives INITIAL_STRONG_VALUE, not 0, for an object that has never been strongly referenced.
int32_t RefCounted::getStrongCount() const {
    return load(&mRefs->mStrong);
}

RefCounted* RefCounted::weakref_type::refBase() const {
    return static_cast<const weakref_impl*>(this)->mBase;
}

void RefCounted::weakref_type::incWeak(const void*) {
    weakref_impl* const impl = static_cast<weakref_impl*>(this);
    const int32_t c = vantor_atomic_inc(&impl->mWeak);
    if (c < 0)
        __vantor_log_assert("!(c >= 0)", LOG_TAG, "incWeak called on %p after last weak ref", this);
}

void RefCounted::weakref_type::decWeak(const void* id) {
    weakref_impl* const impl = static_cast<weakref_impl*>(this);
    const int32_t c = vantor_atomic_dec(&impl->mWeak);
    if (c <= 0) {
        __vantor_log_assert("!(c >= 1)", LOG_TAG, "decWeak called on %p too many times", this);
        return;
    }
    if (c != 1)
        return;

    // With strong lifetime, an object that was ever strongly referenced went with its last strong
    // reference, so mBase must not be touched and just the record is left to free.
    if ((load(&impl->mFlags) & OBJECT_LIFETIME_WEAK) == OBJECT_LIFETIME_STRONG) {
        if (load(&impl->mStrong) == INITIAL_STRONG_VALUE)
            delete impl->mBase; // never strongly referenced: its destructor frees the record
        else
            delete impl;
    } else {
        // With weak lifetime the object is still there. Deleting it also frees the record, because
        // the destructor finds the weak count at 0.
        impl->mBase->onLastWeakRef(id);
        if ((load(&impl->mFlags) & OBJECT_LIFETIME_MASK) == OBJECT_LIFETIME_WEAK)
            delete impl->mBase;
    }
}

// Tries to turn a weak reference into a strong one. The weak count taken first becomes the weak
// half of the new strong reference on success and is given back on each failing path.
bool RefCounted::weakref_type::attemptIncStrong(const void* id) {
    incWeak(id);
    weakref_impl* const impl = static_cast<weakref_impl*>(this);

    int32_t curCount = load(&impl->mStrong);
    if (curCount < 0)
        __vantor_log_assert("!(curCount >= 0)", LOG_TAG, "attemptIncStrong called on %p after underflow", this);

    // Raises a count that is already in use. Compare-and-swap is needed instead of a plain
    // increment: the count may drop to 0 between load and store, and an object being deleted must
    // not be revived.
    while (curCount > 0 && curCount != INITIAL_STRONG_VALUE) {
        if (vantor_atomic_release_cas(curCount, curCount + 1, &impl->mStrong) == 0)
            break;
        curCount = load(&impl->mStrong);
    }

    if (curCount <= 0 || curCount == INITIAL_STRONG_VALUE) {
        bool allow;
        if ((load(&impl->mFlags) & OBJECT_LIFETIME_WEAK) == OBJECT_LIFETIME_STRONG) {
            // Strong lifetime and a count of 0: the object is deleted or about to be.
            if (curCount <= 0) {
                decWeak(id);
                return false;
            }
            // Never strongly referenced: take the first strong reference unless it went meanwhile.
            while (curCount > 0) {
                if (vantor_atomic_cas(curCount, curCount + 1, &impl->mStrong) == 0)
                    break;
                curCount = load(&impl->mStrong);
            }
            if (curCount <= 0) {
                decWeak(id);
                return false;
            }
            allow = true;
        } else {
            // With weak lifetime the object outlives its last strong reference, so it is asked
            // whether it may be taken up again.
            allow = impl->mBase->onIncStrongAttempted(FIRST_INC_STRONG, id);
            if (!allow) {
                decWeak(id);
                return false;
            }
            curCount = vantor_atomic_inc(&impl->mStrong);
        }
        // Another thread took a strong reference meanwhile.
        if (curCount > 0 && curCount < INITIAL_STRONG_VALUE)
            impl->mBase->onLastStrongRef(id);
    }

    // Takes off the start value if a first reference was added above: 2^28 + 1 becomes 1. The
    // count is read anew after a failed swap because other threads may have changed it.
    curCount = load(&impl->mStrong);
    while (curCount >= INITIAL_STRONG_VALUE) {
        if (curCount == INITIAL_STRONG_VALUE)
            __vantor_log_assert("!(curCount > (1<<28))", LOG_TAG,
                                "attemptIncStrong in %p underflowed to INITIAL_STRONG_VALUE", this);
        if (vantor_atomic_cas(curCount, curCount - INITIAL_STRONG_VALUE, &impl->mStrong) == 0)
            break;
        curCount = load(&impl->mStrong);
    }
    return true;
}

bool RefCounted::weakref_type::attemptIncWeak(const void*) {
    weakref_impl* const impl = static_cast<weakref_impl*>(this);
    int32_t curCount = load(&impl->mWeak);
    if (curCount < 0) {
        __vantor_log_assert("!(curCount >= 0)", LOG_TAG, "attemptIncWeak called on %p after underflow", this);
        return false;
    }
    // A weak count of 0 means the record is on its way out, so it may be raised from a positive
    // value but not from 0.
    while (curCount > 0) {
        if (vantor_atomic_cas(curCount, curCount + 1, &impl->mWeak) == 0)
            break;
        curCount = load(&impl->mWeak);
    }
    // After a successful swap curCount still holds the old positive count; it is 0 or less if the
    // last reference went first.
    return curCount > 0;
}

int32_t RefCounted::weakref_type::getWeakCount() const {
    return load(&static_cast<const weakref_impl*>(this)->mWeak);
}

// The caller owns the weak reference added here and must end it with decWeak; getWeakRefs hands
// out the same record without adding one.
RefCounted::weakref_type* RefCounted::createWeak(const void* id) const {
    mRefs->incWeak(id);
    return mRefs;
}

RefCounted::weakref_type* RefCounted::getWeakRefs() const {
    return mRefs;
}

RefCounted::RefCounted() : mRefs(new weakref_impl(this)) {}

RefCounted::~RefCounted() {
    // Never strongly referenced, so no strong reference is left whose decWeak could free the
    // record.
    if (load(&mRefs->mStrong) == INITIAL_STRONG_VALUE) {
        delete mRefs;
    } else if ((load(&mRefs->mFlags) & OBJECT_LIFETIME_MASK) != OBJECT_LIFETIME_STRONG) {
        if (load(&mRefs->mWeak) == 0)
            delete mRefs;
    }
    // Otherwise decWeak frees the record with the last weak reference.
}

// Flags are added and not taken away, so an extended lifetime stays extended.
void RefCounted::extendObjectLifetime(int32_t mode) {
    vantor_atomic_or(mode, &mRefs->mFlags);
}

void RefCounted::onFirstRef() {}

void RefCounted::onLastStrongRef(const void*) {}

// attemptIncStrong passes FIRST_INC_STRONG, so the default lets the object be taken up again; an
// override can refuse.
bool RefCounted::onIncStrongAttempted(uint32_t flags, const void*) {
    return (flags & FIRST_INC_STRONG) != 0;
}

void RefCounted::onLastWeakRef(const void*) {}

} // namespace vantor
