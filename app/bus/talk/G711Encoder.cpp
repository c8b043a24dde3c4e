#include "G711Encoder.h"

namespace {

constexpr int kALawEntries = 2048;
constexpr int kMuLawEntries = 4096;
constexpr int kMuLawBias = 132;
constexpr int kMuLawClip = 32635;

// Index of the highest set bit of a positive value.
int HighestBit(int value) {
    int bit = 0;
    while (value >>= 1)
        ++bit;
    return bit;
}

// The A-law code of a positive sample whose magnitude >> 4 is index (0 to 2047).
uint8_t ALawCode(int index) {
    int code;
    if (index < 16) {
        code = index;
    } else {
        const int segment = HighestBit(index) - 3; // 1 to 7
        code = segment << 4 | ((index >> (segment - 1)) & 0x0F);
    }
    return uint8_t(code ^ 0xD5);
}

// The mu-law code of a positive sample of magnitude 0 to 32767.
uint8_t MuLawCode(int magnitude) {
    const int biased = (magnitude > kMuLawClip ? kMuLawClip : magnitude) + kMuLawBias;
    const int segment = HighestBit(biased >> 7); // 0 to 7
    const int mantissa = (biased >> (segment + 3)) & 0x0F;
    return uint8_t(~(segment << 4 | mantissa));
}

struct Tables {
    uint8_t alaw[kALawEntries];
    uint8_t mulaw[kMuLawEntries];
    Tables() {
        for (int i = 0; i < kALawEntries; ++i)
            alaw[i] = ALawCode(i);
        // Entry i serves magnitudes 4 + 8i to 11 + 8i, which share one code.
        for (int i = 0; i < kMuLawEntries; ++i)
            mulaw[i] = MuLawCode(4 + 8 * i);
    }
};

const Tables& TheTables() {
    static const Tables tables;
    return tables;
}

// Built when the program starts, so that no capture thread builds them.
const Tables& g_startTables = TheTables();

int16_t SampleAt(const char* samples, int index) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(samples) + 2 * index;
    return int16_t(uint16_t(bytes[0] | bytes[1] << 8));
}

// The sample's magnitude, -32768 counting as 32767.
int MagnitudeOf(int16_t sample) {
    const int magnitude = sample < 0 ? -int(sample) : int(sample);
    return magnitude > 32767 ? 32767 : magnitude;
}

uint8_t SignMask(int16_t sample) {
    return sample < 0 ? 0x7F : 0xFF;
}

template <typename Lookup> int Encode(const char* samples, char* out, int byteLength, int* outLength, Lookup lookup) {
    const int count = byteLength > 0 ? byteLength / 2 : 0;
    for (int i = 0; i < count; ++i) {
        const int16_t sample = SampleAt(samples, i);
        out[i] = char(lookup(MagnitudeOf(sample)) & SignMask(sample));
    }
    if (outLength)
        *outLength = count;
    return 1;
}

} // namespace

int EncodeALaw(const char* samples, char* out, int byteLength, int* outLength) {
    const Tables& tables = TheTables();
    return Encode(samples, out, byteLength, outLength,
                  [&tables](int magnitude) { return tables.alaw[magnitude >> 4]; });
}

int EncodeMuLaw(const char* samples, char* out, int byteLength, int* outLength) {
    const Tables& tables = TheTables();
    return Encode(samples, out, byteLength, outLength, [&tables](int magnitude) {
        return magnitude < 4 ? uint8_t(0xFF) : tables.mulaw[(magnitude - 4) >> 3];
    });
}
