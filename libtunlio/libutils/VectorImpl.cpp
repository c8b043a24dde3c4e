// Implements an untyped, copy-on-write array whose items live in a reference-counted SharedBuffer
// and are addressed as blocks of mItemSize bytes. Copies share one buffer until a writer asks
// editArrayImpl for a private one. Insertions go through _grow and removals through _shrink, which
// open or close a gap, adjust the count and may change buffers; the caller of _grow then fills the
// gap. Flags let trivial types skip the construct, copy and destroy hooks. SortedVectorImpl adds
// binary search and reuses the same insert and remove calls. A derived class must call
// finish_vector in its own destructor.
#define LOG_TAG "Vector"

#include "vantor/VectorImpl.h"

#include "vantor/SharedBuffer.h"
#include "vantor/log.h"

#include <cstdlib>
#include <cstring>

namespace vantor {

namespace {
// Lower limit for the capacities that _grow and _shrink choose, so the first few insertions share
// one allocation. setCapacity may still ask for less.
const size_t kMinVectorCapacity = 4;

inline size_t max(size_t a, size_t b) {
    return a > b ? a : b;
}
} // namespace

VectorImpl::VectorImpl(size_t itemSize, uint32_t flags)
    : mStorage(nullptr), mCount(0), mFlags(flags), mItemSize(itemSize) {}

// Shares the buffer of rhs and takes one reference to it; items are duplicated only when an owner
// later edits.
VectorImpl::VectorImpl(const VectorImpl& rhs)
    : mStorage(rhs.mStorage), mCount(rhs.mCount), mFlags(rhs.mFlags), mItemSize(rhs.mItemSize) {
    if (mStorage)
        SharedBuffer::bufferFromData(mStorage)->acquire();
}

// Once this body runs, the derived part is already gone and its item hooks cannot be reached, so
// leftover items are only reported, not destroyed.
VectorImpl::~VectorImpl() {
    if (mCount)
        __vantor_log_print(VANTOR_LOG_WARN, LOG_TAG,
                           "[%p] subclasses of VectorImpl must call finish_vector() in their destructor. "
                           "Leaking %d bytes.",
                           this, int(mCount * mItemSize));
}

// Takes over storage and count but not mFlags. Vectors with different item sizes cannot share a
// buffer, so that case leaves this one unchanged.
VectorImpl& VectorImpl::operator=(const VectorImpl& rhs) {
    if (mItemSize != rhs.mItemSize) {
        __vantor_log_assert("mItemSize != rhs.mItemSize", LOG_TAG, "Vector<> have different types (this=%p, rhs=%p)",
                            this, &rhs);
        return *this;
    }
    if (this != &rhs) {
        if (rhs.mCount) {
            // The new reference is taken before the old one is dropped. If both vectors already
            // share this buffer, the reverse order could free it in between.
            SharedBuffer::bufferFromData(rhs.mStorage)->acquire();
            release_storage();
            mStorage = rhs.mStorage;
            mCount = rhs.mCount;
        } else {
            // An empty rhs is not shared even when it has reserved capacity; this vector simply
            // ends up without storage.
            release_storage();
            mStorage = nullptr;
            mCount = 0;
        }
    }
    return *this;
}

// Gives writers a buffer that no other vector sees, copying the items first when it is shared.
// Returns null both when there is no storage and when the copy cannot be allocated. Pointers
// obtained earlier may refer to the old buffer afterwards.
void* VectorImpl::editArrayImpl() {
    if (mStorage) {
        const SharedBuffer* sb = SharedBuffer::bufferFromData(mStorage);
        if (!sb->onlyOwner()) {
            SharedBuffer* editable = SharedBuffer::alloc(sb->size());
            if (!editable)
                return nullptr; // the shared storage is never changed in place
            _do_copy(editable->data(), mStorage, mCount);
            // The old buffer is released only after the copy, since it is the source of that copy.
            release_storage();
            mStorage = editable->data();
        }
    }
    return mStorage;
}

size_t VectorImpl::capacity() const {
    return mStorage ? SharedBuffer::bufferFromData(mStorage)->size() / mItemSize : 0;
}

ssize_t VectorImpl::insertVectorAt(const VectorImpl& vector, size_t index) {
    return insertArrayAt(vector.arrayImpl(), index, vector.size());
}

ssize_t VectorImpl::appendVector(const VectorImpl& vector) {
    return insertVectorAt(vector, size());
}

ssize_t VectorImpl::insertArrayAt(const void* array, size_t index, size_t length) {
    if (index > size())
        return BAD_INDEX;
    if (length == 0)
        return ssize_t(index);
    // _grow has already raised mCount and left these slots raw, so they must be filled before
    // anything else reads or destroys them.
    void* where = _grow(index, length);
    if (!where)
        return NO_MEMORY;
    _do_copy(where, array, length);
    return ssize_t(index);
}

ssize_t VectorImpl::appendArray(const void* array, size_t length) {
    return insertArrayAt(array, size(), length);
}

ssize_t VectorImpl::insertAt(size_t index, size_t numItems) {
    return insertAt(nullptr, index, numItems);
}

// Inserts numItems copies of the one item, or default-constructed items when item is null. The
// null form is what push() and add() without arguments rely on.
ssize_t VectorImpl::insertAt(const void* item, size_t index, size_t numItems) {
    if (index > size())
        return BAD_INDEX;
    void* where = _grow(index, numItems);
    if (!where)
        return NO_MEMORY;
    if (item)
        _do_splat(where, item, numItems);
    else
        _do_construct(where, numItems);
    return ssize_t(index);
}

namespace {
// Adapts a two-argument comparator to the three-argument form: the function pointer itself travels
// as the state argument and is cast back here.
int sortProxy(const void* lhs, const void* rhs, void* func) {
    return (*reinterpret_cast<VectorImpl::compar_t>(func))(lhs, rhs);
}
} // namespace

status_t VectorImpl::sort(compar_t cmp) {
    return sort(sortProxy, reinterpret_cast<void*>(cmp));
}

// For 3, 1, 2 the first pass saves 1, shifts 3 right and gives 1, 3, 2; the second saves 2, shifts
// 3 and stops at 1, giving 1, 2, 3. Equal items are not moved past each other because only a
// result above zero shifts.
status_t VectorImpl::sort(compar_r_t cmp, void* state) {
    // A stable insertion sort.
    const ssize_t count = ssize_t(size());
    if (count <= 1)
        return NO_ERROR;

    void* array = const_cast<void*>(arrayImpl());
    void* temp = nullptr;
    ssize_t i = 1;
    while (i < count) {
        void* item = itemAddress(array, size_t(i));
        void* curr = itemAddress(array, size_t(i - 1));
        if (cmp(curr, item, state) > 0) {
            // A null temp marks the first pair found out of order. Unsharing waits until then, so
            // sorting an already ordered vector copies nothing.
            if (!temp) {
                array = editArrayImpl();
                temp = array ? std::malloc(mItemSize) : nullptr;
                if (!temp)
                    return NO_MEMORY;
                // editArrayImpl may have switched buffers, so both addresses are computed again
                // from the new array.
                item = itemAddress(array, size_t(i));
                curr = itemAddress(array, size_t(i - 1));
            } else {
                // The slot still holds the value saved in an earlier pass and must be destroyed
                // before the next copy is built there.
                _do_destroy(temp, 1);
            }
            _do_copy(temp, item, 1);

            ssize_t j = i - 1;
            void* next = itemAddress(array, size_t(i));
            do {
                // The target's old value is destroyed first because the copy hook constructs into
                // raw storage. That value is not lost: it is either in temp or already copied one
                // slot to the right.
                _do_destroy(next, 1);
                _do_copy(next, curr, 1);
                next = curr;
                --j;
                // When j reaches -1 there is no left neighbour, and the loop condition tests j
                // before comparing, so the null is not used.
                curr = j >= 0 ? itemAddress(array, size_t(j)) : nullptr;
            } while (j >= 0 && cmp(curr, temp, state) > 0);

            _do_destroy(next, 1);
            _do_copy(next, temp, 1);
        }
        i++;
    }
    if (temp) {
        _do_destroy(temp, 1);
        std::free(temp);
    }
    return NO_ERROR;
}

void VectorImpl::pop() {
    if (size())
        removeItemsAt(size() - 1, 1);
}

void VectorImpl::push() {
    push(nullptr);
}

// The result of insertAt is dropped here; a caller that must notice a failed insertion should use
// add.
void VectorImpl::push(const void* item) {
    insertAt(item, size());
}

ssize_t VectorImpl::add() {
    return add(nullptr);
}

ssize_t VectorImpl::add(const void* item) {
    return insertAt(item, size());
}

ssize_t VectorImpl::replaceAt(size_t index) {
    return replaceAt(nullptr, index);
}

// Swaps the item at index for a copy of prototype, or for a default-constructed item when
// prototype is null. Unlike insertAt, index must name an existing item.
ssize_t VectorImpl::replaceAt(const void* prototype, size_t index) {
    if (index >= size()) {
        __vantor_log_assert("!(index<size())", LOG_TAG, "[%p] replace: index=%d, size=%d", this, int(index),
                            int(size()));
        return BAD_INDEX;
    }
    void* item = editItemLocation(index);
    // If the prototype is the very item being replaced, destroying it would ruin the source, so
    // nothing is done.
    if (item != prototype) {
        if (!item)
            return NO_MEMORY;
        _do_destroy(item, 1);
        if (prototype)
            _do_copy(item, prototype, 1);
        else
            _do_construct(item, 1);
    }
    return ssize_t(index);
}

ssize_t VectorImpl::removeItemsAt(size_t index, size_t count) {
    // The second test catches a sum that wraps round: with count at SIZE_MAX and index 1 the sum
    // is 0, which would pass the first test.
    if (index + count > size() || index + count < index) {
        __vantor_log_assert("!((index+count)<=size())", LOG_TAG, "[%p] remove: index=%d, count=%d, size=%d", this,
                            int(index), int(count), int(size()));
        return BAD_VALUE;
    }
    if (count == 0)
        return ssize_t(index);
    _shrink(index, count);
    return ssize_t(index);
}

// Destroys the items if this was the last owner and drops the buffer entirely. Resetting both
// fields lets the base destructor see an empty vector.
void VectorImpl::finish_vector() {
    release_storage();
    mStorage = nullptr;
    mCount = 0;
}

// Unlike finish_vector, this goes through _shrink, so a vector with storage ends with a buffer of
// kMinVectorCapacity items.
void VectorImpl::clear() {
    _shrink(0, mCount);
}

// The limit is the capacity, not the count, so a caller must check index against size() itself, as
// replaceAt does. A shared buffer is copied before the address is given out.
void* VectorImpl::editItemLocation(size_t index) {
    if (index < capacity()) {
        void* buffer = editArrayImpl();
        if (buffer)
            return itemAddress(buffer, index);
        return nullptr;
    }
    __vantor_log_assert("!(index<capacity())", LOG_TAG, "[%p] editItemLocation: index=%d, capacity=%d, count=%d", this,
                        int(index), int(capacity()), int(mCount));
    return nullptr;
}

const void* VectorImpl::itemLocation(size_t index) const {
    if (index < capacity()) {
        const void* buffer = arrayImpl();
        if (buffer)
            return itemAddress(const_cast<void*>(buffer), index);
        return nullptr;
    }
    __vantor_log_assert("!(index<capacity())", LOG_TAG, "[%p] itemLocation: index=%d, capacity=%d, count=%d", this,
                        int(index), int(capacity()), int(mCount));
    return nullptr;
}

// Cannot cut off items: a request no larger than size() changes nothing and returns the present
// capacity. A larger one moves the items to a buffer of exactly that capacity, which may be
// smaller than the current one.
ssize_t VectorImpl::setCapacity(size_t new_capacity) {
    const size_t current_capacity = capacity();
    if (new_capacity <= size())
        return ssize_t(current_capacity);
    // Keeps the byte count in the allocation below from overflowing.
    if (new_capacity > SIZE_MAX / mItemSize)
        return NO_MEMORY;
    SharedBuffer* sb = SharedBuffer::alloc(new_capacity * mItemSize);
    if (!sb)
        return NO_MEMORY;
    void* array = sb->data();
    _do_copy(array, mStorage, size());
    release_storage();
    mStorage = array;
    return ssize_t(new_capacity);
}

// Added items are default-constructed. On success the new size is returned, not the index that the
// inner calls give back.
ssize_t VectorImpl::resize(size_t size) {
    ssize_t result = NO_ERROR;
    if (size > mCount)
        result = insertAt(mCount, size - mCount);
    else if (size < mCount)
        result = removeItemsAt(size, mCount - size);
    return result < 0 ? result : ssize_t(size);
}

// Drops one reference and destroys the items only when it was the last. It reads mCount and leaves
// mStorage dangling, so callers must change the count afterwards and set a new pointer at once.
void VectorImpl::release_storage() {
    if (mStorage) {
        const SharedBuffer* sb = SharedBuffer::bufferFromData(mStorage);
        if (sb->release(SharedBuffer::eKeepStorage) == 1) {
            _do_destroy(mStorage, mCount);
            SharedBuffer::dealloc(sb);
        }
    }
}

void* VectorImpl::itemAddress(void* storage, size_t index) const {
    return static_cast<char*>(storage) + index * mItemSize;
}

// Opens a gap of amount raw slots at where and returns its address, or null with the vector's
// items and count unchanged.
void* VectorImpl::_grow(size_t where, size_t amount) {
    if (where > mCount) {
        __vantor_log_assert("!(where <= mCount)", LOG_TAG, "[%p] _grow: where=%d, amount=%d, count=%d", this,
                            int(where), int(amount), int(mCount));
        return nullptr;
    }
    const size_t new_size = mCount + amount;
    // Rejects a wrapped sum, and bounds the size so that new_size * 3 + 1 below cannot wrap.
    if (new_size < mCount || new_size > (SIZE_MAX / 3 - 1) / mItemSize)
        return nullptr;
    if (capacity() >= new_size) {
        void* array = editArrayImpl();
        if (!array)
            return nullptr;
        if (where < mCount)
            _do_move_forward(itemAddress(array, where + amount), itemAddress(array, where), mCount - where);
        mCount = new_size;
        return itemAddress(array, where);
    }

    // Reserves about half as much again: a fifth item in a full buffer of four gives (15 + 1) / 2
    // = 8 slots.
    const size_t new_capacity = max(kMinVectorCapacity, ((new_size * 3) + 1) / 2);
    // When appending trivial items the bytes can simply be resized. A gap in the middle, or a type
    // with hooks, needs the item-by-item route below.
    if (mStorage && mCount == where && (mFlags & HAS_TRIVIAL_COPY) && (mFlags & HAS_TRIVIAL_DTOR)) {
        const SharedBuffer* cur_sb = SharedBuffer::bufferFromData(mStorage);
        SharedBuffer* sb = cur_sb->editResize(new_capacity * mItemSize);
        if (!sb)
            return nullptr;
        mStorage = sb->data();
    } else {
        SharedBuffer* sb = SharedBuffer::alloc(new_capacity * mItemSize);
        if (!sb)
            return nullptr;
        void* array = sb->data();
        if (mStorage) {
            if (where != 0)
                _do_copy(array, mStorage, where);
            // The tail lands amount slots further on, which leaves the gap between the two copied
            // parts.
            if (where != mCount)
                _do_copy(itemAddress(array, where + amount), itemAddress(mStorage, where), mCount - where);
        }
        // mCount must still be the old count here, because release_storage uses it to destroy the
        // old items.
        release_storage();
        mStorage = array;
    }
    mCount = new_size;
    return itemAddress(mStorage, where);
}

// Removes amount items from where on. If memory runs out it returns with the count and the items
// as they were.
void VectorImpl::_shrink(size_t where, size_t amount) {
    if (!mStorage)
        return;
    if (where + amount > mCount || where + amount < where) {
        __vantor_log_assert("!(where + amount <= mCount)", LOG_TAG, "[%p] _shrink: where=%d, amount=%d, count=%d", this,
                            int(where), int(amount), int(mCount));
        return;
    }
    const size_t new_size = mCount - amount;
    // Reallocates when under a third would be in use: with capacity 16, five remaining items give
    // 15 < 16 and a new capacity of 10, while six give 18 and stay in place.
    if (new_size * 3 < capacity()) {
        const size_t new_capacity = max(kMinVectorCapacity, new_size * 2);
        // where equals new_size only when the removed items are the last ones, so for trivial
        // types cutting the buffer short is enough.
        if ((where == new_size) && (mFlags & HAS_TRIVIAL_COPY) && (mFlags & HAS_TRIVIAL_DTOR)) {
            const SharedBuffer* cur_sb = SharedBuffer::bufferFromData(mStorage);
            SharedBuffer* sb = cur_sb->editResize(new_capacity * mItemSize);
            if (!sb)
                return;
            mStorage = sb->data();
        } else {
            SharedBuffer* sb = SharedBuffer::alloc(new_capacity * mItemSize);
            if (!sb)
                return;
            void* array = sb->data();
            if (where != 0)
                _do_copy(array, mStorage, where);
            // Items behind the removed range are copied straight to their final place; the removed
            // ones go with the old buffer.
            if (where != new_size)
                _do_copy(itemAddress(array, where), itemAddress(mStorage, where + amount), new_size - where);
            release_storage();
            mStorage = array;
        }
    } else {
        void* array = editArrayImpl();
        if (!array)
            return;
        void* to = itemAddress(array, where);
        _do_destroy(to, amount);
        if (where != new_size)
            _do_move_backward(to, itemAddress(array, where + amount), new_size - where);
    }
    mCount = new_size;
}

void VectorImpl::_do_construct(void* storage, size_t num) const {
    if (!(mFlags & HAS_TRIVIAL_CTOR))
        do_construct(storage, num);
}

void VectorImpl::_do_destroy(void* storage, size_t num) const {
    if (!(mFlags & HAS_TRIVIAL_DTOR))
        do_destroy(storage, num);
}

// dest must be raw storage, or hold items already destroyed, and must not overlap from, as the
// trivial case uses memcpy.
void VectorImpl::_do_copy(void* dest, const void* from, size_t num) const {
    if (!(mFlags & HAS_TRIVIAL_COPY))
        do_copy(dest, from, num);
    else
        std::memcpy(dest, from, num * itemSize());
}

void VectorImpl::_do_splat(void* dest, const void* item, size_t num) const {
    do_splat(dest, item, num);
}

void VectorImpl::_do_move_forward(void* dest, const void* from, size_t num) const {
    do_move_forward(dest, from, num);
}

void VectorImpl::_do_move_backward(void* dest, const void* from, size_t num) const {
    do_move_backward(dest, from, num);
}

// ---------------------------------------------------------------------------

SortedVectorImpl::SortedVectorImpl(size_t itemSize, uint32_t flags) : VectorImpl(itemSize, flags) {}

// Shares the items of rhs in their present order without sorting them; searches are right only if
// that order already agrees with do_compare.
SortedVectorImpl::SortedVectorImpl(const VectorImpl& rhs) : VectorImpl(rhs) {}

SortedVectorImpl::~SortedVectorImpl() {}

SortedVectorImpl& SortedVectorImpl::operator=(const SortedVectorImpl& rhs) {
    // The base operator returns *this, which is this very object, so the downcast is valid.
    return static_cast<SortedVectorImpl&>(VectorImpl::operator=(static_cast<const VectorImpl&>(rhs)));
}

ssize_t SortedVectorImpl::indexOf(const void* item) const {
    return _indexOrderOf(item);
}

size_t SortedVectorImpl::orderOf(const void* item) const {
    size_t o = 0;
    _indexOrderOf(item, &o);
    return o;
}

// Binary search that also reports where a missing item belongs. In 10, 20, 30 a search for 25
// moves l to 2, then h to 1, and ends with order 2, the slot before 30. An empty vector gives
// order 0.
ssize_t SortedVectorImpl::_indexOrderOf(const void* item, size_t* order) const {
    ssize_t err = NAME_NOT_FOUND;
    ssize_t l = 0;
    ssize_t h = ssize_t(size()) - 1;
    ssize_t mid;
    const void* a = arrayImpl();
    const size_t s = itemSize();
    while (l <= h) {
        mid = l + (h - l) / 2;
        const void* const curr = static_cast<const char*>(a) + (size_t(mid) * s);
        const int c = do_compare(curr, item);
        if (c == 0) {
            err = l = mid;
            break;
        } else if (c < 0) {
            l = mid + 1;
        } else {
            h = mid - 1;
        }
    }
    if (order)
        *order = size_t(l);
    return err;
}

// Keeps one item per key: an item that compares equal is replaced in place, otherwise the new one
// goes in at the order found by the search.
ssize_t SortedVectorImpl::add(const void* item) {
    size_t order;
    ssize_t index = _indexOrderOf(item, &order);
    if (index < 0)
        index = VectorImpl::insertAt(item, order, 1);
    else
        index = VectorImpl::replaceAt(item, size_t(index));
    return index;
}

// Accepts items in any order, since each is placed by its own search. It stops at the first
// failure, and items added before that stay.
ssize_t SortedVectorImpl::merge(const VectorImpl& vector) {
    if (!vector.isEmpty()) {
        const void* buffer = vector.arrayImpl();
        const size_t is = itemSize();
        const size_t s = vector.size();
        for (size_t i = 0; i < s; i++) {
            const ssize_t err = add(static_cast<const char*>(buffer) + i * is);
            if (err < 0)
                return err;
        }
    }
    return NO_ERROR;
}

ssize_t SortedVectorImpl::merge(const SortedVectorImpl& vector) {
    if (vector.isEmpty())
        return NO_ERROR;
    if (isEmpty()) // nothing to compare with: add one by one
        return merge(static_cast<const VectorImpl&>(vector));
    ssize_t err;
    if (do_compare(vector.itemLocation(vector.size() - 1), arrayImpl()) <= 0)
        err = VectorImpl::insertVectorAt(static_cast<const VectorImpl&>(vector), 0);
    else if (do_compare(vector.arrayImpl(), itemLocation(size() - 1)) >= 0)
        err = VectorImpl::appendVector(static_cast<const VectorImpl&>(vector));
    else
        err = merge(static_cast<const VectorImpl&>(vector));
    // The bulk inserts return an index on success, so non-negative results are folded into
    // NO_ERROR.
    return err < 0 ? err : ssize_t(NO_ERROR);
}

// Returns the index the item had, or NAME_NOT_FOUND.
ssize_t SortedVectorImpl::remove(const void* item) {
    const ssize_t i = indexOf(item);
    if (i >= 0)
        VectorImpl::removeItemsAt(size_t(i), 1);
    return i;
}

} // namespace vantor
