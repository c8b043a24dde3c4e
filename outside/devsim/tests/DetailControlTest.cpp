// The steering of the moving detail against a model encoder whose frame size grows in step with
// the noisy blocks: the running rate meets the target from a cold start, and targets out of reach
// end at the nearest limit.
#include "DetailControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

using namespace devsim;

namespace {

// Frame bytes of the model: base + blocks * perBlock, a key frame adding keyExtra, with +-10%
// deterministic jitter.
struct ModelEncoder {
    double base, perBlock, keyExtra;
    uint32_t state = 12345;
    size_t encode(int blocks, bool key) {
        state = state * 1103515245u + 12345u;
        const double jitter = 0.9 + 0.2 * ((state >> 16) & 0xffff) / 65535.0;
        return static_cast<size_t>((base + blocks * perBlock + (key ? keyExtra : 0)) * jitter);
    }
};

struct Case {
    const char* what;
    int kbit, fps, maxBlocks;
    ModelEncoder model;
    double expectKbit; // what the stream can reach
    bool reachable;    // the target itself (the first frames count against it from a cold start)
};

} // namespace

TEST(DetailControl, MeetsTheTargetAndStopsAtTheLimits) {
    const Case cases[] = {
        // 704x576: about 1400 noise blocks of ~320 bytes, a plain frame ~100 bytes, key frames +3 KB.
        {"main 2 Mbit/s", 2000, 25, 1408, {100, 320, 3400}, 2000, true},
        {"main 4 Mbit/s", 4000, 25, 1408, {100, 320, 3400}, 4000, true},
        {"sub 512 kbit/s", 512, 25, 330, {60, 330, 1500}, 512, true},
        {"12 frames a second", 1000, 12, 1408, {100, 320, 3400}, 1000, true},
        // The plain picture alone carries more than asked: no noise at all.
        {"below the plain picture", 10, 25, 1408, {100, 320, 3400}, (25 * 100 + 3400) * 8 / 1000.0, false},
        // Every block noisy and still short of the target.
        {"beyond full noise", 20000, 25, 200, {100, 320, 3400}, ((100 + 200 * 320) * 25 + 3400) * 8 / 1000.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DetailControl control(c.kbit, c.fps, c.maxBlocks);
        ModelEncoder model = c.model;
        double total = 0, lastSeconds = 0;
        const int seconds = 10;
        for (int n = 0; n < seconds * c.fps; ++n) {
            const int blocks = control.blocks();
            ASSERT_GE(blocks, 0);
            ASSERT_LE(blocks, c.maxBlocks);
            const bool key = n % c.fps == 0;
            const size_t bytes = model.encode(blocks, key);
            control.frameEncoded(bytes, key, n + 1);
            total += bytes;
            if (n >= (seconds - 3) * c.fps)
                lastSeconds += bytes;
        }
        const double kbit = total * 8 / 1000.0 / seconds;
        const double settled = lastSeconds * 8 / 1000.0 / 3;
        // From a cold start over ten seconds, and once settled.
        if (c.reachable) {
            EXPECT_NEAR(kbit, c.expectKbit, c.expectKbit * 0.1);
        }
        EXPECT_NEAR(settled, c.expectKbit, c.expectKbit * 0.08);
    }
}

TEST(DetailControl, ReturnsToTheTargetAfterTheCostChanges) {
    // The picture gets cheaper half way (say, the clock stops changing): the blocks grow.
    DetailControl control(2000, 25, 1408);
    ModelEncoder model{100, 320, 3400};
    int before = 0;
    for (int n = 0; n < 250; ++n) {
        if (n == 125) {
            before = control.blocks();
            model.perBlock = 160;
        }
        control.frameEncoded(model.encode(control.blocks(), n % 25 == 0), n % 25 == 0, n + 1);
    }
    EXPECT_GT(control.blocks(), before * 3 / 2);
    double bytes = 0;
    for (int n = 250; n < 375; ++n) {
        const size_t b = model.encode(control.blocks(), n % 25 == 0);
        control.frameEncoded(b, n % 25 == 0, n + 1);
        bytes += b;
    }
    EXPECT_NEAR(bytes * 8 / 1000.0 / 5, 2000, 200);
}

TEST(DetailControl, HoldsTheBitrateOverTimeWhenFramesAreLost) {
    // A busy machine makes a frame in only four of five frame periods: the frames it does make
    // carry the bitrate of the lost ones.
    DetailControl control(2000, 25, 1408);
    ModelEncoder model{100, 320, 3400};
    double bytes = 0;
    int64_t periods = 0;
    const int seconds = 10;
    for (int n = 0; periods < seconds * 25; ++n) {
        periods += n % 4 == 3 ? 2 : 1;
        const bool key = n % 20 == 0;
        const size_t b = model.encode(control.blocks(), key);
        control.frameEncoded(b, key, periods);
        bytes += b;
    }
    EXPECT_NEAR(bytes * 8 / 1000.0 / seconds, 2000, 200);
}
