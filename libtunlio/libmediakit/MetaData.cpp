// Keeps values under 32-bit keys, each stored as a type code and raw bytes. The typed setters pass
// the address and size of their argument to setData, which copies the bytes into an item; the
// typed getters go through findData and accept a value only when the stored type code matches. An
// item owns its bytes, held either inside the item or in a malloc block, so copying an item
// duplicates them and clearing it frees them.
#define LOG_TAG "MetaData"

#include "vantor/MetaData.h"

#include "vantor/VDebug.h"
#include "vantor/hexdump.h"

#include <cstdlib>
#include <cstring>

namespace vantor {

MetaData::MetaData() {}

// RefCounted is built fresh instead of copied: the new object starts with its own count, not with
// the references held on the source.
MetaData::MetaData(const MetaData& from) : RefCounted(), mItems(from.mItems) {}

MetaData::~MetaData() {
    clear();
}

void MetaData::clear() {
    mItems.clear();
}

bool MetaData::remove(uint32_t key) {
    return mItems.removeItem(key) >= 0;
}

bool MetaData::setCString(uint32_t key, const char* value) {
    // The +1 stores the terminating NUL too, so findCString can hand out the stored bytes as a C
    // string. The value must not be null, since strlen reads it.
    return setData(key, TYPE_C_STRING, value, std::strlen(value) + 1);
}

bool MetaData::setInt32(uint32_t key, int32_t value) {
    return setData(key, TYPE_INT32, &value, sizeof(value));
}

bool MetaData::setInt64(uint32_t key, int64_t value) {
    return setData(key, TYPE_INT64, &value, sizeof(value));
}

bool MetaData::setFloat(uint32_t key, float value) {
    return setData(key, TYPE_FLOAT, &value, sizeof(value));
}

bool MetaData::setPointer(uint32_t key, void* value) {
    // Stores the address itself, not what it points to; the pointed-to object stays the caller's
    // to keep alive.
    return setData(key, TYPE_POINTER, &value, sizeof(value));
}

bool MetaData::setRect(uint32_t key, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const Rect r = {left, top, right, bottom};
    return setData(key, TYPE_RECT, &r, sizeof(r));
}

bool MetaData::findCString(uint32_t key, const char** value) const {
    uint32_t type;
    const void* data;
    size_t size;
    // On a missing key or another type, *value is left as it was. On success it points into the
    // item's own storage, so it ends when the key is set again or removed.
    if (!findData(key, &type, &data, &size) || type != TYPE_C_STRING)
        return false;
    *value = static_cast<const char*>(data);
    return true;
}

namespace {
// Copies at most the stored size: a value stored with another size never reads past its bytes.
template <typename T> void copyValue(T* value, const void* data, size_t size) {
    *value = T();
    // When fewer bytes are stored than T has, the rest keeps the zeros set above.
    std::memcpy(value, data, size < sizeof(T) ? size : sizeof(T));
}
} // namespace

// Generates the getters for fixed-size values. There is no conversion between types: findInt64 on
// a key set with setInt32 returns false and leaves *value untouched.
#define TYPED_GETTER(NAME, TYPE_CODE, CTYPE)                                                                           \
    bool MetaData::find##NAME(uint32_t key, CTYPE* value) const {                                                      \
        uint32_t type = 0;                                                                                             \
        const void* data;                                                                                              \
        size_t size;                                                                                                   \
        if (!findData(key, &type, &data, &size) || type != TYPE_CODE)                                                  \
            return false;                                                                                              \
        CHECK_EQ(size, sizeof(*value));                                                                                \
        copyValue(value, data, size);                                                                                  \
        return true;                                                                                                   \
    }

TYPED_GETTER(Int32, TYPE_INT32, int32_t)
TYPED_GETTER(Int64, TYPE_INT64, int64_t)
TYPED_GETTER(Float, TYPE_FLOAT, float)
TYPED_GETTER(Pointer, TYPE_POINTER, void*)

#undef TYPED_GETTER

bool MetaData::findRect(uint32_t key, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) const {
    uint32_t type = 0;
    const void* data;
    size_t size;
    if (!findData(key, &type, &data, &size) || type != TYPE_RECT)
        return false;
    CHECK_EQ(size, sizeof(Rect));
    Rect r;
    copyValue(&r, data, size);
    *left = r.mLeft;
    *top = r.mTop;
    *right = r.mRight;
    *bottom = r.mBottom;
    return true;
}

// Returns whether the key already had a value, so false is the normal result for a new key and not
// a sign of failure: setInt32 on an empty store returns false, the same call again returns true.
bool MetaData::setData(uint32_t key, uint32_t type, const void* data, size_t size) {
    bool overwrote_existing = true;
    ssize_t i = mItems.indexOfKey(key);
    if (i < 0) {
        typed_data item;
        // An empty item goes in first and is filled in place below, so the payload is copied once.
        i = mItems.add(key, item);
        overwrote_existing = false;
        if (i < 0)
            return false;
    }
    typed_data& item = mItems.editValueAt(size_t(i));
    item.setData(type, data, size);
    return overwrote_existing;
}

// A missing key leaves the three outputs untouched; a found one yields a pointer into the item,
// not a copy.
bool MetaData::findData(uint32_t key, uint32_t* type, const void** data, size_t* size) const {
    const ssize_t i = mItems.indexOfKey(key);
    if (i < 0)
        return false;
    mItems.valueAt(size_t(i)).getData(type, data, size);
    return true;
}

bool MetaData::hasData(uint32_t key) const {
    return mItems.indexOfKey(key) >= 0;
}

MetaData::typed_data::typed_data() : mType(0), mSize(0) {
    u.ext_data = nullptr;
}

MetaData::typed_data::~typed_data() {
    clear();
}

// The size starts at 0 and the bytes get storage of their own, so two items never free the same
// block. If the allocation fails, the copy ends up with type 0 and size 0.
MetaData::typed_data::typed_data(const typed_data& from) : mType(from.mType), mSize(0) {
    u.ext_data = nullptr;
    void* dst = allocateStorage(from.mSize);
    if (dst) {
        mSize = from.mSize;
        std::memcpy(dst, from.storage(), mSize);
    }
}

MetaData::typed_data& MetaData::typed_data::operator=(const typed_data& from) {
    // Without this test, self-assignment would free the bytes it is about to copy.
    if (this != &from) {
        clear();
        mType = from.mType;
        void* dst = allocateStorage(from.mSize);
        if (dst) {
            mSize = from.mSize;
            std::memcpy(dst, from.storage(), mSize);
        }
    }
    return *this;
}

void MetaData::typed_data::clear() {
    freeStorage();
    mType = 0;
}

void MetaData::typed_data::setData(uint32_t type, const void* data, size_t size) {
    // The old block has to go before type and size change. The data must therefore not point into
    // this same item.
    clear();
    mType = type;
    void* dst = allocateStorage(size);
    if (dst) {
        mSize = size;
        std::memcpy(dst, data, size);
    }
}

void MetaData::typed_data::getData(uint32_t* type, const void** data, size_t* size) const {
    *type = mType;
    *size = mSize;
    *data = storage();
}

void* MetaData::typed_data::allocateStorage(size_t size) {
    // The size is set before usesReservoir() is asked, which takes no argument and can only judge
    // by the item's state. Old storage must already be released, as the union is overwritten here.
    mSize = size;
    if (usesReservoir())
        return u.reservoir;
    u.ext_data = std::malloc(mSize);
    if (!u.ext_data) {
        // Without a block the item must not claim any bytes, so it falls back to no type and size
        // 0.
        mType = 0;
        mSize = 0;
        return nullptr;
    }
    return u.ext_data;
}

void MetaData::typed_data::freeStorage() {
    // Has to be asked while mSize still describes the current storage, hence before the reset
    // below.
    if (!usesReservoir())
        std::free(u.ext_data);
    mSize = 0;
    u.ext_data = nullptr;
}

VString MetaData::typed_data::asString() const {
    VString out;
    const void* data = storage();
    switch (mType) {
    case TYPE_NONE:
        out = StringPrintf("no type, size %zu)", mSize);
        break;
    case TYPE_C_STRING:
        // The precision limits the output to the stored bytes, even when they hold no NUL.
        out = StringPrintf("(char*) %.*s", int(mSize), static_cast<const char*>(data));
        break;
    case TYPE_INT32: {
        int32_t v = 0;
        copyValue(&v, data, mSize);
        out = StringPrintf("(int32_t) %d", v);
        break;
    }
    case TYPE_INT64: {
        int64_t v = 0;
        copyValue(&v, data, mSize);
        out = StringPrintf("(int64_t) %lld", (long long)v);
        break;
    }
    case TYPE_FLOAT: {
        float v = 0;
        copyValue(&v, data, mSize);
        out = StringPrintf("(float) %f", double(v));
        break;
    }
    case TYPE_POINTER: {
        void* v = nullptr;
        copyValue(&v, data, mSize);
        out = StringPrintf("(void*) %p", v);
        break;
    }
    case TYPE_RECT: {
        Rect r = {0, 0, 0, 0};
        copyValue(&r, data, mSize);
        out = StringPrintf("Rect(%d, %d, %d, %d)", r.mLeft, r.mTop, r.mRight, r.mBottom);
        break;
    }
    default:
        out = StringPrintf("(unknown type %d, size %zu)", int(mType), mSize);
        if (mSize <= 48) { // if it's less than three lines of hex data, dump it
            out.append("\n");
            hexdump(data, mSize, 0, &out);
        }
        break;
    }
    return out;
}

namespace {
// Highest byte first: 0x6d696d65 becomes "mime". The target needs room for five chars.
void makeFourCCString(uint32_t x, char* s) {
    s[0] = char(x >> 24);
    s[1] = char((x >> 16) & 0xff);
    s[2] = char((x >> 8) & 0xff);
    s[3] = char(x & 0xff);
    s[4] = '\0';
}
} // namespace

void MetaData::dumpToLog() const {
    // Counts one above the index, because an unsigned i could not drop below 0 to end the loop.
    for (size_t i = mItems.size(); i > 0; --i) {
        const uint32_t key = mItems.keyAt(i - 1);
        char cc[5];
        makeFourCCString(key, cc);
        const typed_data& item = mItems.valueAt(i - 1);
        VLOGI("%s: %s", cc, item.asString().c_str());
    }
}

} // namespace vantor
