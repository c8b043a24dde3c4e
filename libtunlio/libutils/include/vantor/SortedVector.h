// Vector kept in order; elements are found by binary search.
#pragma once

#include "vantor/TypedVectorImpl.h"
#include "vantor/Vector.h"

namespace vantor {

// Wraps an untyped sorted engine so that it holds elements of one type. The members pass the
// address of an item down to the engine, and do_compare turns two such addresses back into typed
// references to order them. Inheritance is private, so outside code reaches just the operations
// repeated here. Searches rely on the order, and a write through editArray or editItemAt does not
// sort again, so it must leave the element in its place.
template <class TYPE> class SortedVector : private TypedVectorImpl<TYPE, SortedVectorImpl> {
    typedef TypedVectorImpl<TYPE, SortedVectorImpl> Impl;
    friend class Vector<TYPE>;

public:
    typedef TYPE value_type;

    SortedVector();
    SortedVector(const SortedVector<TYPE>& rhs);
    ~SortedVector() override;

    SortedVector<TYPE>& operator=(const SortedVector<TYPE>& rhs);

    inline void clear() { VectorImpl::clear(); }
    inline size_t size() const { return VectorImpl::size(); }
    inline bool isEmpty() const { return VectorImpl::isEmpty(); }
    inline size_t capacity() const { return VectorImpl::capacity(); }
    inline ssize_t setCapacity(size_t size) { return VectorImpl::setCapacity(size); }

    inline const TYPE* array() const { return static_cast<const TYPE*>(this->arrayImpl()); }
    TYPE* editArray() { return static_cast<TYPE*>(this->editArrayImpl()); }

    ssize_t indexOf(const TYPE& item) const { return SortedVectorImpl::indexOf(&item); }
    size_t orderOf(const TYPE& item) const { return SortedVectorImpl::orderOf(&item); }

    inline const TYPE& operator[](size_t index) const { return itemAt(index); }
    const TYPE& itemAt(size_t index) const;
    // On an empty vector size() - 1 wraps to the largest size_t, which the bounds check behind
    // itemAt catches.
    const TYPE& top() const { return itemAt(size() - 1); }
    TYPE& editItemAt(size_t index);

    ssize_t add(const TYPE& item) { return SortedVectorImpl::add(&item); }
    ssize_t merge(const Vector<TYPE>& vector) {
        // The cast needs the VectorImpl part to start at the address of the Vector object.
        return SortedVectorImpl::merge(reinterpret_cast<const VectorImpl&>(vector));
    }
    ssize_t merge(const SortedVector<TYPE>& vector) {
        return SortedVectorImpl::merge(reinterpret_cast<const SortedVectorImpl&>(vector));
    }
    ssize_t remove(const TYPE& item) { return SortedVectorImpl::remove(&item); }
    inline ssize_t removeItemsAt(size_t index, size_t count = 1) { return VectorImpl::removeItemsAt(index, count); }
    inline ssize_t removeAt(size_t index) { return removeItemsAt(index); }

protected:
    int do_compare(const void* lhs, const void* rhs) const override;
};

template <class TYPE> inline SortedVector<TYPE>::SortedVector() {}

template <class TYPE> inline SortedVector<TYPE>::SortedVector(const SortedVector<TYPE>& rhs) : Impl(rhs) {}

template <class TYPE> inline SortedVector<TYPE>::~SortedVector() {
    // Called here while the overrides for TYPE are still in place; from the destructor of the
    // engine a virtual call would no longer reach them.
    this->finish_vector();
}

template <class TYPE> inline SortedVector<TYPE>& SortedVector<TYPE>::operator=(const SortedVector<TYPE>& rhs) {
    SortedVectorImpl::operator=(rhs);
    return *this;
}

template <class TYPE> const TYPE& SortedVector<TYPE>::itemAt(size_t index) const {
    return this->checkedItemAt(index, __PRETTY_FUNCTION__);
}

template <class TYPE> TYPE& SortedVector<TYPE>::editItemAt(size_t index) {
    return this->checkedEditItemAt(index, __PRETTY_FUNCTION__);
}

template <class TYPE> int SortedVector<TYPE>::do_compare(const void* lhs, const void* rhs) const {
    // The call is unqualified, so an overload for TYPE, such as the one for Utf8String, wins over
    // the generic template. For 2 and 5 the generic one gives 0 - 1 = -1: lhs sorts first.
    return compare_type(*reinterpret_cast<const TYPE*>(lhs), *reinterpret_cast<const TYPE*>(rhs));
}

} // namespace vantor
