// Weak pointer: keeps the reference record alive; promote() yields a strong pointer while the
// object lives and a null one afterwards.
#pragma once

namespace vantor {

// Holds the object's address and its reference record. The record can outlive the object, so
// copying and releasing count through m_refs and do not touch the object.
template <typename T> class wp {
public:
    typedef typename RefCounted::weakref_type weakref_type;

    inline wp() : m_ptr(nullptr), m_refs(nullptr) {}
    wp(T* other) : m_ptr(other), m_refs(other ? other->createWeak(this) : nullptr) {}
    wp(const wp<T>& other) : m_ptr(other.m_ptr), m_refs(other.m_refs) {
        if (m_ptr)
            m_refs->incWeak(this);
    }
    // m_refs is set from m_ptr, so m_ptr must stay declared before it.
    wp(const sp<T>& other) : m_ptr(other.get()), m_refs(m_ptr ? m_ptr->createWeak(this) : nullptr) {}
    template <typename U> wp(const sp<U>& other) : m_ptr(other.get()) {
        m_refs = m_ptr ? m_ptr->createWeak(this) : nullptr;
    }
    ~wp() {
        if (m_ptr)
            m_refs->decWeak(this);
    }

    wp& operator=(T* other) {
        // Taken before the old one is dropped, so assigning the same object again cannot end it in
        // between.
        weakref_type* newRefs = other ? other->createWeak(this) : nullptr;
        if (m_ptr)
            m_refs->decWeak(this);
        m_ptr = other;
        m_refs = newRefs;
        return *this;
    }
    wp& operator=(const wp<T>& other) {
        weakref_type* otherRefs(other.m_refs);
        T* otherPtr(other.m_ptr);
        if (otherPtr)
            otherRefs->incWeak(this);
        if (m_ptr)
            m_refs->decWeak(this);
        m_ptr = otherPtr;
        m_refs = otherRefs;
        return *this;
    }
    wp& operator=(const sp<T>& other) { return *this = other.get(); }

    // A strong pointer to the object, or null when it is gone.
    sp<T> promote() const {
        sp<T> result;
        // attemptIncStrong() has already counted the reference, so set_pointer() just stores it.
        // An ordinary assignment would count twice and the object would never go.
        if (m_ptr && m_refs->attemptIncStrong(&result))
            result.set_pointer(m_ptr);
        return result;
    }

    void clear() {
        // m_ptr alone tells whether a weak reference is held; m_refs keeps its old value after
        // clear().
        if (m_ptr) {
            m_refs->decWeak(this);
            m_ptr = nullptr;
        }
    }

    inline weakref_type* get_refs() const { return m_refs; }
    inline T* unsafe_get() const { return m_ptr; }

    // The records are compared too, because a new object can receive the address of a dead one.
    inline bool operator==(const wp<T>& o) const { return m_ptr == o.m_ptr && m_refs == o.m_refs; }
    inline bool operator!=(const wp<T>& o) const { return !(*this == o); }
    inline bool operator<(const wp<T>& o) const { return m_ptr < o.m_ptr; }

private:
    T* m_ptr;
    weakref_type* m_refs;
};

} // namespace vantor
