/*
 * Expands audio payloads to signed 16-bit samples and scales each by the volume before appending
 * it to the caller's vector. Decode picks the conversion by code and hands G.711 bytes one at a
 * time to the two helpers, which keep no state between samples.
 */
#include "AudioDecoder.h"

namespace velmoplay {

int16_t AudioDecoder::ALawToLinear(uint8_t code) {
    code ^= 0x55;
    const int exponent = (code >> 4) & 0x07;
    const int mantissa = code & 0x0F;
    // For example 0xD5 becomes 0x80 after the XOR: exponent 0 and mantissa 0 give magnitude 8, and
    // the set top bit makes it +8.
    int magnitude = exponent == 0 ? (mantissa << 4) + 8 : ((mantissa << 4) + 0x108) << (exponent - 1);
    return static_cast<int16_t>((code & 0x80) ? magnitude : -magnitude);
}

int16_t AudioDecoder::MuLawToLinear(uint8_t code) {
    code = static_cast<uint8_t>(~code);
    const int exponent = (code >> 4) & 0x07;
    const int mantissa = code & 0x0F;
    const int magnitude = (((mantissa << 3) + 0x84) << exponent) - 0x84;
    return static_cast<int16_t>((code & 0x80) ? -magnitude : magnitude);
}

bool AudioDecoder::Decode(uint8_t code, const uint8_t* data, size_t length, unsigned volume,
                          std::vector<int16_t>& pcm) {
    // Volume 65535 leaves a sample unchanged, and even -32768 * 65535 still fits in an int.
    auto put = [&](int sample) { pcm.push_back(static_cast<int16_t>(sample * static_cast<int>(volume) / 65535)); };
    switch (code) {
    case kALaw:
        for (size_t i = 0; i < length; ++i)
            put(ALawToLinear(data[i]));
        return true;
    case kMuLaw:
    case kMuLawAlt:
        for (size_t i = 0; i < length; ++i)
            put(MuLawToLinear(data[i]));
        return true;
    case kPcm8:
        for (size_t i = 0; i < length; ++i)
            put((int(data[i]) - 128) * 256);
        return true;
    case kPcm16:
        // An odd last byte makes no sample and is left out.
        for (size_t i = 0; i + 1 < length; i += 2) {
            const uint8_t lo = static_cast<uint8_t>(data[i] - 128);
            const uint8_t hi = static_cast<uint8_t>(data[i + 1] - 128);
            put(static_cast<int16_t>(lo | hi << 8));
        }
        return true;
    default:
        return false;
    }
}

} // namespace velmoplay
