#pragma once

#include <cstdint>

// Upload of planar 4:2:0 frames (luma, blue-difference, red-difference) into the memory of a locked
// FourCC surface with the given pitch. Each chroma row serves two luma rows.
namespace YuvUpload {

using Function = void (*)(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, uint8_t* surface, int pitch,
                          int width, int height);

// Packed 4:2:2, each pair of luma samples with one sample of each chroma plane: U Y V Y.
void PackUyvy(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, uint8_t* surface, int pitch, int width,
              int height);
// Packed 4:2:2: Y U Y V.
void PackYuy2(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, uint8_t* surface, int pitch, int width,
              int height);
// Planar: the luma rows, then the red-difference rows, then the blue-difference rows, each chroma row
// width/2 bytes at half the pitch.
void CopyYv12(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, uint8_t* surface, int pitch, int width,
              int height);

} // namespace YuvUpload
