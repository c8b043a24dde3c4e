// Vector kept in order; elements are found by binary search.
#pragma once

#include "vantor/TypeHelpers.h"
#include "vantor/Vector.h"
#include "vantor/VectorImpl.h"

namespace vantor {

template <class TYPE> class SortedVector : private SortedVectorImpl {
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

    inline const TYPE* array() const { return static_cast<const TYPE*>(arrayImpl()); }
    TYPE* editArray() { return static_cast<TYPE*>(editArrayImpl()); }

    ssize_t indexOf(const TYPE& item) const { return SortedVectorImpl::indexOf(&item); }
    size_t orderOf(const TYPE& item) const { return SortedVectorImpl::orderOf(&item); }

    inline const TYPE& operator[](size_t index) const { return itemAt(index); }
    const TYPE& itemAt(size_t index) const;
    const TYPE& top() const { return itemAt(size() - 1); }
    TYPE& editItemAt(size_t index);

    ssize_t add(const TYPE& item) { return SortedVectorImpl::add(&item); }
    ssize_t merge(const Vector<TYPE>& vector) {
        return SortedVectorImpl::merge(reinterpret_cast<const VectorImpl&>(vector));
    }
    ssize_t merge(const SortedVector<TYPE>& vector) {
        return SortedVectorImpl::merge(reinterpret_cast<const SortedVectorImpl&>(vector));
    }
    ssize_t remove(const TYPE& item) { return SortedVectorImpl::remove(&item); }
    inline ssize_t removeItemsAt(size_t index, size_t count = 1) { return VectorImpl::removeItemsAt(index, count); }
    inline ssize_t removeAt(size_t index) { return removeItemsAt(index); }

protected:
    void do_construct(void* storage, size_t num) const override;
    void do_destroy(void* storage, size_t num) const override;
    void do_copy(void* dest, const void* from, size_t num) const override;
    void do_splat(void* dest, const void* item, size_t num) const override;
    void do_move_forward(void* dest, const void* from, size_t num) const override;
    void do_move_backward(void* dest, const void* from, size_t num) const override;
    int do_compare(const void* lhs, const void* rhs) const override;
};

template <class TYPE> inline SortedVector<TYPE>::SortedVector() : SortedVectorImpl(sizeof(TYPE), 0) {}

template <class TYPE> inline SortedVector<TYPE>::SortedVector(const SortedVector<TYPE>& rhs) : SortedVectorImpl(rhs) {}

template <class TYPE> inline SortedVector<TYPE>::~SortedVector() {
    finish_vector();
}

template <class TYPE> inline SortedVector<TYPE>& SortedVector<TYPE>::operator=(const SortedVector<TYPE>& rhs) {
    SortedVectorImpl::operator=(rhs);
    return *this;
}

template <class TYPE> const TYPE& SortedVector<TYPE>::itemAt(size_t index) const {
    if (index >= size()) {
        __vantor_log_assert("index>=size()", "Vector", "%s: index=%u out of range (%u)", __PRETTY_FUNCTION__,
                            unsigned(index), unsigned(size()));
        return outOfRangeItem<TYPE>();
    }
    return array()[index];
}

template <class TYPE> TYPE& SortedVector<TYPE>::editItemAt(size_t index) {
    if (index >= size()) {
        __vantor_log_assert("index>=size()", "Vector", "%s: index=%u out of range (%u)", __PRETTY_FUNCTION__,
                            unsigned(index), unsigned(size()));
        return outOfRangeItem<TYPE>();
    }
    TYPE* item = static_cast<TYPE*>(VectorImpl::editItemLocation(index));
    return item ? *item : outOfRangeItem<TYPE>();
}

template <class TYPE> void SortedVector<TYPE>::do_construct(void* storage, size_t num) const {
    construct_type(reinterpret_cast<TYPE*>(storage), num);
}

template <class TYPE> void SortedVector<TYPE>::do_destroy(void* storage, size_t num) const {
    destroy_type(reinterpret_cast<TYPE*>(storage), num);
}

template <class TYPE> void SortedVector<TYPE>::do_copy(void* dest, const void* from, size_t num) const {
    copy_type(reinterpret_cast<TYPE*>(dest), reinterpret_cast<const TYPE*>(from), num);
}

template <class TYPE> void SortedVector<TYPE>::do_splat(void* dest, const void* item, size_t num) const {
    splat_type(reinterpret_cast<TYPE*>(dest), reinterpret_cast<const TYPE*>(item), num);
}

template <class TYPE> void SortedVector<TYPE>::do_move_forward(void* dest, const void* from, size_t num) const {
    move_forward_type(reinterpret_cast<TYPE*>(dest), reinterpret_cast<const TYPE*>(from), num);
}

template <class TYPE> void SortedVector<TYPE>::do_move_backward(void* dest, const void* from, size_t num) const {
    move_backward_type(reinterpret_cast<TYPE*>(dest), reinterpret_cast<const TYPE*>(from), num);
}

template <class TYPE> int SortedVector<TYPE>::do_compare(const void* lhs, const void* rhs) const {
    return compare_type(*reinterpret_cast<const TYPE*>(lhs), *reinterpret_cast<const TYPE*>(rhs));
}

} // namespace vantor
