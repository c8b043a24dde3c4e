#include "DetailControl.h"

#include <algorithm>
#include <cmath>

namespace devsim {

namespace {
// Fewer noisy blocks than this say too little about what one costs.
constexpr int kMinBlocksToLearn = 8;
// How quickly the estimates follow new frames.
constexpr double kLearnRate = 0.2;
// The share of the running surplus or shortfall made up within the next second.
constexpr double kCatchUp = 0.3;
} // namespace

DetailControl::DetailControl(int kbitPerSecond, int fps, int maxBlocks)
    : m_bytesPerSecond(kbitPerSecond * 1000.0 / 8.0), m_fps(std::max(1, fps)), m_maxBlocks(std::max(0, maxBlocks)),
      m_blocks(std::min(m_maxBlocks, std::max(kMinBlocksToLearn, m_maxBlocks / 10))) {}

void DetailControl::frameEncoded(size_t bytes, bool key, int64_t periods) {
    const double size = static_cast<double>(bytes);
    const int used = m_blocks;
    ++m_frames;
    m_sent += size;
    if (key) {
        if (m_blockCost >= 0) {
            const double extra = std::max(0.0, size - used * m_blockCost);
            m_keyExtra = m_keyKnown ? m_keyExtra + kLearnRate * (extra - m_keyExtra) : extra;
            m_keyKnown = true;
        }
    } else if (used >= kMinBlocksToLearn) {
        const double cost = size / used;
        m_blockCost = m_blockCost < 0 ? cost : m_blockCost + kLearnRate * (cost - m_blockCost);
    }
    if (m_blockCost <= 0)
        return; // keep the first guess until a predicted frame has shown what a block costs
    periods = std::max(periods, m_frames);
    const double budget = static_cast<double>(periods) * m_bytesPerSecond / m_fps;
    const double want =
        std::clamp(m_bytesPerSecond + (budget - m_sent) * kCatchUp, m_bytesPerSecond * 0.5, m_bytesPerSecond * 1.5);
    // The frames a second actually made (fewer than fps on a machine too busy for all of them).
    const double framesPerSecond = m_fps * std::max(0.25, static_cast<double>(m_frames) / periods);
    const double blocks = (want - m_keyExtra) / (framesPerSecond * m_blockCost);
    m_blocks = static_cast<int>(std::lround(std::clamp(blocks, 0.0, static_cast<double>(m_maxBlocks))));
}

} // namespace devsim
