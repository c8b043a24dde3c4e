// Copies an MPEG-4 elementary stream descriptor and parses it once, in the constructor. Parsing
// descends from the outer descriptor to the decoder configuration and on to the codec data, and at
// each level skipDescriptorHeader reads tag and length and keeps the payload within its parent.
// The object type and the place of the codec data are recorded on the way; the getters hand them
// out when mInitCheck is OK and otherwise return the stored error.
#define LOG_TAG "ESDS"

#include "vantor/ESDS.h"

#include "vantor/MediaErrors.h"
#include "vantor/log.h"

#include <cstdlib>
#include <cstring>

namespace vantor {

// malloc(0) may return null, so empty input still asks for one byte; a null mData then means that
// memory ran out.
ESDS::ESDS(const void* data, size_t size)
    : mData(static_cast<uint8_t*>(std::malloc(size ? size : 1))), mSize(size), mInitCheck(NO_INIT),
      mDecoderSpecificOffset(0), mDecoderSpecificLength(0), mObjectTypeIndication(0) {
    if (!mData) {
        mSize = 0;
        mInitCheck = NO_MEMORY;
        return;
    }
    // memcpy must not get a null pointer even for 0 bytes, so empty input skips it; parse then
    // reports ERROR_MALFORMED.
    if (size)
        std::memcpy(mData, data, size);
    mInitCheck = parse();
}

ESDS::~ESDS() {
    std::free(mData);
}

status_t ESDS::InitCheck() const {
    return mInitCheck;
}

status_t ESDS::getObjectTypeIndication(uint8_t* objectTypeIndication) const {
    if (mInitCheck != OK)
        return mInitCheck;
    *objectTypeIndication = mObjectTypeIndication;
    return OK;
}

// The pointer leads into this object's copy and is valid as long as the object lives. If the
// descriptor had no codec data, the size is 0.
status_t ESDS::getCodecSpecificInfo(const void** data, size_t* size) const {
    if (mInitCheck != OK)
        return mInitCheck;
    *data = &mData[mDecoderSpecificOffset];
    *size = mDecoderSpecificLength;
    return OK;
}

status_t ESDS::skipDescriptorHeader(size_t offset, size_t size, uint8_t* tag, size_t* data_offset,
                                    size_t* data_size) const {
    if (size == 0)
        return ERROR_MALFORMED;
    *tag = mData[offset++];
    --size;

    // The length in 7-bit groups; four groups carry every length these descriptors can have.
    *data_size = 0;
    bool more;
    size_t groups = 0;
    do {
        // A fourth group that still has its high bit set is refused here. As an example of the
        // sum, the bytes 81 00 give (1 << 7) | 0 = 128.
        if (size == 0 || groups == 4)
            return ERROR_MALFORMED;
        const uint8_t x = mData[offset++];
        --size;
        ++groups;
        *data_size = (*data_size << 7) | (x & 0x7f);
        more = (x & 0x80) != 0;
    } while (more);

    VLOGV("tag=0x%02x data_size=%zu", *tag, *data_size);
    // The nested parsers index mData on the strength of this check: a payload never reaches past
    // the bytes left in its parent.
    if (*data_size > size)
        return ERROR_MALFORMED;
    *data_offset = offset;
    return OK;
}

status_t ESDS::parse() {
    uint8_t tag;
    size_t data_offset;
    size_t data_size;
    status_t err = skipDescriptorHeader(0, mSize, &tag, &data_offset, &data_size);
    if (err != OK)
        return err;
    if (tag != kTag_ESDescriptor)
        return ERROR_MALFORMED;
    return parseESDescriptor(data_offset, data_size);
}

status_t ESDS::parseESDescriptor(size_t offset, size_t size) {
    // Offsets are compared with offsets and counts with counts: end is where this payload stops.
    const size_t end = offset + size;
    if (size < 3)
        return ERROR_MALFORMED;
    const unsigned streamDependenceFlag = mData[offset + 2] & 0x80;
    const unsigned URL_Flag = mData[offset + 2] & 0x40;
    const unsigned OCRstreamFlag = mData[offset + 2] & 0x20;
    // From here on each step checks before it advances, so offset stays at or below end and the
    // unsigned end - offset cannot wrap.
    offset += 3;

    if (streamDependenceFlag) {
        if (end - offset < 2)
            return ERROR_MALFORMED;
        offset += 2;
    }

    if (URL_Flag) {
        if (offset >= end)
            return ERROR_MALFORMED;
        const size_t URLlength = mData[offset];
        // The 1 is the length byte itself: a URL of 5 characters takes 6 bytes.
        if (end - offset < URLlength + 1)
            return ERROR_MALFORMED;
        offset += URLlength + 1;
    }

    if (OCRstreamFlag) {
        // The flag can be set although the two bytes are missing, so the next tag is looked for
        // behind them first and then right here. If it is in neither place, parsing ends as
        // malformed further down.
        if (end - offset > 2 && mData[offset + 2] == kTag_DecoderConfigDescriptor) {
            offset += 2; // the OCR_ES_Id
        } else if (offset < end && mData[offset] == kTag_DecoderConfigDescriptor) {
            VLOGW("Found malformed 'esds' atom, ignoring missing OCR_ES_Id.");
        } else {
            if (end - offset < 2)
                return ERROR_MALFORMED;
            offset += 2;
        }
    }

    if (offset >= end)
        return ERROR_MALFORMED;

    uint8_t tag;
    size_t sub_offset, sub_size;
    const status_t err = skipDescriptorHeader(offset, end - offset, &tag, &sub_offset, &sub_size);
    if (err != OK)
        return err;
    if (tag != kTag_DecoderConfigDescriptor)
        return ERROR_MALFORMED;
    return parseDecoderConfigDescriptor(sub_offset, sub_size);
}

status_t ESDS::parseDecoderConfigDescriptor(size_t offset, size_t size) {
    // The fixed part takes 13 bytes, of which just the first is kept.
    if (size < 13)
        return ERROR_MALFORMED;
    mObjectTypeIndication = mData[offset];
    offset += 13;
    size -= 13;
    // Ending after the fixed part is valid and means that there is no codec data.
    if (size == 0) {
        mDecoderSpecificOffset = 0;
        mDecoderSpecificLength = 0;
        return OK;
    }
    uint8_t tag;
    size_t sub_offset, sub_size;
    const status_t err = skipDescriptorHeader(offset, size, &tag, &sub_offset, &sub_size);
    if (err != OK)
        return err;
    if (tag != kTag_DecoderSpecificInfo)
        return ERROR_MALFORMED;
    mDecoderSpecificOffset = sub_offset;
    mDecoderSpecificLength = sub_size;
    return OK;
}

} // namespace vantor
