#pragma once

// Small container streams for the tests of the parser and of its users.

#include "ContainerWriter.h"

#include <cstdint>
#include <vector>

namespace streamreader::test {

// The fields of a frame dated 2013-05-07 08:09:10 at 1280 x 720, 25 frames a second.
ContainerHeader Video(bool key);
// 16-bit samples at 8000 a second of G.711 A-law (code 14).
ContainerHeader Audio();
// A payload of length bytes counting up from first.
std::vector<uint8_t> Payload(size_t length, uint8_t first);
// Appends a frame of that header with Payload(length, first).
void Add(std::vector<uint8_t>& out, const ContainerHeader& header, size_t length, uint8_t first);

// Two key frames (100 and 60 bytes) and an audio frame (40 bytes).
std::vector<uint8_t> TwoKeysAndAudio();

} // namespace streamreader::test
