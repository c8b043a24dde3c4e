// Moving detail over the test picture: temporal noise in 16x16 blocks below the label band. The
// blocks are taken in a fixed shuffled order from a starting point that moves every frame, so the
// noisy blocks wander over the picture; how many there are is the caller's (DetailControl's) choice.
#pragma once

#include "TestPicture.h"

#include <cstdint>
#include <vector>

namespace devsim {

class NoiseDetail {
public:
    explicit NoiseDetail(const TestPicture& picture);
    int blockCount() const { return static_cast<int>(m_blocks.size()); }
    // Adds noise to `blocks` blocks of frame number n (after TestPicture::drawScene).
    void draw(TestPicture& picture, int blocks, int64_t n);

private:
    uint32_t next();
    std::vector<int> m_blocks; // offsets of each block's top-left luma sample, shuffled
    uint32_t m_state = 0x9e3779b9u;
};

} // namespace devsim
