// Reads headers of H.264, AAC, MPEG audio and MPEG-4 video streams and turns them into picture
// sizes, frame sizes and decoder setup data. getNextNALUnit is the cursor beneath the H.264 part:
// FindNAL, IsIDR and IsAVCReferenceFrame call it until it no longer returns OK, and need data that
// begins with a start code. MakeAVCCodecSpecificData builds on FindNAL and FindAVCDimensions. The
// bit parsers read fields in strict stream order, so a dropped or added read shifts everything
// behind it. They notice a header that is too short through overrun() once the fields are read.
#define LOG_TAG "avc_parse"

#include "vantor/avc_parse.h"

#include "vantor/MediaDefs.h"
#include "vantor/MediaErrors.h"
#include "vantor/MetaData.h"
#include "vantor/NALBitReader.h"
#include "vantor/VBitReader.h"
#include "vantor/VBuffer.h"
#include "vantor/VDebug.h"

#include <cerrno>
#include <cstring>

namespace vantor {

// Reads an unsigned Exp-Golomb code: n zeros, a one, then n more bits, with the value 2^n - 1 plus
// those bits. The bits 00111 give 3 + 3 = 6 and a single 1 gives 0. A broken code also returns 0,
// so callers look at overrun() to notice that the data ended.
unsigned parseUE(VBitReader* br) {
    // At most 31 leading zeros: longer runs do not fit the value, and a reader past its end
    // (which yields zeros) must not make this loop run on.
    unsigned numZeroes = 0;
    while (br->getBits(1) == 0) {
        if (++numZeroes > 31 || br->overrun())
            return 0;
    }
    const uint32_t x = br->getBits(numZeroes);
    return unsigned(((uint64_t(1) << numZeroes) - 1) + x);
}

// Maps the unsigned codes 0, 1, 2, 3, 4 to 0, 1, -1, 2, -2: odd codes are positive, even ones
// negative.
signed parseSE(VBitReader* br) {
    const unsigned codeNum = parseUE(br);
    return (codeNum & 1) ? signed((codeNum + 1) / 2) : -signed(codeNum / 2);
}

namespace {

// The values are thrown away but must still be followed, because they decide how many codes the
// list takes up: once nextScale is 0, no further deltas are in the stream.
void skipScalingList(VBitReader* br, size_t sizeOfScalingList) {
    size_t lastScale = 8;
    size_t nextScale = 8;
    for (size_t j = 0; j < sizeOfScalingList; ++j) {
        if (nextScale != 0) {
            const signed delta_scale = parseSE(br);
            // Adding 256 brings a negative delta back into 0 to 255: from 8, a delta of -10 gives
            // 254, and -8 gives 0, which ends the list.
            nextScale = size_t((lastScale + size_t(delta_scale) + 256) % 256);
        }
        lastScale = (nextScale == 0) ? lastScale : nextScale;
    }
}

// Sample aspect ratios of Table E-1, indexed by aspect_ratio_idc 1 to 13.
const int32_t kFixedSARWidth[] = {1, 12, 10, 16, 40, 24, 20, 32, 80, 18, 15, 64, 160};
// Pairs with the widths by position: an idc of 2 is index 1, so 12:11.
const int32_t kFixedSARHeight[] = {1, 11, 11, 11, 33, 11, 11, 11, 33, 11, 11, 33, 99};

// A count read from the stream, bounded by what the stream can still hold.
unsigned boundedCount(VBitReader* br, unsigned count) {
    // Each counted element takes at least one bit, so a larger count cannot be genuine and would
    // only make the caller's loop longer.
    const size_t left = br->numBitsLeft();
    return count > left ? unsigned(left) : count;
}

} // namespace

// Expects the unit without its start code. The outputs are zeroed first and are zero again after
// an overrun. A size outside the int32_t range is also reported as 0 while the result can still be
// true, so callers that need a real size must test for 0. The two aspect ratio pointers may be
// null.
bool FindAVCDimensions(const sp<VBuffer>& seqParamSet, int32_t* width, int32_t* height, int32_t* sarWidth,
                       int32_t* sarHeight) {
    *width = 0;
    *height = 0;
    if (sarWidth)
        *sarWidth = 0;
    if (sarHeight)
        *sarHeight = 0;
    if (seqParamSet == nullptr || seqParamSet->size() < 1)
        return false;
    // Byte 0 is the unit's header, so reading starts at the profile.
    VBitReader br(seqParamSet->data() + 1, seqParamSet->size() - 1);

    const unsigned profile_idc = br.getBits(8);
    // The constraint flags and the level, one byte each.
    br.skipBits(16);
    parseUE(&br); // seq_parameter_set_id

    // Profiles outside the list below do not carry this field; for them 1, which is 4:2:0,
    // applies.
    unsigned chroma_format_idc = 1;
    if (profile_idc == 100 || profile_idc == 110 || profile_idc == 122 || profile_idc == 244 || profile_idc == 44 ||
        profile_idc == 83 || profile_idc == 86) {
        chroma_format_idc = parseUE(&br);
        if (chroma_format_idc == 3)
            br.skipBits(1);  // residual_colour_transform_flag
        parseUE(&br);        // bit_depth_luma_minus8
        parseUE(&br);        // bit_depth_chroma_minus8
        br.skipBits(1);      // qpprime_y_zero_transform_bypass_flag
        if (br.getBits(1)) { // seq_scaling_matrix_present_flag
            for (size_t i = 0; i < 8; ++i) {
                if (br.getBits(1)) // seq_scaling_list_present_flag[i]
                    skipScalingList(&br, i < 6 ? 16 : 64);
            }
        }
    }

    parseUE(&br); // log2_max_frame_num_minus4
    // Only types 0 and 1 bring extra fields; for other values the next field follows directly.
    const unsigned pic_order_cnt_type = parseUE(&br);
    if (pic_order_cnt_type == 0) {
        parseUE(&br); // log2_max_pic_order_cnt_lsb_minus4
    } else if (pic_order_cnt_type == 1) {
        br.getBits(1); // delta_pic_order_always_zero_flag
        parseUE(&br);  // offset_for_non_ref_pic
        parseUE(&br);  // offset_for_top_to_bottom_field
        const unsigned num_ref_frames_in_pic_order_cnt_cycle = boundedCount(&br, parseUE(&br));
        for (unsigned i = 0; i < num_ref_frames_in_pic_order_cnt_cycle && !br.overrun(); ++i)
            parseUE(&br); // offset_for_ref_frame
    }

    parseUE(&br);  // num_ref_frames
    br.getBits(1); // gaps_in_frame_num_value_allowed_flag

    const unsigned pic_width_in_mbs_minus1 = parseUE(&br);
    const unsigned pic_height_in_map_units_minus1 = parseUE(&br);
    const unsigned frame_mbs_only_flag = br.getBits(1);

    // Sizes are counted in macroblocks of 16 pixels, less one: 119 gives 1920. The 64-bit type is
    // needed because parseUE can return nearly 2^32.
    int64_t w = (int64_t(pic_width_in_mbs_minus1) + 1) * 16;
    // Without frame_mbs_only_flag the map units are counted per field, which doubles the height:
    // 67 with the flag set and 33 without it both give 1088.
    int64_t h = (2 - int64_t(frame_mbs_only_flag)) * (int64_t(pic_height_in_map_units_minus1) + 1) * 16;

    if (!frame_mbs_only_flag)
        br.getBits(1); // mb_adaptive_frame_field_flag
    br.getBits(1);     // direct_8x8_inference_flag

    if (br.getBits(1)) { // frame_cropping_flag
        const unsigned frame_crop_left_offset = parseUE(&br);
        const unsigned frame_crop_right_offset = parseUE(&br);
        const unsigned frame_crop_top_offset = parseUE(&br);
        const unsigned frame_crop_bottom_offset = parseUE(&br);

        unsigned cropUnitX, cropUnitY;
        // Crop offsets are counted in chroma samples, and vertically in field lines for interlaced
        // streams. For 4:2:0 frames both units are 2, so a bottom offset of 4 turns 1088 into
        // 1080.
        if (chroma_format_idc == 0) { // monochrome
            cropUnitX = 1;
            cropUnitY = 2 - frame_mbs_only_flag;
        } else {
            const unsigned subWidthC = (chroma_format_idc == 3) ? 1 : 2;
            const unsigned subHeightC = (chroma_format_idc == 1) ? 2 : 1;
            cropUnitX = subWidthC;
            cropUnitY = subHeightC * (2 - frame_mbs_only_flag);
        }
        VLOGV("frame_crop = (%u, %u, %u, %u), cropUnitX = %u, cropUnitY = %u", frame_crop_left_offset,
              frame_crop_right_offset, frame_crop_top_offset, frame_crop_bottom_offset, cropUnitX, cropUnitY);
        // The offsets are added as 64-bit values, since two large ones would wrap in 32 bits. A
        // crop larger than the picture gives a negative size, which is turned into 0 below.
        w -= int64_t(cropUnitX) * (int64_t(frame_crop_left_offset) + frame_crop_right_offset);
        h -= int64_t(cropUnitY) * (int64_t(frame_crop_top_offset) + frame_crop_bottom_offset);
    }
    *width = (w > 0 && w <= INT32_MAX) ? int32_t(w) : 0;
    *height = (h > 0 && h <= INT32_MAX) ? int32_t(h) : 0;

    if (br.getBits(1)) { // vui_parameters_present_flag
        unsigned sar_width = 0, sar_height = 0;
        if (br.getBits(1)) { // aspect_ratio_info_present_flag
            const unsigned aspect_ratio_idc = br.getBits(8);
            // 255 means that the ratio follows as two explicit 16-bit numbers. An idc of 0 or one
            // beyond the tables leaves 0:0, for unknown.
            if (aspect_ratio_idc == 255) {
                sar_width = br.getBits(16);
                sar_height = br.getBits(16);
            } else if (aspect_ratio_idc > 0 && aspect_ratio_idc < 14) {
                sar_width = unsigned(kFixedSARWidth[aspect_ratio_idc - 1]);
                sar_height = unsigned(kFixedSARHeight[aspect_ratio_idc - 1]);
            }
        }
        VLOGV("sample aspect ratio = %u : %u", sar_width, sar_height);
        if (sarWidth)
            *sarWidth = int32_t(sar_width);
        if (sarHeight)
            *sarHeight = int32_t(sar_height);
    }
    if (br.overrun()) {
        // The unit ended before the fields read above: the values are not the stream's.
        *width = 0;
        *height = 0;
        if (sarWidth)
            *sarWidth = 0;
        if (sarHeight)
            *sarHeight = 0;
        return false;
    }
    return true;
}

// Takes one unit off the front of the data and moves *_data and *_size on to the next start code,
// or to null and 0 after the last unit. From 00 00 00 01 67 42 00 00 01 68 CE the first call
// yields 67 42 and leaves 00 00 01 68 CE. -EAGAIN means nothing more can be cut off yet, and
// ERROR_MALFORMED that no start code is in front; in both cases the cursor stays put. A unit of
// size 0 is possible.
status_t getNextNALUnit(const uint8_t** _data, size_t* _size, const uint8_t** nalStart, size_t* nalSize,
                        bool startCodeFollows) {
    const uint8_t* data = *_data;
    size_t size = *_size;
    *nalStart = nullptr;
    *nalSize = 0;
    if (size == 0 || data == nullptr)
        return -EAGAIN;

    // Skip any number of leading 0x00.
    size_t offset = 0;
    while (offset < size && data[offset] == 0x00)
        ++offset;
    if (offset == size)
        return -EAGAIN;

    // A valid start code has at least two 0x00 before the 0x01.
    if (offset < 2 || data[offset] != 0x01)
        return ERROR_MALFORMED;
    ++offset;

    const size_t startOffset = offset;
    for (;;) {
        while (offset < size && data[offset] != 0x01)
            ++offset;
        if (offset == size) {
            if (startCodeFollows) {
                // Acts as if a start code ended just behind the data, so that offset - 2 below
                // gives size and the last unit reaches the end.
                offset = size + 2;
                break;
            }
            return -EAGAIN;
        }
        // A 0x01 without two zeros in front is ordinary payload, so the search goes on behind it.
        if (data[offset - 1] == 0x00 && data[offset - 2] == 0x00)
            break;
        ++offset;
    }

    size_t endOffset = offset - 2;
    // Zeros at the end belong to the next start code or are padding, such as the extra zero of a
    // four-byte code. The first byte of the unit is kept even if it is zero.
    while (endOffset > startOffset + 1 && data[endOffset - 1] == 0x00)
        --endOffset;

    *nalStart = &data[startOffset];
    *nalSize = endOffset - startOffset;

    // Steps back over the two zeros of the start code just found, because the next call expects to
    // begin with them.
    if (offset + 2 < size) {
        *_data = &data[offset - 2];
        *_size = size - offset + 2;
    } else {
        *_data = nullptr;
        *_size = 0;
    }
    return OK;
}

// Gives back a copy of the first unit of this type, without start code, which stays valid after
// the input is gone, or null if there is none.
sp<VBuffer> FindNAL(const uint8_t* data, size_t size, unsigned nalType) {
    const uint8_t* nalStart;
    size_t nalSize;
    while (getNextNALUnit(&data, &size, &nalStart, &nalSize, true) == OK) {
        // The type is the low five bits of the first byte: 0x67 gives 7.
        if (nalSize > 0 && (nalStart[0] & 0x1f) == nalType)
            return VBuffer::CreateAsCopy(nalStart, nalSize);
    }
    return nullptr;
}

const char* AVCProfileToString(uint8_t profile) {
    switch (profile) {
    case 66:
        return "Baseline";
    case 77:
        return "Main";
    case 88:
        return "Extended";
    case 100:
        return "High";
    case 110:
        return "High 10";
    case 122:
        return "High 422";
    case 244:
        return "High 444";
    case 44:
        return "CAVLC 444 Intra";
    default:
        return "Unknown";
    }
}

// Builds the setup record from the first sequence and the first picture parameter set in the
// access unit. It returns null when either is missing, too long for a 16-bit length, or when the
// dimensions cannot be read.
sp<MetaData> MakeAVCCodecSpecificData(const sp<VBuffer>& accessUnit) {
    const uint8_t* data = accessUnit->data();
    const size_t size = accessUnit->size();

    sp<VBuffer> seqParamSet = FindNAL(data, size, 7);
    // The record repeats bytes 1 to 3 of the set, so it must have at least four.
    if (seqParamSet == nullptr || seqParamSet->size() < 4)
        return nullptr;

    int32_t width, height, sarWidth, sarHeight;
    if (!FindAVCDimensions(seqParamSet, &width, &height, &sarWidth, &sarHeight))
        return nullptr;

    sp<VBuffer> picParamSet = FindNAL(data, size, 8);
    CHECK(picParamSet != nullptr);
    // The record carries 16-bit lengths; without a picture parameter set there is no record.
    if (picParamSet == nullptr || seqParamSet->size() > 0xffff || picParamSet->size() > 0xffff)
        return nullptr;

    // The terms follow the order of the writes below: version, three profile bytes, length size,
    // set count, then length and bytes of the first set, the second count, and length and bytes of
    // the second set. Sets of 10 and 4 bytes give 25. A change to the writes must change this sum.
    const size_t csdSize = 1 + 3 + 1 + 1 + 2 * 1 + seqParamSet->size() + 1 + 2 * 1 + picParamSet->size();
    sp<VBuffer> csd = new VBuffer(csdSize);
    if (csd->capacity() != csdSize)
        return nullptr;
    uint8_t* out = csd->data();

    *out++ = 0x01;                                // configurationVersion
    std::memcpy(out, seqParamSet->data() + 1, 3); // profile, compatibility, level
    out += 3;
    *out++ = (0x3f << 2) | 1; // lengthSize == 2 bytes
    *out++ = 0xe0 | 1;

    *out++ = uint8_t(seqParamSet->size() >> 8);
    *out++ = uint8_t(seqParamSet->size() & 0xff);
    std::memcpy(out, seqParamSet->data(), seqParamSet->size());
    out += seqParamSet->size();

    *out++ = 1;

    *out++ = uint8_t(picParamSet->size() >> 8);
    *out++ = uint8_t(picParamSet->size() & 0xff);
    std::memcpy(out, picParamSet->data(), picParamSet->size());

    sp<MetaData> meta = new MetaData;
    meta->setCString(kKeyMIMEType, MEDIA_MIMETYPE_VIDEO_AVC);
    meta->setData(kKeyAVCC, kTypeAVCC, csd->data(), csd->size());
    meta->setInt32(kKeyWidth, width);
    meta->setInt32(kKeyHeight, height);

    const unsigned profile = seqParamSet->data()[1];
    // Holds ten times the level: 31 is logged as 3.1.
    const unsigned level = seqParamSet->data()[3];
    // 1:1 means square pixels and 0:0 unknown; both are left out of the metadata.
    if (sarWidth > 1 || sarHeight > 1) {
        meta->setInt32(kKeySARWidth, sarWidth);
        meta->setInt32(kKeySARHeight, sarHeight);
        VLOGI("found AVC codec config (%d x %d, %s-profile level %d.%d) SAR %d : %d", width, height,
              AVCProfileToString(uint8_t(profile)), level / 10, level % 10, sarWidth, sarHeight);
    } else {
        VLOGI("found AVC codec config (%d x %d, %s-profile level %d.%d)", width, height,
              AVCProfileToString(uint8_t(profile)), level / 10, level % 10);
    }
    return meta;
}

sp<MetaData> MakeAACCodecSpecificData(unsigned profile, unsigned sampling_freq_index, unsigned channel_configuration) {
    sp<MetaData> meta = new MetaData;
    meta->setCString(kKeyMIMEType, MEDIA_MIMETYPE_AUDIO_AAC);

    static const int32_t kSamplingFreq[] = {96000, 88200, 64000, 48000, 44100, 32000,
                                            24000, 22050, 16000, 12000, 11025, 8000};
    CHECK_LE(sampling_freq_index, 11u);
    // An index beyond the table gives a rate of 0 instead of a read past its end.
    meta->setInt32(kKeySampleRate, sampling_freq_index <= 11 ? kSamplingFreq[sampling_freq_index] : 0);
    meta->setInt32(kKeyChannelCount, int32_t(channel_configuration));

    // The 22, 17 and 2 are byte counts of what follows them and already include the two bytes
    // appended below, so the template cannot grow without adjusting them.
    static const uint8_t kStaticESDS[] = {
        0x03, 22,   0x00, 0x00, // ES_ID
        0x00,                   // streamDependenceFlag, URL_Flag, OCRstreamFlag
        0x04, 17,   0x40,       // Audio ISO/IEC 14496-3
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 2,
        // AudioSpecificInfo follows
    };
    uint8_t csd[sizeof(kStaticESDS) + 2];
    std::memcpy(csd, kStaticESDS, sizeof(kStaticESDS));
    // Packs five bits of object type, which is profile + 1, four of rate index and four of
    // channels; the index is split over both bytes. Profile 1, index 4 and 2 channels give 12 10.
    csd[sizeof(kStaticESDS)] = uint8_t(((profile + 1) << 3) | (sampling_freq_index >> 1));
    // The cast drops all but the lowest bit of the shifted index: index 3 leaves 0x80 here and put
    // its upper bits into the byte before.
    csd[sizeof(kStaticESDS) + 1] = uint8_t((sampling_freq_index << 7) | (channel_configuration << 3));
    meta->setData(kKeyESDS, 0, csd, sizeof(csd));
    return meta;
}

// True as soon as one unit has type 5. Data without a leading start code ends the loop at once and
// gives false.
bool IsIDR(const sp<VBuffer>& buffer) {
    const uint8_t* data = buffer->data();
    size_t size = buffer->size();
    const uint8_t* nalStart;
    size_t nalSize;
    while (getNextNALUnit(&data, &size, &nalStart, &nalSize, true) == OK) {
        CHECK_GT(nalSize, 0u);
        if (nalSize > 0 && (nalStart[0] & 0x1f) == 5)
            return true;
    }
    return false;
}

// The first slice decides: type 5 is a reference, while type 1 depends on the two bits above the
// type, so 0x41 is a reference and 0x01 is not. With no such slice the frame counts as a
// reference.
bool IsAVCReferenceFrame(const sp<VBuffer>& accessUnit) {
    const uint8_t* data = accessUnit->data();
    size_t size = accessUnit->size();
    const uint8_t* nalStart;
    size_t nalSize;
    while (getNextNALUnit(&data, &size, &nalStart, &nalSize, true) == OK) {
        CHECK_GT(nalSize, 0u);
        if (nalSize == 0)
            continue;
        const unsigned nalType = nalStart[0] & 0x1f;
        if (nalType == 5)
            return true;
        if (nalType == 1)
            return ((nalStart[0] >> 5) & 3) != 0;
    }
    return true;
}

// Decodes a 32-bit MPEG audio frame header into the length of the whole frame in bytes. 0xFFFB9064
// is version 1, layer III, 128 kbit/s at 44100 Hz without padding: 144000 * 128 / 44100 gives 417.
// On false the frame size is 0, but the sample count still holds its default of 1152. The optional
// outputs may be null.
bool GetMPEGAudioFrameSize(uint32_t header, size_t* frame_size, int* out_sampling_rate, int* out_channels,
                           int* out_bitrate, int* out_num_samples) {
    *frame_size = 0;
    if (out_sampling_rate)
        *out_sampling_rate = 0;
    if (out_channels)
        *out_channels = 0;
    if (out_bitrate)
        *out_bitrate = 0;
    if (out_num_samples)
        *out_num_samples = 1152;

    // The top eleven bits are the sync pattern and must all be set. The tests below reject
    // reserved field values and the bitrate indexes that have no table entry.
    if ((header & 0xffe00000) != 0xffe00000)
        return false;
    const unsigned version = (header >> 19) & 3;
    if (version == 0x01)
        return false;
    const unsigned layer = (header >> 17) & 3;
    if (layer == 0x00)
        return false;
    const unsigned bitrate_index = (header >> 12) & 0x0f;
    if (bitrate_index == 0 || bitrate_index == 0x0f)
        return false;
    const unsigned sampling_rate_index = (header >> 10) & 3;
    if (sampling_rate_index == 3)
        return false;

    static const int kSamplingRateV1[] = {44100, 48000, 32000};
    int sampling_rate = kSamplingRateV1[sampling_rate_index];
    // The lower versions use the same three rates halved or quartered: 44100 becomes 22050 or
    // 11025.
    if (version == 2 /* V2 */)
        sampling_rate /= 2;
    else if (version == 0 /* V2.5 */)
        sampling_rate /= 4;

    const unsigned padding = (header >> 9) & 1;

    if (layer == 3) { // layer I
        static const int kBitrateV1[] = {32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448};
        static const int kBitrateV2[] = {32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256};
        const int bitrate = (version == 3) ? kBitrateV1[bitrate_index - 1] : kBitrateV2[bitrate_index - 1];
        if (out_bitrate)
            *out_bitrate = bitrate;
        *frame_size = size_t((12000 * bitrate / sampling_rate + int(padding)) * 4);
        if (out_num_samples)
            *out_num_samples = 384;
    } else { // layer II or III
        static const int kBitrateV1L2[] = {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
        static const int kBitrateV1L3[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
        static const int kBitrateV2[] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
        int bitrate;
        if (version == 3)
            bitrate = (layer == 2 /* L2 */) ? kBitrateV1L2[bitrate_index - 1] : kBitrateV1L3[bitrate_index - 1];
        else
            bitrate = kBitrateV2[bitrate_index - 1];
        if (out_bitrate)
            *out_bitrate = bitrate;
        if (version == 3 /* V1 */) {
            *frame_size = size_t(144000 * bitrate / sampling_rate + int(padding));
        } else { // V2 or V2.5
            // Layer III frames carry only 576 samples in these versions, so the factor is halved
            // too: 64 kbit/s at 22050 Hz gives 208 bytes.
            const size_t tmp = (layer == 1 /* L3 */) ? 72000 : 144000;
            *frame_size = tmp * size_t(bitrate) / size_t(sampling_rate) + padding;
            if (out_num_samples && layer == 1)
                *out_num_samples = 576;
        }
    }

    if (out_sampling_rate)
        *out_sampling_rate = sampling_rate;
    if (out_channels) {
        const unsigned channel_mode = (header >> 6) & 3;
        *out_channels = (channel_mode == 3) ? 1 : 2;
    }
    return true;
}

namespace {
// Position of the highest set bit: 29 needs 5 bits, and 0 needs none.
size_t getBitsNeeded(uint32_t x) {
    size_t n = 0;
    while (x > 0) {
        ++n;
        x >>= 1;
    }
    return n;
}
} // namespace

// Needs the header with its 4-byte start code in front. On false, width and height are left
// untouched.
bool ExtractDimensionsFromVOLHeader(const uint8_t* data, size_t size, int32_t* width, int32_t* height) {
    if (size < 4)
        return false;
    VBitReader br(&data[4], size - 4);
    br.skipBits(1); // random_accessible_vol
    const unsigned video_object_type_indication = br.getBits(8);
    CHECK_NE(video_object_type_indication, 0x21u); // fine granularity scalable streams are not supported

    if (br.getBits(1)) { // is_object_layer_identifier
        br.skipBits(4);  // video_object_layer_verid
        br.skipBits(3);  // video_object_layer_priority
    }
    const unsigned aspect_ratio_info = br.getBits(4);
    if (aspect_ratio_info == 0x0f) { // extended_PAR
        br.skipBits(8);              // par_width
        br.skipBits(8);              // par_height
    }
    if (br.getBits(1)) {     // vol_control_parameters
        br.skipBits(2);      // chroma_format
        br.skipBits(1);      // low_delay
        if (br.getBits(1)) { // vbv_parameters
            br.skipBits(15);
            // The reads inside the checks also move the reader past the marker bits; without them
            // every later field would be off by one bit.
            CHECK(br.getBits(1));
            br.skipBits(15);
            CHECK(br.getBits(1));
            br.skipBits(15);
            CHECK(br.getBits(1));
            br.skipBits(3);
            br.skipBits(11);
            CHECK(br.getBits(1));
            br.skipBits(15);
            CHECK(br.getBits(1));
        }
    }
    const unsigned video_object_layer_shape = br.getBits(2);
    CHECK_EQ(video_object_layer_shape, 0x00u);

    CHECK(br.getBits(1)); // marker_bit
    const unsigned vop_time_increment_resolution = br.getBits(16);
    CHECK(br.getBits(1)); // marker_bit

    if (br.getBits(1)) { // fixed_vop_rate
        CHECK_GT(vop_time_increment_resolution, 0u);
        // The field is as wide as its largest value, resolution - 1, requires: a resolution of 30
        // makes it 5 bits.
        const size_t numBits = vop_time_increment_resolution > 0 ? getBitsNeeded(vop_time_increment_resolution - 1) : 0;
        br.skipBits(numBits); // fixed_vop_time_increment
    }

    CHECK(br.getBits(1)); // marker_bit
    const unsigned video_object_layer_width = br.getBits(13);
    CHECK(br.getBits(1)); // marker_bit
    const unsigned video_object_layer_height = br.getBits(13);
    CHECK(br.getBits(1)); // marker_bit
    br.getBits(1);        // interlaced
    // Tested once after the last field, since an overrun at an earlier read is still reported
    // here.
    if (br.overrun())
        return false; // the header ended before the picture size: there is none to report

    *width = int32_t(video_object_layer_width);
    *height = int32_t(video_object_layer_height);
    return true;
}

} // namespace vantor
