// Holds a message as an id, a target and a fixed-size table of named, typed values. Setters go
// through allocateItem, which finds or adds the slot for a name, then write the type tag and the
// matching union member; typed finders go through findItem, which demands both the name and the
// tag. The message owns its names, its strings and one strong reference per non-null object,
// buffer or nested message, all given up in clear(). Posting and replying are handed to
// gLooperRoster, while dup() and debugString() walk the table.
#define LOG_TAG "VMessage"

#include "vantor/VMessage.h"

#include "vantor/VBuffer.h"
#include "vantor/VDebug.h"
#include "vantor/VLooperRoster.h"
#include "vantor/hexdump.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace vantor {

VMessage::VMessage(uint32_t what, handler_id target) : mWhat(what), mTarget(target), mNumItems(0) {}

VMessage::~VMessage() {
    clear();
}

// Only the first mNumItems slots are touched, since later ones may never have been filled. Names
// are freed here and not in freeItemValue, because allocateItem keeps the name when it replaces a
// value.
void VMessage::clear() {
    for (size_t i = 0; i < mNumItems; ++i) {
        Item* item = &mItems[i];
        freeItemValue(item);
        std::free(item->mName);
        item->mName = nullptr;
    }
    mNumItems = 0;
}

// The type tag decides which union member is live, so it must still describe the old value on
// entry. Setters therefore change the tag only after allocateItem has returned.
void VMessage::freeItemValue(Item* item) {
    switch (item->mType) {
    case kTypeString:
        delete item->u.stringValue;
        break;
    case kTypeObject:
    case kTypeMessage:
    case kTypeBuffer:
        // Null is a legal stored reference. The id passed to decStrong is the owning message, the
        // same id that the setters and dup() give to incStrong.
        if (item->u.refValue)
            item->u.refValue->decStrong(this);
        break;
    default:
        break;
    }
    item->mType = kTypeInt32; // the value is gone: never release it twice
}

// Linear search that returns mNumItems when the name is absent, so callers test the result against
// the count before using it as an index.
size_t VMessage::findItemIndex(const char* name, size_t len) const {
    size_t i = 0;
    for (; i < mNumItems; i++) {
        // With the lengths known to be equal, memcmp stays inside both names, and "rate" cannot
        // match "rate-max".
        if (len != mItems[i].mNameLength)
            continue;
        if (!std::memcmp(mItems[i].mName, name, len))
            break;
    }
    return i;
}

// Returns the slot for a name with its old value already released, so the caller must write a new
// tag and value at once. Setting a name twice reuses its slot, even with another type, which keeps
// names unique in the table. On null the setters store nothing.
VMessage::Item* VMessage::allocateItem(const char* name) {
    const size_t len = std::strlen(name);
    size_t i = findItemIndex(name, len);
    Item* item;
    if (i < mNumItems) {
        item = &mItems[i];
        freeItemValue(item);
    } else {
        CHECK(mNumItems < kMaxNumItems);
        if (mNumItems >= kMaxNumItems)
            return nullptr; // the table is full: the value is dropped, the message stays intact
        // The name is copied before mNumItems grows, so a failed allocation leaves the table
        // unchanged.
        char* copy = static_cast<char*>(std::malloc(len + 1));
        if (!copy)
            return nullptr;
        std::memcpy(copy, name, len + 1);
        i = mNumItems++;
        item = &mItems[i];
        item->mName = copy;
        item->mNameLength = len;
    }
    return item;
}

// Nothing is converted between types: a value stored with setInt32 is not found by findInt64,
// although contains() reports the name.
const VMessage::Item* VMessage::findItem(const char* name, Type type) const {
    const size_t i = findItemIndex(name, std::strlen(name));
    if (i < mNumItems) {
        const Item* item = &mItems[i];
        return item->mType == type ? item : nullptr;
    }
    return nullptr;
}

bool VMessage::contains(const char* name) const {
    return findItemIndex(name, std::strlen(name)) < mNumItems;
}

// Generates a setter and a finder for values that fit directly in the union. NAME is pasted after
// kType, so it must match an enumerator; the finder leaves *value untouched when it returns false.
#define BASIC_TYPE(NAME, FIELDNAME, TYPENAME)                                                                          \
    void VMessage::set##NAME(const char* name, TYPENAME value) {                                                       \
        Item* item = allocateItem(name);                                                                               \
        if (item) {                                                                                                    \
            item->mType = kType##NAME;                                                                                 \
            item->u.FIELDNAME = value;                                                                                 \
        }                                                                                                              \
    }                                                                                                                  \
    bool VMessage::find##NAME(const char* name, TYPENAME* value) const {                                               \
        const Item* item = findItem(name, kType##NAME);                                                                \
        if (item) {                                                                                                    \
            *value = item->u.FIELDNAME;                                                                                \
            return true;                                                                                               \
        }                                                                                                              \
        return false;                                                                                                  \
    }

// Pointer values are stored raw: freeItemValue does nothing for them and dup() copies the address,
// so the caller keeps ownership of what they point to.
BASIC_TYPE(Int32, int32Value, int32_t)
BASIC_TYPE(Int64, int64Value, int64_t)
BASIC_TYPE(Float, floatValue, float)
BASIC_TYPE(Double, doubleValue, double)
BASIC_TYPE(Pointer, ptrValue, void*)

#undef BASIC_TYPE

void VMessage::setSize(const char* name, size_t value) {
    Item* item = allocateItem(name);
    if (item) {
        item->mType = kTypeSize;
        item->u.sizeValue = uint32_t(value);
    }
}

bool VMessage::findSize(const char* name, size_t* value) const {
    const Item* item = findItem(name, kTypeSize);
    if (item) {
        *value = item->u.sizeValue;
        return true;
    }
    return false;
}

void VMessage::setString(const char* name, const char* s, ssize_t len) {
    Item* item = allocateItem(name);
    if (item) {
        item->mType = kTypeString;
        // A negative len means s is zero-terminated and gets measured. A null s gives an empty
        // string whatever len says, so a stored stringValue is an object that finders can
        // dereference.
        item->u.stringValue = s ? new VString(s, len < 0 ? std::strlen(s) : size_t(len)) : new VString;
    }
}

// Passing the size explicitly keeps any zero bytes inside the string, which measuring with strlen
// would cut off.
void VMessage::setString(const char* name, const VString& s) {
    setString(name, s.c_str(), ssize_t(s.size()));
}

namespace {
// Takes the strong reference that freeItemValue later drops. The id is the message that owns the
// slot; null is stored without counting.
void setRefItem(RefCounted* value, const void* id, RefCounted** slot) {
    if (value)
        value->incStrong(id);
    *slot = value;
}
} // namespace

void VMessage::setObject(const char* name, const sp<RefCounted>& obj) {
    Item* item = allocateItem(name);
    if (item) {
        item->mType = kTypeObject;
        setRefItem(obj.get(), this, &item->u.refValue);
    }
}

void VMessage::setBuffer(const char* name, const sp<VBuffer>& buffer) {
    Item* item = allocateItem(name);
    if (item) {
        item->mType = kTypeBuffer;
        setRefItem(buffer.get(), this, &item->u.refValue);
    }
}

void VMessage::setMessage(const char* name, const sp<VMessage>& obj) {
    Item* item = allocateItem(name);
    if (item) {
        item->mType = kTypeMessage;
        setRefItem(obj.get(), this, &item->u.refValue);
    }
}

void VMessage::setRect(const char* name, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    Item* item = allocateItem(name);
    if (item) {
        item->mType = kTypeRect;
        item->u.rectValue = Rect{left, top, right, bottom};
    }
}

bool VMessage::findString(const char* name, VString* value) const {
    const Item* item = findItem(name, kTypeString);
    if (item) {
        *value = *item->u.stringValue;
        return true;
    }
    return false;
}

// True means that an item with this name and type exists; the object itself can still be null,
// because setObject accepts null. The same holds for findBuffer and findMessage.
bool VMessage::findObject(const char* name, sp<RefCounted>* obj) const {
    const Item* item = findItem(name, kTypeObject);
    if (item) {
        *obj = item->u.refValue;
        return true;
    }
    return false;
}

// The downcast relies on the tag: kTypeBuffer is written by setBuffer, or copied from such an item
// by dup(), so refValue points to a VBuffer or is null.
bool VMessage::findBuffer(const char* name, sp<VBuffer>* buf) const {
    const Item* item = findItem(name, kTypeBuffer);
    if (item) {
        *buf = static_cast<VBuffer*>(item->u.refValue);
        return true;
    }
    return false;
}

bool VMessage::findMessage(const char* name, sp<VMessage>* obj) const {
    const Item* item = findItem(name, kTypeMessage);
    if (item) {
        *obj = static_cast<VMessage*>(item->u.refValue);
        return true;
    }
    return false;
}

// All four outputs are written on success and none on failure, so callers never see a partly
// filled rectangle.
bool VMessage::findRect(const char* name, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) const {
    const Item* item = findItem(name, kTypeRect);
    if (!item)
        return false;
    *left = item->u.rectValue.mLeft;
    *top = item->u.rectValue.mTop;
    *right = item->u.rectValue.mRight;
    *bottom = item->u.rectValue.mBottom;
    return true;
}

void VMessage::post(int64_t delayUs) {
    gLooperRoster.postMessage(this, delayUs);
}

status_t VMessage::postAndAwaitResponse(sp<VMessage>* response) {
    return gLooperRoster.postAndAwaitResponse(this, response);
}

// This message is the answer; replyID is the value that senderAwaitsResponse read from the request
// being answered.
void VMessage::postReply(uint32_t replyID) {
    gLooperRoster.postReply(replyID, this);
}

// The id travels as an ordinary Int32 item named "replyID", so that name should not be used for
// other data. The casts keep all 32 bits: 0xFFFFFFFF is held as -1 and comes back as 0xFFFFFFFF.
bool VMessage::senderAwaitsResponse(uint32_t* replyID) const {
    int32_t tmp;
    const bool found = findInt32("replyID", &tmp);
    if (!found)
        return false;
    *replyID = uint32_t(tmp);
    return true;
}

// Strings and nested messages are duplicated, while objects and buffers are shared with the
// source. Changing a buffer's bytes through one message is therefore visible through the other.
sp<VMessage> VMessage::dup() const {
    sp<VMessage> msg = new VMessage(mWhat, mTarget);
    msg->mNumItems = mNumItems;
    for (size_t i = 0; i < mNumItems; ++i) {
        const Item* from = &mItems[i];
        Item* to = &msg->mItems[i];
        to->mName = static_cast<char*>(std::malloc(from->mNameLength + 1));
        if (!to->mName) { // out of memory: keep what was copied so far
            // Slot i and those after it hold no valid name or value yet. Lowering the count keeps
            // the copy's clear() away from them.
            msg->mNumItems = i;
            break;
        }
        std::memcpy(to->mName, from->mName, from->mNameLength + 1);
        to->mNameLength = from->mNameLength;
        to->mType = from->mType;
        switch (from->mType) {
        case kTypeString:
            to->u.stringValue = new VString(*from->u.stringValue);
            break;
        case kTypeObject:
        case kTypeBuffer:
            to->u.refValue = from->u.refValue;
            // The reference is counted under the new message's id, since it is the new message
            // that will drop it.
            if (to->u.refValue)
                to->u.refValue->incStrong(msg.get());
            break;
        case kTypeMessage: {
            to->u.refValue = nullptr;
            if (from->u.refValue) {
                // The local copy holds the nested duplicate until msg has taken its own reference;
                // after that the duplicate outlives this scope.
                sp<VMessage> copy = static_cast<VMessage*>(from->u.refValue)->dup();
                to->u.refValue = copy.get();
                to->u.refValue->incStrong(msg.get());
            }
            break;
        }
        default:
            to->u = from->u;
            break;
        }
    }
    return msg;
}

namespace {

void appendIndent(VString* s, int32_t indent) {
    static const char kWhitespace[] = "                                        "
                                      "                                        ";
    // A negative indent turns into a huge size_t, so this one comparison covers both ends of the
    // range. The tests below clamp the value to the same range.
    CHECK_LT((size_t)indent, sizeof(kWhitespace));
    if (indent < 0)
        indent = 0;
    if (size_t(indent) >= sizeof(kWhitespace))
        indent = int32_t(sizeof(kWhitespace) - 1);
    s->append(kWhitespace, size_t(indent));
}

// Each byte is masked to 0..255, the range isprint accepts. One unprintable byte is enough to make
// debugString fall back to hexadecimal.
bool isFourcc(uint32_t what) {
    return std::isprint(what & 0xff) && std::isprint((what >> 8) & 0xff) && std::isprint((what >> 16) & 0xff) &&
           std::isprint((what >> 24) & 0xff);
}

} // namespace

VString VMessage::debugString(int32_t indent) const {
    VString s = "VMessage(what = ";
    VString tmp;
    if (isFourcc(mWhat)) {
        // The highest byte comes first, so 0x61626364 prints as 'abcd'.
        tmp = StringPrintf("'%c%c%c%c'", char(mWhat >> 24), char((mWhat >> 16) & 0xff), char((mWhat >> 8) & 0xff),
                           char(mWhat & 0xff));
    } else {
        tmp = StringPrintf("0x%08x", mWhat);
    }
    s.append(tmp);
    if (mTarget != 0) {
        tmp = StringPrintf(", target = %d", mTarget);
        s.append(tmp);
    }
    s.append(") = {\n");

    // Each value is first formatted into tmp, and the shared tail of the loop then adds the
    // indent, two spaces and the newline. A case must therefore assign tmp, or the previous item's
    // text would be printed again.
    for (size_t i = 0; i < mNumItems; ++i) {
        const Item& item = mItems[i];
        switch (item.mType) {
        case kTypeInt32:
            tmp = StringPrintf("int32_t %s = %d", item.mName, item.u.int32Value);
            break;
        case kTypeInt64:
            tmp = StringPrintf("int64_t %s = %lld", item.mName, (long long)item.u.int64Value);
            break;
        case kTypeSize:
            tmp = StringPrintf("size_t %s = %d", item.mName, int(item.u.sizeValue));
            break;
        case kTypeFloat:
            tmp = StringPrintf("float %s = %f", item.mName, double(item.u.floatValue));
            break;
        case kTypeDouble:
            tmp = StringPrintf("double %s = %f", item.mName, item.u.doubleValue);
            break;
        case kTypePointer:
            tmp = StringPrintf("void *%s = %p", item.mName, item.u.ptrValue);
            break;
        case kTypeString:
            tmp = StringPrintf("string %s = \"%s\"", item.mName, item.u.stringValue->c_str());
            break;
        case kTypeObject:
            tmp = StringPrintf("RefCounted *%s = %p", item.mName, static_cast<void*>(item.u.refValue));
            break;
        case kTypeBuffer: {
            sp<VBuffer> buffer = static_cast<VBuffer*>(item.u.refValue);
            // Buffers of up to 64 bytes are dumped in full; larger, null or data-less ones are
            // shown as an address only.
            if (buffer != nullptr && buffer->data() != nullptr && buffer->size() <= 64) {
                tmp = StringPrintf("Buffer %s = {\n", item.mName);
                hexdump(buffer->data(), buffer->size(), size_t(indent) + 4, &tmp);
                // hexdump ends each row with a newline, so the closing brace needs its own indent
                // to line up with the item's text.
                appendIndent(&tmp, indent + 2);
                tmp.append("}");
            } else {
                tmp = StringPrintf("Buffer *%s = %p", item.mName, static_cast<void*>(buffer.get()));
            }
            break;
        }
        case kTypeMessage:
            if (item.u.refValue) {
                // The extra 14 columns are the two leading spaces, "VMessage " (9) and " = " (3).
                // With indent 0 and a six-letter name the nested message gets indent 20, which
                // puts its closing brace under the start of its own text.
                tmp = StringPrintf("VMessage %s = %s", item.mName,
                                   static_cast<VMessage*>(item.u.refValue)
                                       ->debugString(indent + int32_t(item.mNameLength) + 14)
                                       .c_str());
            } else {
                tmp = StringPrintf("VMessage %s = (null)", item.mName);
            }
            break;
        case kTypeRect: {
            const Rect& r = item.u.rectValue;
            tmp = StringPrintf("Rect %s(%d, %d, %d, %d)", item.mName, r.mLeft, r.mTop, r.mRight, r.mBottom);
            break;
        }
        default:
            TRESPASS();
            tmp.clear();
            break;
        }
        appendIndent(&s, indent);
        s.append("  ");
        s.append(tmp);
        s.append("\n");
    }
    appendIndent(&s, indent);
    s.append("}");
    return s;
}

// The returned name belongs to the message and is valid until clear() or destruction. Past the end
// the result is null and *type is set to kTypeInt32, so the null name is what marks the end.
const char* VMessage::getEntryNameAt(size_t index, Type* type) const {
    if (index >= mNumItems) {
        *type = kTypeInt32;
        return nullptr;
    }
    *type = mItems[index].mType;
    return mItems[index].mName;
}

} // namespace vantor
