// Typed vector over VectorImpl: shared storage, copy-on-write.
#pragma once

#include "vantor/TypedVectorImpl.h"

namespace vantor {

template <class TYPE> class SortedVector;

// Typed face of the untyped engine: the methods turn TYPE pointers into void pointers, VectorImpl
// does the work, and results are cast back. Inheritance is private, so callers see only the typed
// methods and cannot hand the engine an element of another type.
template <class TYPE> class Vector : private TypedVectorImpl<TYPE, VectorImpl> {
    typedef TypedVectorImpl<TYPE, VectorImpl> Impl;

public:
    typedef TYPE value_type;

    Vector();
    Vector(const Vector<TYPE>& rhs);
    explicit Vector(const SortedVector<TYPE>& rhs);
    ~Vector() override;

    Vector<TYPE>& operator=(const Vector<TYPE>& rhs);
    Vector<TYPE>& operator=(const SortedVector<TYPE>& rhs);

    // The VectorImpl:: prefix is needed in these forwarders: an unqualified call would find this
    // class's own method and recurse without end.
    inline void clear() { VectorImpl::clear(); }
    inline size_t size() const { return VectorImpl::size(); }
    inline bool isEmpty() const { return VectorImpl::isEmpty(); }
    inline size_t capacity() const { return VectorImpl::capacity(); }
    inline ssize_t setCapacity(size_t size) { return VectorImpl::setCapacity(size); }
    inline ssize_t resize(size_t size) { return VectorImpl::resize(size); }

    inline const TYPE* array() const { return static_cast<const TYPE*>(this->arrayImpl()); }
    // Makes shared storage private first, so a write through the result does not reach other
    // vectors. array() skips that step, and its pointer may belong to storage that copies still
    // use.
    TYPE* editArray() { return static_cast<TYPE*>(this->editArrayImpl()); }

    inline const TYPE& operator[](size_t index) const { return itemAt(index); }
    const TYPE& itemAt(size_t index) const;
    // On an empty vector size() - 1 wraps to the largest size_t, so the call ends as a bad index
    // in itemAt().
    const TYPE& top() const { return itemAt(size() - 1); }
    TYPE& editItemAt(size_t index);
    TYPE& editTop() { return editItemAt(size() - 1); }

    // The cast relies on the VectorImpl part lying at the very start of a Vector. Another base
    // class put in front of it would break this.
    ssize_t insertVectorAt(const Vector<TYPE>& vector, size_t index) {
        return VectorImpl::insertVectorAt(reinterpret_cast<const VectorImpl&>(vector), index);
    }
    ssize_t appendVector(const Vector<TYPE>& vector) {
        return VectorImpl::appendVector(reinterpret_cast<const VectorImpl&>(vector));
    }
    ssize_t insertArrayAt(const TYPE* array, size_t index, size_t length) {
        return VectorImpl::insertArrayAt(array, index, length);
    }
    ssize_t appendArray(const TYPE* array, size_t length) { return VectorImpl::appendArray(array, length); }
    ssize_t insertAt(const TYPE& prototype_item, size_t index, size_t numItems = 1) {
        return VectorImpl::insertAt(&prototype_item, index, numItems);
    }
    // Beware of integer elements: on a Vector<int>, insertAt(0, 1) picks the overload above and
    // inserts the value 0 at index 1, because an exact match on int beats a conversion to size_t.
    ssize_t insertAt(size_t index, size_t numItems = 1) { return VectorImpl::insertAt(index, numItems); }
    inline void pop() { VectorImpl::pop(); }
    inline void push() { VectorImpl::push(); }
    void push(const TYPE& item) { VectorImpl::push(&item); }
    inline ssize_t add() { return VectorImpl::add(); }
    ssize_t add(const TYPE& item) { return VectorImpl::add(&item); }
    inline ssize_t replaceAt(size_t index) { return VectorImpl::replaceAt(index); }
    ssize_t replaceAt(const TYPE& item, size_t index) { return VectorImpl::replaceAt(&item, index); }
    inline ssize_t removeItemsAt(size_t index, size_t count = 1) { return VectorImpl::removeItemsAt(index, count); }
    inline ssize_t removeAt(size_t index) { return removeItemsAt(index); }

    // A negative result places lhs before rhs, so a->value - b->value sorts in rising order.
    typedef int (*compar_t)(const TYPE* lhs, const TYPE* rhs);
    typedef int (*compar_r_t)(const TYPE* lhs, const TYPE* rhs, void* state);
    inline status_t sort(compar_t cmp) { return VectorImpl::sort(reinterpret_cast<VectorImpl::compar_t>(cmp)); }
    inline status_t sort(compar_r_t cmp, void* state) {
        return VectorImpl::sort(reinterpret_cast<VectorImpl::compar_r_t>(cmp), state);
    }

    // STL-like helpers.
    typedef TYPE* iterator;
    typedef const TYPE* const_iterator;
    // On a non-const vector even a loop that only reads comes through here and separates shared
    // storage. Loop over a const reference to keep the sharing.
    inline iterator begin() { return editArray(); }
    inline iterator end() { return editArray() + size(); }
    inline const_iterator begin() const { return array(); }
    inline const_iterator end() const { return array() + size(); }
    inline void reserve(size_t n) { setCapacity(n); }
    inline bool empty() const { return isEmpty(); }
    inline void push_back(const TYPE& item) { insertAt(item, size(), 1); }
    inline void push_front(const TYPE& item) { insertAt(item, 0, 1); }
    // pos must point into this vector's present storage, as its distance from array() is the
    // index. begin() is asked again after the removal because that may have moved the elements.
    // Erasing at index 2 returns begin() + 2, the element that followed.
    inline iterator erase(iterator pos) {
        const ssize_t index = removeItemsAt(size_t(pos - array()));
        return begin() + index;
    }
};

template <class TYPE> inline Vector<TYPE>::Vector() {}

template <class TYPE> inline Vector<TYPE>::Vector(const Vector<TYPE>& rhs) : Impl(rhs) {}

template <class TYPE>
inline Vector<TYPE>::Vector(const SortedVector<TYPE>& rhs) : Impl(static_cast<const VectorImpl&>(rhs)) {}

template <class TYPE> inline Vector<TYPE>::~Vector() {
    // Must happen here and not in ~VectorImpl(): destroying elements needs the typed do_ methods,
    // and those overrides are gone once the base destructor runs.
    this->finish_vector();
}

template <class TYPE> inline Vector<TYPE>& Vector<TYPE>::operator=(const Vector<TYPE>& rhs) {
    VectorImpl::operator=(rhs);
    return *this;
}

template <class TYPE> inline Vector<TYPE>& Vector<TYPE>::operator=(const SortedVector<TYPE>& rhs) {
    VectorImpl::operator=(static_cast<const VectorImpl&>(rhs));
    return *this;
}

template <class TYPE> const TYPE& Vector<TYPE>::itemAt(size_t index) const {
    // __PRETTY_FUNCTION__ expands to the full signature, TYPE included, and travels with the index
    // for the error report.
    return this->checkedItemAt(index, __PRETTY_FUNCTION__);
}

template <class TYPE> TYPE& Vector<TYPE>::editItemAt(size_t index) {
    return this->checkedEditItemAt(index, __PRETTY_FUNCTION__);
}

} // namespace vantor
