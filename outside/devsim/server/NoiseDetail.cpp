#include "NoiseDetail.h"

#include <algorithm>

namespace devsim {

namespace {
constexpr int kBlock = 16;
// Luma noise of +-kAmplitude: at the encoder's quantiser a noisy 704x576 picture carries about
// 11 Mbit/s, so camera bitrates need a part of the blocks only.
constexpr int kAmplitude = 16;
// Blocks the starting point moves a frame (prime to most block counts, so the noise wanders).
constexpr int kStep = 37;
} // namespace

NoiseDetail::NoiseDetail(const TestPicture& picture) {
    const int top = (picture.bandHeight() + kBlock - 1) / kBlock * kBlock;
    for (int y = top; y + kBlock <= picture.height(); y += kBlock)
        for (int x = 0; x + kBlock <= picture.width(); x += kBlock)
            m_blocks.push_back(y * picture.stride(0) + x);
    // A fixed shuffle: the same picture every run.
    for (size_t i = m_blocks.size(); i > 1; --i)
        std::swap(m_blocks[i - 1], m_blocks[next() % i]);
}

uint32_t NoiseDetail::next() {
    m_state ^= m_state << 13;
    m_state ^= m_state >> 17;
    m_state ^= m_state << 5;
    return m_state;
}

void NoiseDetail::draw(TestPicture& picture, int blocks, int64_t n) {
    const int total = blockCount();
    if (total == 0)
        return;
    blocks = std::clamp(blocks, 0, total);
    const int stride = picture.stride(0);
    uint8_t* luma = picture.plane(0);
    const int start = static_cast<int>((n * kStep) % total);
    for (int i = 0; i < blocks; ++i) {
        uint8_t* block = luma + m_blocks[static_cast<size_t>((start + i) % total)];
        for (int y = 0; y < kBlock; ++y) {
            uint8_t* row = block + y * stride;
            for (int x = 0; x < kBlock; x += 4) {
                const uint32_t r = next();
                for (int k = 0; k < 4; ++k) {
                    const int noise = static_cast<int>((r >> (8 * k)) & 0xff) % (2 * kAmplitude + 1) - kAmplitude;
                    row[x + k] = static_cast<uint8_t>(std::clamp(row[x + k] + noise, 16, 235));
                }
            }
        }
    }
}

} // namespace devsim
