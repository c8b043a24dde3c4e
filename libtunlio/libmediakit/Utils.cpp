// Translates a track description between MetaData, keyed by codes, and VMessage, keyed by strings.
// Most fields are copied one by one when present; the codec setup data needs real conversion.
// Towards a message, configuration records are unpacked into "csd-0" and "csd-1" buffers, with
// parameter sets written behind 00 00 00 01 start codes. Towards MetaData, those buffers are
// packed again into an AVC record for video or an ESDS descriptor for audio. The mime type decides
// which fields are looked at, so it is read first in both directions.
#define LOG_TAG "Utils"

#include "vantor/Utils.h"

#include "vantor/ESDS.h"
#include "vantor/MetaData.h"
#include "vantor/VBuffer.h"
#include "vantor/VDebug.h"
#include "vantor/VMessage.h"

#include <cstring>
#include <strings.h>

namespace vantor {

namespace {

const size_t kCsdCapacity = 1024;

// Tags the buffer as setup data with time 0. Callers that append units first set the range to
// empty, because appendUnit writes at size(); callers that fill the whole buffer leave the range
// alone.
sp<VBuffer> newCsdBuffer(size_t capacity) {
    sp<VBuffer> buffer = new VBuffer(capacity);
    buffer->meta()->setInt32("csd", true);
    buffer->meta()->setInt64("timeUs", 0);
    return buffer;
}

// Appends 00 00 00 01 and the unit to buffer when it fits; false otherwise.
bool appendUnit(const sp<VBuffer>& buffer, const uint8_t* unit, size_t length) {
    // Counts the 4 start code bytes too: an empty 1024-byte buffer takes one unit of up to 1020
    // bytes.
    if (buffer->size() + 4 + length > buffer->capacity())
        return false;
    uint8_t* out = buffer->data() + buffer->size();
    // memcpy with an explicit 4, as the zero bytes would end a string copy at once.
    std::memcpy(out, "\x00\x00\x00\x01", 4);
    std::memcpy(out + 4, unit, length);
    buffer->setRange(0, buffer->size() + 4 + length);
    return true;
}

// Reads count units, each a 16-bit big-endian length and its bytes, into buffer.
bool copyLengthPrefixedUnits(const uint8_t*& ptr, size_t& size, size_t count, const sp<VBuffer>& buffer) {
    // ptr and size are references and move along with each unit, so after success the caller goes
    // on reading right behind the last one. A count of 0 reads nothing and succeeds.
    for (size_t i = 0; i < count; ++i) {
        CHECK(size >= 2);
        if (size < 2)
            return false;
        // High byte first: 01 02 means 258 bytes.
        const size_t length = size_t(ptr[0]) << 8 | ptr[1];
        ptr += 2;
        size -= 2;
        // The length comes from the data, so it is compared with what is left before anything is
        // copied.
        CHECK(size >= length);
        if (size < length)
            return false;
        if (!appendUnit(buffer, ptr, length))
            return false;
        ptr += length;
        size -= length;
    }
    return true;
}

bool convertAVCC(const uint8_t* ptr, size_t size, const sp<VMessage>& msg) {
    // Six fixed bytes and the picture parameter set count make 7, the shortest possible record.
    CHECK(size >= 7);
    if (size < 7)
        return false;
    CHECK_EQ((unsigned)ptr[0], 1u); // configurationVersion == 1
    // The count sits in the low five bits, the others being reserved: 0xE1 gives 1.
    const size_t numSeqParameterSets = ptr[5] & 31;
    ptr += 6;
    size -= 6;

    sp<VBuffer> buffer = newCsdBuffer(kCsdCapacity);
    // Starts empty, so that the first unit lands at offset 0.
    buffer->setRange(0, 0);
    if (!copyLengthPrefixedUnits(ptr, size, numSeqParameterSets, buffer))
        return false;
    // A later failure can leave this entry in msg, but the caller then drops the whole message.
    msg->setBuffer("csd-0", buffer);

    // The sequence sets may have used up the record, so the count byte has to be checked for
    // again.
    CHECK(size >= 1);
    if (size < 1)
        return false;
    const size_t numPictureParameterSets = *ptr;
    ++ptr;
    --size;
    // The picture sets get a new buffer; the first one now belongs to "csd-0" in the message.
    buffer = newCsdBuffer(kCsdCapacity);
    buffer->setRange(0, 0);
    if (!copyLengthPrefixedUnits(ptr, size, numPictureParameterSets, buffer))
        return false;
    msg->setBuffer("csd-1", buffer);
    return true;
}

// Unlike the AVC case, the units of all arrays go into the single "csd-0" buffer, in record order,
// and share its 1024 bytes.
bool convertHVCC(const uint8_t* ptr, size_t size, const sp<VMessage>& msg) {
    CHECK(size >= 7);
    // The fixed part is 23 bytes long, and its last byte, at index 22, holds the number of arrays.
    if (size < 23)
        return false;
    CHECK_EQ((unsigned)ptr[0], 1u); // configurationVersion == 1
    const size_t numofArrays = ptr[22];
    ptr += 23;
    size -= 23;
    sp<VBuffer> buffer = newCsdBuffer(kCsdCapacity);
    buffer->setRange(0, 0);
    for (size_t i = 0; i < numofArrays; ++i) {
        // Each array opens with one type byte and a 16-bit unit count.
        if (size < 3)
            return false;
        ++ptr; // array type
        const size_t numNalus = size_t(ptr[0]) << 8 | ptr[1];
        ptr += 2;
        size -= 3;
        if (!copyLengthPrefixedUnits(ptr, size, numNalus, buffer))
            return false;
    }
    msg->setBuffer("csd-0", buffer);
    return true;
}

// Compares only as many characters as the prefix has, so "Video/avc" matches "video/".
bool startsWithIgnoreCase(const char* s, const char* prefix) {
    return strncasecmp(s, prefix, std::strlen(prefix)) == 0;
}

} // namespace

// *format is cleared first and set only at the very end, so a caller that gets BAD_VALUE finds it
// empty and never sees a half-filled message.
status_t convertMetaDataToMessage(const sp<MetaData>& meta, sp<VMessage>* format) {
    format->clear();

    const char* mime = nullptr;
    CHECK(meta->findCString(kKeyMIMEType, &mime));
    if (!mime)
        return BAD_VALUE;

    sp<VMessage> msg = new VMessage;
    msg->setString("mime", mime);

    int64_t durationUs;
    if (meta->findInt64(kKeyDuration, &durationUs))
        msg->setInt64("durationUs", durationUs);

    int32_t i32;
    if (meta->findInt32(kKeyBitRate, &i32))
        msg->setInt32("bit-rate", i32);
    // Written only when nonzero; a missing entry and a 0 look the same in the message.
    if (meta->findInt32(kKeyIsSyncFrame, &i32) && i32 != 0)
        msg->setInt32("is-sync-frame", 1);

    if (startsWithIgnoreCase(mime, "video/")) {
        int32_t width = 0, height = 0;
        const bool hasWidth = meta->findInt32(kKeyWidth, &width);
        CHECK(hasWidth);
        const bool hasHeight = meta->findInt32(kKeyHeight, &height);
        CHECK(hasHeight);
        // A size that was not found is left out of the message instead of being passed on as 0.
        if (hasWidth)
            msg->setInt32("width", width);
        if (hasHeight)
            msg->setInt32("height", height);

        int32_t sarWidth, sarHeight;
        // The ratio makes sense only as a pair, so one half alone is ignored.
        if (meta->findInt32(kKeySARWidth, &sarWidth) && meta->findInt32(kKeySARHeight, &sarHeight)) {
            msg->setInt32("sar-width", sarWidth);
            msg->setInt32("sar-height", sarHeight);
        }
        int32_t colorFormat;
        if (meta->findInt32(kKeyColorFormat, &colorFormat))
            msg->setInt32("color-format", colorFormat);
        int32_t cropLeft, cropTop, cropRight, cropBottom;
        if (meta->findRect(kKeyCropRect, &cropLeft, &cropTop, &cropRight, &cropBottom))
            msg->setRect("crop", cropLeft, cropTop, cropRight, cropBottom);
        int32_t rotationDegrees;
        if (meta->findInt32(kKeyRotation, &rotationDegrees))
            msg->setInt32("rotation-degrees", rotationDegrees);
    } else if (startsWithIgnoreCase(mime, "audio/")) {
        int32_t numChannels = 0, sampleRate = 0;
        const bool hasChannels = meta->findInt32(kKeyChannelCount, &numChannels);
        CHECK(hasChannels);
        const bool hasRate = meta->findInt32(kKeySampleRate, &sampleRate);
        CHECK(hasRate);
        if (hasChannels)
            msg->setInt32("channel-count", numChannels);
        if (hasRate)
            msg->setInt32("sample-rate", sampleRate);

        int32_t value;
        if (meta->findInt32(kKeyChannelMask, &value))
            msg->setInt32("channel-mask", value);
        if (meta->findInt32(kKeyEncoderDelay, &value))
            msg->setInt32("encoder-delay", value);
        if (meta->findInt32(kKeyEncoderPadding, &value))
            msg->setInt32("encoder-padding", value);
        if (meta->findInt32(kKeyIsADTS, &value))
            msg->setInt32("is-adts", 1);
        if (meta->findInt32(kKeyAACAOT, &value))
            msg->setInt32("aac-profile", value);
    }

    int32_t maxInputSize;
    if (meta->findInt32(kKeyMaxInputSize, &maxInputSize))
        msg->setInt32("max-input-size", maxInputSize);
    int32_t rotationDegrees;
    if (meta->findInt32(kKeyRotation, &rotationDegrees))
        msg->setInt32("rotation-degrees", rotationDegrees);

    uint32_t type;
    const void* data;
    size_t size;
    // One kind of setup data is converted at most, and the order of the tests decides which: an
    // AVC record wins over an HEVC one, and so on down the chain.
    if (meta->findData(kKeyAVCC, &type, &data, &size)) {
        if (!convertAVCC(static_cast<const uint8_t*>(data), size, msg))
            return BAD_VALUE;
    } else if (meta->findData(kKeyHVCC, &type, &data, &size)) {
        if (!convertHVCC(static_cast<const uint8_t*>(data), size, msg))
            return BAD_VALUE;
    } else if (meta->findData(kKeyESDS, &type, &data, &size)) {
        // Only the decoder's own bytes inside the descriptor go into the message, without the
        // wrapper around them.
        ESDS esds(data, size);
        CHECK_EQ(esds.InitCheck(), (status_t)OK);
        const void* codec_specific_data;
        size_t codec_specific_data_size;
        if (esds.getCodecSpecificInfo(&codec_specific_data, &codec_specific_data_size) != OK)
            return BAD_VALUE;
        sp<VBuffer> buffer = newCsdBuffer(codec_specific_data_size);
        // With a size of 0 there may be no source to copy from.
        if (codec_specific_data_size)
            std::memcpy(buffer->data(), codec_specific_data, codec_specific_data_size);
        msg->setBuffer("csd-0", buffer);
    } else if (meta->findData(kKeyVorbisInfo, &type, &data, &size)) {
        sp<VBuffer> buffer = newCsdBuffer(size);
        std::memcpy(buffer->data(), data, size);
        msg->setBuffer("csd-0", buffer);
        // Vorbis needs both headers, so info without books is an error. The call reuses data and
        // size, which works because the info bytes were already copied.
        if (!meta->findData(kKeyVorbisBooks, &type, &data, &size))
            return BAD_VALUE;
        buffer = newCsdBuffer(size);
        std::memcpy(buffer->data(), data, size);
        msg->setBuffer("csd-1", buffer);
    } else if (meta->findData(kKeyOpusHeader, &type, &data, &size)) {
        sp<VBuffer> buffer = newCsdBuffer(size);
        std::memcpy(buffer->data(), data, size);
        msg->setBuffer("csd-0", buffer);
    }

    *format = msg;
    return OK;
}

namespace {

// Splits Annex B data at 00 00 00 01; each set is appended as a 16-bit length and its bytes.
// Returns the number of sets, or -1 when the work area is full.
int appendParameterSets(const sp<VBuffer>& csd, uint8_t* dst, size_t* pos, size_t capacity) {
    const uint8_t* data = csd->data();
    const size_t size = csd->size();
    int count = 0;
    size_t start = SIZE_MAX;
    // Closes the set that began at start and ends before end. Before the first start code there is
    // no open set, which counts as success, so bytes in front of it are dropped.
    auto flush = [&](size_t end) -> bool {
        if (start == SIZE_MAX)
            return true;
        const size_t length = end - start;
        // The length has to fit its 16-bit field, and the two length bytes count against the
        // capacity as well.
        if (length > 0xffff || *pos + 2 + length > capacity)
            return false;
        dst[(*pos)++] = uint8_t(length >> 8);
        dst[(*pos)++] = uint8_t(length & 0xff);
        std::memcpy(dst + *pos, data + start, length);
        *pos += length;
        ++count;
        return true;
    };
    // A start code counts only with at least one byte behind it; size >= 5 keeps size - 5 from
    // wrapping. For 00 00 00 01 67 42 00 00 00 01 68 the codes at 0 and 6 are found, and the
    // output is 00 02 67 42 00 01 68 with a count of 2.
    for (size_t i = 0; size >= 5 && i <= size - 5; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 0 && data[i + 3] == 1) {
            VLOGV("block at %zu, last was %d", i, start == SIZE_MAX ? -1 : int(start));
            if (!flush(i))
                return -1;
            start = i + 4;
            // Together with the loop's own step this moves past the four start code bytes.
            i += 3;
        }
    }
    // The last set has no start code behind it and runs to the end of the data.
    if (!flush(size))
        return -1;
    return count;
}

// Writes a descriptor length in four 7-bit groups, the first three marked.
void writeLength(uint8_t* out, size_t length) {
    // The high bit says that another length byte follows. A length of 300 is 2 * 128 + 44 and
    // becomes 80 80 82 2C.
    out[0] = uint8_t(0x80 | ((length >> 21) & 0x7f));
    out[1] = uint8_t(0x80 | ((length >> 14) & 0x7f));
    out[2] = uint8_t(0x80 | ((length >> 7) & 0x7f));
    out[3] = uint8_t(length & 0x7f);
}

// Wraps the raw decoder bytes in three nested descriptors, tags 03, 04 and 05, each with a length
// covering everything behind it. A 2-byte csd0 gives lengths 28, 20 and 2 and 33 bytes in total.
void reassembleESDS(const sp<VBuffer>& csd0, const sp<MetaData>& meta) {
    const size_t csd0size = csd0->size();
    // 26 is 3 bytes of ID and flags, 5 for the next tag and length, 13 of decoder fields and 5 for
    // the innermost tag and length. The outer tag and length add 5 more, hence the 31 below.
    const size_t esdescriptorsize = 26 + csd0size;
    // This is 2 to the power of 28, the first length that four 7-bit groups cannot hold.
    CHECK(esdescriptorsize < 268435456);
    if (esdescriptorsize >= 268435456)
        return;
    const size_t total = csd0size + 31;
    sp<VBuffer> esdsBuffer = new VBuffer(total);
    if (esdsBuffer->capacity() != total)
        return;
    uint8_t* esds = esdsBuffer->data();
    size_t i = 0;
    esds[i++] = 0x03;
    writeLength(esds + i, esdescriptorsize);
    i += 4;
    esds[i++] = 0x00; // ES_ID
    esds[i++] = 0x00;
    esds[i++] = 0x00; // flags
    esds[i++] = 0x04;
    // 18 is the 13 bytes of decoder fields plus the tag and length of the innermost descriptor.
    // Adding a field here means raising this sum, the 26 and the 31 together.
    writeLength(esds + i, csd0size + 18);
    i += 4;
    esds[i++] = 0x40; // objectTypeIndication
    esds[i++] = 0x15; // streamType: audio, reserved bit set
    esds[i++] = 0x00; // bufferSizeDB 6144
    esds[i++] = 0x18;
    esds[i++] = 0x00;
    static const uint8_t kBitRate[] = {0x00, 0x00, 0xfa, 0x00}; // 64000
    std::memcpy(esds + i, kBitRate, 4);
    i += 4;
    std::memcpy(esds + i, kBitRate, 4);
    i += 4;
    esds[i++] = 0x05;
    writeLength(esds + i, csd0size);
    i += 4;
    std::memcpy(esds + i, csd0->data(), csd0size);
    meta->setData(kKeyESDS, kTypeESDS, esds, total);
}

} // namespace

// Existing entries in meta are overwritten key by key and the rest stays. Without a mime type
// neither the video nor the audio fields are read, and "csd-0" is ignored.
void convertMessageToMetaData(const sp<VMessage>& msg, sp<MetaData>& meta) {
    VString mime;
    if (msg->findString("mime", &mime))
        meta->setCString(kKeyMIMEType, mime.c_str());
    else
        VLOGW("did not find mime type");

    int64_t durationUs;
    if (msg->findInt64("durationUs", &durationUs))
        meta->setInt64(kKeyDuration, durationUs);

    int32_t isSync;
    if (msg->findInt32("is-sync-frame", &isSync) && isSync != 0)
        meta->setInt32(kKeyIsSyncFrame, 1);

    if (mime.startsWith("video/")) {
        int32_t width, height;
        // Width and height are stored together or not at all.
        if (msg->findInt32("width", &width) && msg->findInt32("height", &height)) {
            meta->setInt32(kKeyWidth, width);
            meta->setInt32(kKeyHeight, height);
        } else {
            VLOGW("did not find width and/or height");
        }
        int32_t sarWidth, sarHeight;
        if (msg->findInt32("sar-width", &sarWidth) && msg->findInt32("sar-height", &sarHeight)) {
            meta->setInt32(kKeySARWidth, sarWidth);
            meta->setInt32(kKeySARHeight, sarHeight);
        }
        int32_t colorFormat;
        if (msg->findInt32("color-format", &colorFormat))
            meta->setInt32(kKeyColorFormat, colorFormat);
        int32_t cropLeft, cropTop, cropRight, cropBottom;
        if (msg->findRect("crop", &cropLeft, &cropTop, &cropRight, &cropBottom))
            meta->setRect(kKeyCropRect, cropLeft, cropTop, cropRight, cropBottom);
        int32_t rotationDegrees;
        if (msg->findInt32("rotation-degrees", &rotationDegrees))
            meta->setInt32(kKeyRotation, rotationDegrees);
    } else if (mime.startsWith("audio/")) {
        int32_t value;
        if (msg->findInt32("channel-count", &value))
            meta->setInt32(kKeyChannelCount, value);
        if (msg->findInt32("sample-rate", &value))
            meta->setInt32(kKeySampleRate, value);
        if (msg->findInt32("channel-mask", &value))
            meta->setInt32(kKeyChannelMask, value);
        if (msg->findInt32("encoder-delay", &value))
            meta->setInt32(kKeyEncoderDelay, value);
        if (msg->findInt32("encoder-padding", &value))
            meta->setInt32(kKeyEncoderPadding, value);
        if (msg->findInt32("is-adts", &value))
            meta->setInt32(kKeyIsADTS, value);
    }

    int32_t maxInputSize;
    if (msg->findInt32("max-input-size", &maxInputSize))
        meta->setInt32(kKeyMaxInputSize, maxInputSize);

    sp<VBuffer> csd0;
    if (msg->findBuffer("csd-0", &csd0) && csd0 != nullptr) {
        if (mime.startsWith("video/")) {
            sp<VBuffer> csd1;
            // A video record needs both buffers; with "csd-0" alone no setup data is stored.
            if (msg->findBuffer("csd-1", &csd1) && csd1 != nullptr) {
                uint8_t avcc[1024];
                static const uint8_t kHeader[] = {0x01, 0x64, 0x00, 0x0D, 0xFF};
                std::memcpy(avcc, kHeader, sizeof(kHeader));
                // Leaves a gap of one byte for the number of sequence sets, which is known only
                // after they have been split.
                size_t pos = sizeof(kHeader) + 1;
                const int numSps = appendParameterSets(csd0, avcc, &pos, sizeof(avcc));
                VLOGV("csd0 contains %d params", numSps);
                // The same for the picture set count. pos can already be at the end of the array
                // here, which is why ppsCountPos is tested before use.
                const size_t ppsCountPos = pos++;
                const int numPps = (numSps >= 0 && ppsCountPos < sizeof(avcc))
                                       ? appendParameterSets(csd1, avcc, &pos, sizeof(avcc))
                                       : -1;
                // The first count has five bits in the record and the second a whole byte. A -1
                // from either split also ends up in the warning.
                if (numSps >= 0 && numSps < 32 && numPps >= 0 && numPps < 256) {
                    // One set gives 0xE1, from which convertAVCC gets the 1 back with its mask of
                    // 31.
                    avcc[sizeof(kHeader)] = uint8_t(0xE0 | numSps);
                    avcc[ppsCountPos] = uint8_t(numPps);
                    meta->setData(kKeyAVCC, kTypeAVCC, avcc, pos);
                } else {
                    VLOGW("parameter sets do not fit the configuration record");
                }
            }
        } else if (mime.startsWith("audio/")) {
            reassembleESDS(csd0, meta);
        }
    }

    int32_t timeScale;
    if (msg->findInt32("time-scale", &timeScale))
        meta->setInt32(kKeyTimeScale, timeScale);
}

} // namespace vantor
