// Untyped array engine over a SharedBuffer: copying shares the storage, the first change makes it
// private. Element operations are supplied by the typed templates.
#pragma once

#include "vantor/Errors.h"
#include "vantor/Export.h"

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

namespace vantor {

// Sees an element only as mItemSize bytes. Work that depends on the real type goes through the
// virtual do_ methods, while counting and placing are done here without knowing it.
class VANTOR_EXPORT VectorImpl {
public:
    // One bit each, so they combine with or: a type that is trivial in all three ways has 0x7.
    enum { HAS_TRIVIAL_CTOR = 0x00000001, HAS_TRIVIAL_DTOR = 0x00000002, HAS_TRIVIAL_COPY = 0x00000004 };

    VectorImpl(size_t itemSize, uint32_t flags);
    VectorImpl(const VectorImpl& rhs);
    virtual ~VectorImpl();

    // Releases the storage; every typed destructor calls it.
    void finish_vector();

    // mFlags and mItemSize are const and cannot follow rhs, so both sides must hold the same
    // element type.
    VectorImpl& operator=(const VectorImpl& rhs);

    inline const void* arrayImpl() const { return mStorage; }
    void* editArrayImpl();

    inline size_t size() const { return mCount; }
    inline bool isEmpty() const { return mCount == 0; }
    size_t capacity() const;
    ssize_t setCapacity(size_t size);
    ssize_t resize(size_t size);

    ssize_t insertVectorAt(const VectorImpl& vector, size_t index);
    ssize_t appendVector(const VectorImpl& vector);
    ssize_t insertArrayAt(const void* array, size_t index, size_t length);
    ssize_t appendArray(const void* array, size_t length);

    // where may run from 0 to size(), and size() itself appends, as Vector::push_back() does. One
    // more gives BAD_INDEX and changes nothing.
    ssize_t insertAt(size_t where, size_t numItems = 1);
    ssize_t insertAt(const void* item, size_t where, size_t numItems = 1);
    void pop();
    void push();
    void push(const void* item);
    ssize_t add();
    ssize_t add(const void* item);
    ssize_t replaceAt(size_t index);
    ssize_t replaceAt(const void* item, size_t index);

    // The whole range must lie inside the vector: asking for 2 elements from index 0 of a vector
    // of one gives BAD_VALUE and removes nothing. On success the result is index, which
    // Vector::erase() builds on.
    ssize_t removeItemsAt(size_t index, size_t count = 1);
    void clear();

    // The slot of index below the capacity, or null after a report.
    const void* itemLocation(size_t index) const;
    void* editItemLocation(size_t index);

    typedef int (*compar_t)(const void* lhs, const void* rhs);
    typedef int (*compar_r_t)(const void* lhs, const void* rhs, void* state);
    status_t sort(compar_t cmp);
    status_t sort(compar_r_t cmp, void* state);

    inline size_t itemSize() const { return mItemSize; }

protected:
    // num counts elements, not bytes. These are pure virtual, so they can only be used while the
    // derived object is whole, which is why elements must be gone before ~VectorImpl() starts.
    virtual void do_construct(void* storage, size_t num) const = 0;
    virtual void do_destroy(void* storage, size_t num) const = 0;
    virtual void do_copy(void* dest, const void* from, size_t num) const = 0;
    virtual void do_splat(void* dest, const void* item, size_t num) const = 0;
    // Source and target can overlap within one storage, so the direction of the walk matters:
    // shifting elements 0 to 3 up by one has to begin with element 3, or it overwrites what it
    // still has to move.
    virtual void do_move_forward(void* dest, const void* from, size_t num) const = 0;
    virtual void do_move_backward(void* dest, const void* from, size_t num) const = 0;

private:
    void* _grow(size_t where, size_t amount);
    void _shrink(size_t where, size_t amount);

    // Declared inline without a body, so these can be called only in the source file that defines
    // them.
    inline void _do_construct(void* storage, size_t num) const;
    inline void _do_destroy(void* storage, size_t num) const;
    inline void _do_copy(void* dest, const void* from, size_t num) const;
    inline void _do_splat(void* dest, const void* item, size_t num) const;
    inline void _do_move_forward(void* dest, const void* from, size_t num) const;
    inline void _do_move_backward(void* dest, const void* from, size_t num) const;

    void release_storage();
    void* itemAddress(void* storage, size_t index) const;

    // The address of element 0, as arrayImpl() hands it out unchanged.
    void* mStorage;
    size_t mCount;
    const uint32_t mFlags;
    const size_t mItemSize;
};

// do_compare() decides both order and identity. Two elements that compare as 0 cannot both stay,
// so add() replaces the older one.
class VANTOR_EXPORT SortedVectorImpl : public VectorImpl {
public:
    SortedVectorImpl(size_t itemSize, uint32_t flags);
    explicit SortedVectorImpl(const VectorImpl& rhs);
    SortedVectorImpl(const SortedVectorImpl& rhs) : VectorImpl(rhs) {}
    ~SortedVectorImpl() override;

    SortedVectorImpl& operator=(const SortedVectorImpl& rhs);

    // Index of an equal element, or NAME_NOT_FOUND.
    ssize_t indexOf(const void* item) const;
    // Where item is or would be inserted.
    size_t orderOf(const void* item) const;
    // Replaces an equal element or inserts at the item's order.
    ssize_t add(const void* item);
    // The declared type of the argument picks the overload. This one accepts elements in any
    // order, such as 7 followed by -9.
    ssize_t merge(const VectorImpl& vector);
    ssize_t merge(const SortedVectorImpl& vector);
    // Returns the index the element had, or NAME_NOT_FOUND.
    ssize_t remove(const void* item);

protected:
    virtual int do_compare(const void* lhs, const void* rhs) const = 0;

private:
    ssize_t _indexOrderOf(const void* item, size_t* order = nullptr) const;

    // These operations would break the order: hidden.
    ssize_t add();
    void pop();
    void push();
    void push(const void* item);
    ssize_t insertVectorAt(const VectorImpl& vector, size_t index);
    ssize_t appendVector(const VectorImpl& vector);
    ssize_t insertArrayAt(const void* array, size_t index, size_t length);
    ssize_t appendArray(const void* array, size_t length);
    ssize_t insertAt(size_t where, size_t numItems = 1);
    ssize_t insertAt(const void* item, size_t where, size_t numItems = 1);
    ssize_t replaceAt(size_t index);
    ssize_t replaceAt(const void* item, size_t index);
};

} // namespace vantor
