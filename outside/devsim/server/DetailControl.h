// Steers the amount of moving detail of a stream shape so that its encoded stream keeps to a
// bitrate. The detail is temporal noise in a number of 16x16 blocks; a noisy block costs about the
// same in every frame, so the bytes of a frame grow in step with the number of noisy blocks. From
// the frames encoded so far it learns what a block costs and what a key frame adds, and picks the
// block count that brings the running total back to the budget.
#pragma once

#include <cstddef>
#include <cstdint>

namespace devsim {

class DetailControl {
public:
    // kbitPerSecond: the target (1000 bits a kbit); maxBlocks: the blocks that can carry noise.
    DetailControl(int kbitPerSecond, int fps, int maxBlocks);

    // How many noisy blocks the next frame carries.
    int blocks() const { return m_blocks; }
    // The frame drawn with blocks() noisy blocks was encoded into bytes; key: it was a key frame.
    // periods: frame periods since the stream started, counting those a busy machine made no frame
    // for, so that the bitrate holds over time even when frames are lost.
    void frameEncoded(size_t bytes, bool key, int64_t periods);

private:
    const double m_bytesPerSecond;
    const int m_fps;
    const int m_maxBlocks;
    int m_blocks;
    double m_blockCost = -1; // bytes of one noisy block in a predicted frame (-1: not known yet)
    double m_keyExtra = 0;   // what a key frame costs above a predicted frame with the same blocks
    bool m_keyKnown = false;
    double m_sent = 0;
    int64_t m_frames = 0;
};

} // namespace devsim
