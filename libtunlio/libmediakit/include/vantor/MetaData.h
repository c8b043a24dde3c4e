// A reference-counted dictionary describing a media stream or buffer: four-character keys mapped
// to typed values (text, integers, float, pointer, rectangle or raw bytes).
#pragma once

#include "vantor/Export.h"
#include "vantor/KeyedVector.h"
#include "vantor/RefCounted.h"
#include "vantor/VString.h"

#include <stddef.h>
#include <stdint.h>

namespace vantor {

// Packs four characters with the first in the highest byte: 'm', 'i', 'm', 'e' gives 0x6d696d65.
// The cast to uint8_t keeps a negative char from spreading its sign over the other bytes, and the
// cast to uint32_t comes before the shift so that a shift by 24 cannot overflow an int.
#define FOURCC(c1, c2, c3, c4)                                                                                         \
    ((uint32_t(uint8_t(c1)) << 24) | (uint32_t(uint8_t(c2)) << 16) | (uint32_t(uint8_t(c3)) << 8) |                    \
     uint32_t(uint8_t(c4)))

// The code is the identity of an entry, so a new key needs four characters that no other key uses;
// otherwise setting one would replace the other. The letters do not always follow the name, so
// search the codes and not just the names before adding one.
enum {
    kKeyMIMEType = FOURCC('m', 'i', 'm', 'e'),
    kKeyWidth = FOURCC('w', 'i', 'd', 't'),
    kKeyHeight = FOURCC('h', 'e', 'i', 'g'),
    kKeyDisplayWidth = FOURCC('d', 'W', 'i', 'd'),
    kKeyDisplayHeight = FOURCC('d', 'H', 'g', 't'),
    kKeySARWidth = FOURCC('s', 'a', 'r', 'W'),
    kKeySARHeight = FOURCC('s', 'a', 'r', 'H'),
    kKeyCropRect = FOURCC('c', 'r', 'o', 'p'),
    kKeyRotation = FOURCC('r', 'o', 't', 'A'),
    kKeyIFramesInterval = FOURCC('i', 'f', 'i', 'v'),
    kKeyStride = FOURCC('s', 't', 'r', 'd'),
    kKeySliceHeight = FOURCC('s', 'l', 'h', 't'),
    kKeyChannelCount = FOURCC('#', 'c', 'h', 'n'),
    kKeyChannelMask = FOURCC('c', 'h', 'n', 'm'),
    kKeySampleRate = FOURCC('s', 'r', 't', 'e'),
    kKeyFrameRate = FOURCC('f', 'r', 'm', 'R'),
    kKeyBitRate = FOURCC('b', 'r', 't', 'e'),
    kKeyESDS = FOURCC('e', 's', 'd', 's'),
    kKeyAACProfile = FOURCC('a', 'a', 'c', 'p'),
    kKeyAVCC = FOURCC('a', 'v', 'c', 'c'),
    kKeyHVCC = FOURCC('h', 'v', 'c', 'c'),
    kKeyD263 = FOURCC('d', '2', '6', '3'),
    kKeyVorbisInfo = FOURCC('v', 'i', 'n', 'f'),
    kKeyVorbisBooks = FOURCC('v', 'b', 'o', 'o'),
    kKeyOpusHeader = FOURCC('o', 'h', 'd', 'r'),
    kKeyOpusCodecDelay = FOURCC('o', 'c', 'o', 'd'),
    kKeyOpusSeekPreRoll = FOURCC('o', 's', 'p', 'r'),
    kKeyWantsNALFragments = FOURCC('N', 'A', 'L', 'f'),
    kKeyIsSyncFrame = FOURCC('s', 'y', 'n', 'c'),
    kKeyIsCodecConfig = FOURCC('c', 'o', 'n', 'f'),
    // A code of four plain letters like this one is easily picked twice; the other time keys
    // differ from it by ending in a capital T.
    kKeyTime = FOURCC('t', 'i', 'm', 'e'),
    kKeyDecodingTime = FOURCC('d', 'e', 'c', 'T'),
    kKeyNTPTime = FOURCC('n', 't', 'p', 'T'),
    kKeyTargetTime = FOURCC('t', 'a', 'r', 'T'),
    kKeyDriftTime = FOURCC('d', 'f', 't', 'T'),
    kKeyAnchorTime = FOURCC('a', 'n', 'c', 'T'),
    kKeyDuration = FOURCC('d', 'u', 'r', 'a'),
    kKeyColorFormat = FOURCC('c', 'o', 'l', 'f'),
    kKeyPlatformPrivate = FOURCC('p', 'r', 'i', 'v'),
    kKeyDecoderComponent = FOURCC('d', 'e', 'c', 'C'),
    kKeyBufferID = FOURCC('b', 'f', 'I', 'D'),
    kKeyMaxInputSize = FOURCC('i', 'n', 'p', 'S'),
    kKeyThumbnailTime = FOURCC('t', 'h', 'b', 'T'),
    kKeyTrackID = FOURCC('t', 'r', 'I', 'D'),
    kKeyIsDRM = FOURCC('i', 'd', 'r', 'm'),
    kKeyEncoderDelay = FOURCC('e', 'n', 'c', 'd'),
    kKeyEncoderPadding = FOURCC('e', 'n', 'c', 'p'),
    kKeyAlbum = FOURCC('a', 'l', 'b', 'u'),
    kKeyArtist = FOURCC('a', 'r', 't', 'i'),
    kKeyAlbumArtist = FOURCC('a', 'a', 'r', 't'),
    kKeyComposer = FOURCC('c', 'o', 'm', 'p'),
    kKeyGenre = FOURCC('g', 'e', 'n', 'r'),
    kKeyTitle = FOURCC('t', 'i', 't', 'l'),
    kKeyYear = FOURCC('y', 'e', 'a', 'r'),
    kKeyAlbumArt = FOURCC('a', 'l', 'b', 'A'),
    kKeyAlbumArtMIME = FOURCC('a', 'l', 'A', 'M'),
    kKeyAuthor = FOURCC('a', 'u', 't', 'h'),
    kKeyCDTrackNumber = FOURCC('c', 'd', 't', 'r'),
    kKeyDiscNumber = FOURCC('d', 'n', 'u', 'm'),
    kKeyDate = FOURCC('d', 'a', 't', 'e'),
    kKeyWriter = FOURCC('w', 'r', 'i', 't'),
    kKeyCompilation = FOURCC('c', 'p', 'i', 'l'),
    // The trailing blank is part of the code, because FOURCC needs four characters.
    kKeyLocation = FOURCC('l', 'o', 'c', ' '),
    kKeyTimeScale = FOURCC('t', 'm', 's', 'l'),
    kKeyVideoProfile = FOURCC('v', 'p', 'r', 'f'),
    kKeyVideoLevel = FOURCC('v', 'l', 'e', 'v'),
    kKey64BitFileOffset = FOURCC('f', 'o', 'b', 't'),
    kKey2ByteNalLength = FOURCC('2', 'N', 'A', 'L'),
    kKeyFileType = FOURCC('f', 't', 'y', 'p'),
    kKeyTrackTimeStatus = FOURCC('t', 'k', 't', 'm'),
    kKeyRealTimeRecording = FOURCC('r', 't', 'r', 'c'),
    kKeyNumBuffers = FOURCC('n', 'b', 'b', 'f'),
    kKeyAutoLoop = FOURCC('a', 'u', 't', 'L'),
    kKeyValidSamples = FOURCC('v', 'a', 'l', 'D'),
    kKeyIsUnreadable = FOURCC('u', 'n', 'r', 'e'),
    kKeyRendered = FOURCC('r', 'e', 'n', 'd'),
    kKeyMediaLanguage = FOURCC('l', 'a', 'n', 'g'),
    kKeyTextFormatData = FOURCC('t', 'e', 'x', 't'),
    kKeyRequiresSecureBuffers = FOURCC('s', 'e', 'c', 'u'),
    kKeyIsADTS = FOURCC('a', 'd', 't', 's'),
    kKeyAACAOT = FOURCC('a', 'a', 'o', 't'),
    kKeyEncryptedSizes = FOURCC('e', 'n', 'c', 'r'),
    kKeyPlainSizes = FOURCC('p', 'l', 'a', 'i'),
    kKeyCryptoKey = FOURCC('c', 'r', 'y', 'K'),
    kKeyCryptoIV = FOURCC('c', 'r', 'y', 'I'),
    kKeyCryptoMode = FOURCC('c', 'r', 'y', 'M'),
    kKeyCryptoDefaultIVSize = FOURCC('c', 'r', 'y', 'S'),
    kKeyPssh = FOURCC('p', 's', 's', 'h'),
    kKeyTrackIsAutoselect = FOURCC('a', 'u', 't', 'o'),
    kKeyTrackIsDefault = FOURCC('d', 'f', 'l', 't'),
    kKeyTrackIsForced = FOURCC('f', 'r', 'c', 'd'),
};

// Type tags for raw data given to setData. They have the same values as the keys kKeyESDS,
// kKeyAVCC, kKeyHVCC and kKeyD263, which causes no clash because key and type are separate
// arguments.
enum {
    kTypeESDS = FOURCC('e', 's', 'd', 's'),
    kTypeAVCC = FOURCC('a', 'v', 'c', 'c'),
    kTypeHVCC = FOURCC('h', 'v', 'c', 'c'),
    kTypeD263 = FOURCC('d', '2', '6', '3'),
};

class VANTOR_EXPORT MetaData : public RefCounted {
public:
    MetaData();
    // Copies can be made only by construction, since assignment is deleted below.
    MetaData(const MetaData& from);

    // Tags that tell how the bytes of an entry are to be read. They share the number space of the
    // kType tags above, so a new tag must differ from both sets.
    enum Type {
        TYPE_NONE = FOURCC('n', 'o', 'n', 'e'),
        TYPE_C_STRING = FOURCC('c', 's', 't', 'r'),
        TYPE_INT32 = FOURCC('i', 'n', '3', '2'),
        TYPE_INT64 = FOURCC('i', 'n', '6', '4'),
        TYPE_FLOAT = FOURCC('f', 'l', 'o', 'a'),
        TYPE_POINTER = FOURCC('p', 't', 'r', ' '),
        TYPE_RECT = FOURCC('r', 'e', 'c', 't'),
    };

    // Four 32-bit fields make 16 bytes, which is more than a pointer holds, so a value of this
    // struct does not fit the reservoir of typed_data.
    struct Rect {
        int32_t mLeft, mTop;
        int32_t mRight, mBottom;
    };

    void clear();
    bool remove(uint32_t key);

    // Each setter returns true when it replaced an entry of the key, false when it added one.
    bool setCString(uint32_t key, const char* value);
    bool setInt32(uint32_t key, int32_t value);
    bool setInt64(uint32_t key, int64_t value);
    bool setFloat(uint32_t key, float value);
    // Takes a bare address with no size or owner, so whoever sets it has to keep the target alive
    // for as long as readers may use it.
    bool setPointer(uint32_t key, void* value);
    bool setRect(uint32_t key, int32_t left, int32_t top, int32_t right, int32_t bottom);

    // The typed getters answer only for a key stored with exactly their type.
    bool findCString(uint32_t key, const char** value) const;
    // A number stored with setInt64 is not found here even if it would fit, so writer and reader
    // of a key must agree on its width.
    bool findInt32(uint32_t key, int32_t* value) const;
    bool findInt64(uint32_t key, int64_t* value) const;
    bool findFloat(uint32_t key, float* value) const;
    bool findPointer(uint32_t key, void** value) const;
    bool findRect(uint32_t key, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) const;

    // The general form: the caller picks the type tag and gives the size in bytes, and the tag
    // need not be one of those declared here.
    bool setData(uint32_t key, uint32_t type, const void* data, size_t size);
    // Gives back the stored tag with the data, so the caller can check it before reading the bytes
    // as a certain type.
    bool findData(uint32_t key, uint32_t* type, const void** data, size_t* size) const;
    bool hasData(uint32_t key) const;

    void dumpToLog() const;

protected:
    ~MetaData() override;

private:
    // One value with its type tag. Small values lie inside the object and larger ones behind a
    // pointer, so it declares its own copy constructor, assignment and destructor; a plain
    // memberwise copy would leave two objects pointing at the same block.
    struct typed_data {
        typed_data();
        ~typed_data();
        typed_data(const typed_data&);
        typed_data& operator=(const typed_data&);

        void clear();
        void setData(uint32_t type, const void* data, size_t size);
        void getData(uint32_t* type, const void** data, size_t* size) const;
        VString asString() const;

    private:
        uint32_t mType;
        // Besides giving the length, this decides which member of the union is in use, so it must
        // always match the way the bytes were stored.
        size_t mSize;
        // Both members share the same memory, so writing small data into reservoir overwrites
        // ext_data; a block it pointed to has to be freed before that.
        union {
            void* ext_data;
            char reservoir[sizeof(void*)];
        } u;

        // With 8-byte pointers, an int64_t fits inside, while the text "video/avc" with its
        // terminator takes 10 bytes and goes to ext_data. A size of 0 counts as inside, so no
        // pointer is read for an empty value.
        bool usesReservoir() const { return mSize <= sizeof(u.reservoir); }
        // storage() chooses by mSize, so the old block must be released while the old size is
        // still set, and the new size must be in place before storage() is used for the new data.
        void* allocateStorage(size_t size);
        void freeStorage();
        // For a small value the address lies within this object, so it is valid only as long as
        // the object stays where it is; a copy has its bytes at another address.
        void* storage() { return usesReservoir() ? u.reservoir : u.ext_data; }
        const void* storage() const { return usesReservoir() ? u.reservoir : u.ext_data; }
    };

    // Holds one value per key: setting a key again replaces its value, even when the new type
    // differs, because the type belongs to the value and not to the key.
    KeyedVector<uint32_t, typed_data> mItems;

    MetaData& operator=(const MetaData&) = delete;
};

} // namespace vantor
