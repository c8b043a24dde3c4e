// The element operations of the typed vectors over their untyped engine, and bounds-checked
// element access whose failure is reported and never reaches outside the storage.
#pragma once

#include "vantor/TypeHelpers.h"
#include "vantor/VectorImpl.h"
#include "vantor/log.h"

namespace vantor {

// What an out-of-range access yields after its report.
template <class TYPE> inline TYPE& outOfRangeItem() {
    static TYPE sItem;
    // Reset on each call, so that a write through an earlier reference does not show up in this
    // result. The element is shared by all failures for the same TYPE, so do not keep the
    // reference. TYPE needs a default constructor and assignment.
    sItem = TYPE();
    return sItem;
}

// BASE is told just the element size; the do_ overrides supply the operations that depend on TYPE.
template <class TYPE, class BASE> class TypedVectorImpl : public BASE {
protected:
    TypedVectorImpl() : BASE(sizeof(TYPE), 0) {}
    TypedVectorImpl(const TypedVectorImpl& rhs) : BASE(rhs) {}
    explicit TypedVectorImpl(const VectorImpl& rhs) : BASE(rhs) {}

    const TYPE& checkedItemAt(size_t index, const char* accessor) const {
        // index is unsigned, so a negative value converted to it becomes huge and fails this test
        // too.
        if (index >= this->size()) {
            reportOutOfRange(index, accessor);
            return outOfRangeItem<TYPE>();
        }
        return static_cast<const TYPE*>(this->arrayImpl())[index];
    }

    TYPE& checkedEditItemAt(size_t index, const char* accessor) {
        if (index >= this->size()) {
            reportOutOfRange(index, accessor);
            return outOfRangeItem<TYPE>();
        }
        TYPE* item = static_cast<TYPE*>(this->editItemLocation(index));
        // With a null location the caller gets the fallback element, and a write through it does
        // not reach the vector.
        return item ? *item : outOfRangeItem<TYPE>();
    }

    void do_construct(void* storage, size_t num) const override {
        construct_type(reinterpret_cast<TYPE*>(storage), num);
    }
    void do_destroy(void* storage, size_t num) const override { destroy_type(reinterpret_cast<TYPE*>(storage), num); }
    void do_copy(void* dest, const void* from, size_t num) const override {
        copy_type(reinterpret_cast<TYPE*>(dest), reinterpret_cast<const TYPE*>(from), num);
    }
    void do_splat(void* dest, const void* item, size_t num) const override {
        splat_type(reinterpret_cast<TYPE*>(dest), reinterpret_cast<const TYPE*>(item), num);
    }
    void do_move_forward(void* dest, const void* from, size_t num) const override {
        // Shifting three elements from slot 0 to slot 1 fills slot 3 first, then 2, then 1, so no
        // source is overwritten before it is read. For sp<T> the memmove overload is chosen
        // instead.
        move_forward_type(reinterpret_cast<TYPE*>(dest), reinterpret_cast<const TYPE*>(from), num);
    }
    void do_move_backward(void* dest, const void* from, size_t num) const override {
        move_backward_type(reinterpret_cast<TYPE*>(dest), reinterpret_cast<const TYPE*>(from), num);
    }

private:
    void reportOutOfRange(size_t index, const char* accessor) const {
        // The casts match %u. With a 64-bit size_t they keep the low 32 bits, so the largest index
        // prints as 4294967295.
        __vantor_log_assert("index>=size()", "Vector", "%s: index=%u out of range (%u)", accessor, unsigned(index),
                            unsigned(this->size()));
    }
};

} // namespace vantor
