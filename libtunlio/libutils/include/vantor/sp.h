// Strong pointer: holds one strong reference on its pointee.
#pragma once

namespace vantor {

template <typename T> class wp;

// A non-null m_ptr stands for exactly one incStrong() that is paid back by one decStrong(). T has
// to offer both, and each receives the address of this sp as the holder's id.
template <typename T> class sp {
public:
    inline sp() : m_ptr(nullptr) {}
    sp(T* other);
    // Needed beside the template form, since a template is never a copy constructor. The
    // compiler's own would copy m_ptr without counting.
    sp(const sp<T>& other);
    template <typename U> sp(U* other);
    template <typename U> sp(const sp<U>& other);
    ~sp();

    sp& operator=(T* other);
    sp& operator=(const sp<T>& other);
    template <typename U> sp& operator=(const sp<U>& other);
    template <typename U> sp& operator=(U* other);

    // Drops the strong reference and becomes null.
    void clear();

    inline T& operator*() const { return *m_ptr; }
    inline T* operator->() const { return m_ptr; }
    inline T* get() const { return m_ptr; }
    inline explicit operator bool() const { return m_ptr != nullptr; }

    inline bool operator==(const sp<T>& o) const { return m_ptr == o.m_ptr; }
    inline bool operator!=(const sp<T>& o) const { return m_ptr != o.m_ptr; }
    inline bool operator<(const sp<T>& o) const { return m_ptr < o.m_ptr; }
    inline bool operator==(const T* o) const { return m_ptr == o; }
    inline bool operator!=(const T* o) const { return m_ptr != o; }

private:
    template <typename Y> friend class sp;
    template <typename Y> friend class wp;
    // Stores without counting. The caller must already own a strong reference to hand over, and
    // this sp must be null, as in wp::promote().
    void set_pointer(T* ptr) { m_ptr = ptr; }
    T* m_ptr;
};

template <typename T> sp<T>::sp(T* other) : m_ptr(other) {
    if (other)
        other->incStrong(this);
}

template <typename T> sp<T>::sp(const sp<T>& other) : m_ptr(other.m_ptr) {
    if (m_ptr)
        m_ptr->incStrong(this);
}

template <typename T> template <typename U> sp<T>::sp(U* other) : m_ptr(other) {
    if (other)
        static_cast<T*>(other)->incStrong(this);
}

template <typename T> template <typename U> sp<T>::sp(const sp<U>& other) : m_ptr(other.m_ptr) {
    if (m_ptr)
        m_ptr->incStrong(this);
}

template <typename T> sp<T>::~sp() {
    if (m_ptr)
        m_ptr->decStrong(this);
}

template <typename T> sp<T>& sp<T>::operator=(const sp<T>& other) {
    return *this = other.m_ptr;
}

template <typename T> sp<T>& sp<T>::operator=(T* other) {
    // The new reference is taken before the old one goes. On self-assignment with a count of 1 it
    // runs 1, 2, 1, while the other order would reach 0 and end the object.
    if (other)
        other->incStrong(this);
    if (m_ptr)
        m_ptr->decStrong(this);
    m_ptr = other;
    return *this;
}

template <typename T> template <typename U> sp<T>& sp<T>::operator=(const sp<U>& other) {
    // static_cast also accepts a U that is a base of T, so the object must then really be a T.
    return *this = static_cast<T*>(other.m_ptr);
}

template <typename T> template <typename U> sp<T>& sp<T>::operator=(U* other) {
    return *this = static_cast<T*>(other);
}

template <typename T> void sp<T>::clear() {
    // The check makes a second clear() do nothing.
    if (m_ptr) {
        m_ptr->decStrong(this);
        m_ptr = nullptr;
    }
}

} // namespace vantor
