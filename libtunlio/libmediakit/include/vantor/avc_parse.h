// Looks into compressed media: H.264 Annex B streams and parameter sets, AVC and AAC
// configuration records, MPEG audio frame headers and MPEG-4 visual object layer headers.
#pragma once

#include "vantor/Errors.h"
#include "vantor/Export.h"
#include "vantor/RefCounted.h"

#include <stddef.h>
#include <stdint.h>

namespace vantor {

class VBitReader;
class VBuffer;
class MetaData;

VANTOR_EXPORT unsigned parseUE(VBitReader* br);
VANTOR_EXPORT signed parseSE(VBitReader* br);

// Width and height from a sequence parameter set (the NAL unit, header byte included), cropping
// applied; the sample aspect ratio when asked for (0 : 0 without one). False, with every output
// 0, when the unit ends before the fields are read.
VANTOR_EXPORT bool FindAVCDimensions(const sp<VBuffer>& seqParamSet, int32_t* width, int32_t* height,
                                     int32_t* sarWidth = nullptr, int32_t* sarHeight = nullptr);

// The next NAL unit of an Annex B stream: OK, -EAGAIN (-11) when more data is needed, or
// ERROR_MALFORMED when the data does not begin with a start code.
VANTOR_EXPORT status_t getNextNALUnit(const uint8_t** _data, size_t* _size, const uint8_t** nalStart, size_t* nalSize,
                                      bool startCodeFollows = false);

VANTOR_EXPORT sp<VBuffer> FindNAL(const uint8_t* data, size_t size, unsigned nalType);

VANTOR_EXPORT const char* AVCProfileToString(uint8_t profile);

VANTOR_EXPORT sp<MetaData> MakeAVCCodecSpecificData(const sp<VBuffer>& accessUnit);
VANTOR_EXPORT sp<MetaData> MakeAACCodecSpecificData(unsigned profile, unsigned sampling_freq_index,
                                                    unsigned channel_configuration);

VANTOR_EXPORT bool IsIDR(const sp<VBuffer>& accessUnit);
VANTOR_EXPORT bool IsAVCReferenceFrame(const sp<VBuffer>& accessUnit);

VANTOR_EXPORT bool GetMPEGAudioFrameSize(uint32_t header, size_t* frame_size, int* out_sampling_rate = nullptr,
                                         int* out_channels = nullptr, int* out_bitrate = nullptr,
                                         int* out_num_samples = nullptr);

// The picture size of an MPEG-4 visual object layer header (start code included); false when the
// header is shorter than the fields up to the size.
VANTOR_EXPORT bool ExtractDimensionsFromVOLHeader(const uint8_t* data, size_t size, int32_t* width, int32_t* height);

} // namespace vantor
