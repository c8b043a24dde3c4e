// Turns the payload of an audio frame into signed 16-bit PCM, by the frame's audio code.
#ifndef VELMO_PLAYSDK_AUDIODECODER_H
#define VELMO_PLAYSDK_AUDIODECODER_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmoplay {

class AudioDecoder {
public:
    enum Code : uint8_t {
        kPcm8 = 7,      // 8-bit samples with 128 added, as devices send talk audio (PlayApi.h)
        kMuLaw = 10,    // G.711 mu-law
        kPcm16 = 12,    // 16-bit little-endian samples with 128 added to each byte, likewise
        kALaw = 14,     // G.711 A-law
        kMuLawAlt = 22, // G.711 mu-law, as some devices mark it
    };

    // Appends the samples to pcm with the volume (0 to 65535) applied; false for an unknown code.
    static bool Decode(uint8_t code, const uint8_t* data, size_t length, unsigned volume, std::vector<int16_t>& pcm);
    static int16_t ALawToLinear(uint8_t code);
    static int16_t MuLawToLinear(uint8_t code);
};

} // namespace velmoplay

#endif
