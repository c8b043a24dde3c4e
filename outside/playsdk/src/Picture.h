// A decoded picture in the layout the display callback receives: planar 4:2:0, luma width x height, then
// the blue-difference and the red-difference plane of (width / 2) x (height / 2) each. Width and height
// are even.
#ifndef VELMO_PLAYSDK_PICTURE_H
#define VELMO_PLAYSDK_PICTURE_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmoplay {

struct Picture {
    static constexpr size_t kPadding = 64; // bytes reserved beyond the planes

    int width = 0;
    int height = 0;
    std::vector<uint8_t> data;

    bool Empty() const { return width <= 0 || height <= 0; }
    static size_t SizeFor(int width, int height) { return size_t(width) * size_t(height) * 3 / 2; }
    uint8_t* Luma() { return data.data(); }
    uint8_t* Cb() { return data.data() + size_t(width) * size_t(height); }
    uint8_t* Cr() { return Cb() + size_t(width / 2) * size_t(height / 2); }
    const uint8_t* Luma() const { return data.data(); }
    const uint8_t* Cb() const { return data.data() + size_t(width) * size_t(height); }
    const uint8_t* Cr() const { return Cb() + size_t(width / 2) * size_t(height / 2); }
};

} // namespace velmoplay

#endif
