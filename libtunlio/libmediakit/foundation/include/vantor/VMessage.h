// A reference-counted message: a code, a target handler and up to 64 named, typed values.
#pragma once

#include "vantor/Errors.h"
#include "vantor/Export.h"
#include "vantor/RefCounted.h"
#include "vantor/VString.h"

#include <stddef.h>
#include <stdint.h>

namespace vantor {

class VBuffer;
class VString;

typedef int32_t handler_id;

struct VANTOR_EXPORT Rect {
    int32_t mLeft, mTop, mRight, mBottom;
};

class VANTOR_EXPORT VMessage : public RefCounted {
public:
    explicit VMessage(uint32_t what = 0, handler_id target = 0);

    void setWhat(uint32_t what) { mWhat = what; }
    uint32_t what() const { return mWhat; }
    void setTarget(handler_id target) { mTarget = target; }
    handler_id target() const { return mTarget; }

    void clear();

    // A name occurs at most once in a message: setting it again replaces the item in its slot,
    // even when the new value has another type.
    void setInt32(const char* name, int32_t value);
    void setInt64(const char* name, int64_t value);
    void setSize(const char* name, size_t value);
    void setFloat(const char* name, float value);
    void setDouble(const char* name, double value);
    void setPointer(const char* name, void* value);
    // With a length only that many bytes are taken, so ("hello", 3) stores "hel"; the default of
    // -1 takes the text up to its terminator.
    void setString(const char* name, const char* s, ssize_t len = -1);
    void setString(const char* name, const VString& s);
    void setObject(const char* name, const sp<RefCounted>& obj);
    void setBuffer(const char* name, const sp<VBuffer>& buffer);
    void setMessage(const char* name, const sp<VMessage>& obj);
    void setRect(const char* name, int32_t left, int32_t top, int32_t right, int32_t bottom);

    bool contains(const char* name) const;

    // A find succeeds only when both name and type match. Otherwise it returns false and leaves
    // *value as it was, so callers can preset a default.
    bool findInt32(const char* name, int32_t* value) const;
    bool findInt64(const char* name, int64_t* value) const;
    bool findSize(const char* name, size_t* value) const;
    bool findFloat(const char* name, float* value) const;
    bool findDouble(const char* name, double* value) const;
    bool findPointer(const char* name, void** value) const;
    bool findString(const char* name, VString* value) const;
    bool findObject(const char* name, sp<RefCounted>* obj) const;
    bool findBuffer(const char* name, sp<VBuffer>* buffer) const;
    // A null message can be stored, so true with a null *obj is a valid result; test the pointer
    // as well before using it.
    bool findMessage(const char* name, sp<VMessage>* obj) const;
    bool findRect(const char* name, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) const;

    // Hands the message to its target's looper; delays are in microseconds, <= 0 meaning now.
    void post(int64_t delayUs = 0);

    // Posts and waits (without limit) for the target's reply; never call it on the target's looper.
    status_t postAndAwaitResponse(sp<VMessage>* response);
    // The ID obtained here belongs to the request. The handler passes it to postReply() on the
    // message that carries the answer, not on the request.
    bool senderAwaitsResponse(uint32_t* replyID) const;
    void postReply(uint32_t replyID);

    // A deep copy: strings and nested messages copied, objects and buffers shared.
    sp<VMessage> dup() const;

    VString debugString(int32_t indent = 0) const;

    enum Type {
        kTypeInt32,
        kTypeInt64,
        kTypeSize,
        kTypeFloat,
        kTypeDouble,
        kTypePointer,
        kTypeString,
        kTypeObject,
        kTypeMessage,
        kTypeRect,
        kTypeBuffer,
    };

    size_t countEntries() const { return mNumItems; }
    // An index at or past countEntries() gives a null name and sets *type to kTypeInt32.
    const char* getEntryNameAt(size_t index, Type* type) const;

protected:
    ~VMessage() override;

private:
    struct Item {
        // Holds bare pointers because sp and VString have constructors and destructors that a
        // union does not run. mType alone tells which member is live, so it must be consulted
        // before a value is read or released.
        union {
            int32_t int32Value;
            int64_t int64Value;
            uint32_t sizeValue;
            float floatValue;
            double doubleValue;
            void* ptrValue;
            RefCounted* refValue;
            VString* stringValue;
            Rect rectValue;
        } u;
        char* mName;
        size_t mNameLength;
        Type mType;
    };

    // The table lies inside the object, so even an empty message has the size of 64 items. A new
    // name beyond the 64th is reported and dropped, while names already present can still be
    // changed.
    enum { kMaxNumItems = 64 };

    VMessage(const VMessage&) = delete;
    VMessage& operator=(const VMessage&) = delete;

    Item* allocateItem(const char* name);
    void freeItemValue(Item* item);
    const Item* findItem(const char* name, Type type) const;
    size_t findItemIndex(const char* name, size_t len) const;

    uint32_t mWhat;
    handler_id mTarget;
    Item mItems[kMaxNumItems];
    size_t mNumItems;
};

} // namespace vantor
