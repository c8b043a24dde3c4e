/*
 * Checks the translation of the adapter's PTZ commands into the SDK's code and arguments, one
 * table row per command form, and that a command with no counterpart is refused without touching
 * the output.
 */
#include "PtzCodeMap.h"

#include <gtest/gtest.h>

namespace {
PtzControlParam Param(int v0, int v1, int v2 = 0, uint8_t stop = 0) {
    PtzControlParam p{};
    p.value0 = v0;
    p.value1 = v1;
    p.value2 = v2;
    p.stop = stop;
    return p;
}
} // namespace

// The pan, tilt and diagonal rows fit value1 / 2 + 1 as speed: 9 and 8 give 5, 6 gives 4, 1 gives
// 1. Zoom, focus and iris pass value1 unchanged. For a cruise the stop flag also selects another
// code, 29 instead of 28.
TEST(PtzCodeMap, CommandsAndArguments) {
    struct Case {
        int command;
        PtzControlParam param;
        PtzSdkCall expected;
    } cases[] = {
        {PtzTiltUp, Param(9, 9), {0, 5, 9, 0, 0}},
        {PtzTiltUp, Param(1, 1, 0, 1), {0, 1, 1, 0, 1}},
        {PtzPanRight, Param(4, 8), {3, 5, 4, 0, 0}},
        {PtzZoomIn, Param(3, 7), {9, 7, 3, 0, 0}},
        {PtzFocusFar, Param(3, 7), {10, 7, 3, 0, 0}},
        {PtzIrisClose, Param(2, 2, 0, 1), {13, 2, 2, 0, 1}},
        {PtzUpRight, Param(1, 6), {6, 4, 4, 0, 0}},
        {PtzDownLeft, Param(1, 6), {5, 4, 4, 0, 0}},
        {PtzGotoPreset, Param(0, 12), {19, 12, 0, 0, 0}},
        {PtzSetPreset, Param(0, 3), {17, 3, 0, 0, 0}},
        {PtzClearPreset, Param(0, 3), {18, 3, 0, 0, 0}},
        {PtzRunCruise, Param(2, 0), {28, 2, 0, 0, 0}},
        {PtzRunCruise, Param(2, 0, 0, 1), {29, 2, 0, 0, 1}},
        {PtzAddCruisePoint, Param(1, 4, 10), {26, 1, 4, 10, 0}},
        {PtzDeleteCruisePoint, Param(1, 4), {27, 1, 4, 0, 0}},
        {PtzClearCruise, Param(1, 0), {30, 1, 0, 0, 0}},
        {PtzAutoPanStart, Param(5, 6), {20, 6, 5, 0, 0}},
        {PtzFunction45, Param(5, 0), {25, 0, 5, 0, 0}},
    };
    for (const Case& c : cases) {
        // The starting values match no expected row, so a field the mapping forgets to write shows
        // up.
        PtzSdkCall call{-1, -1, -1, -1, 9};
        ASSERT_TRUE(MapPtzCommand(c.command, c.param, &call)) << c.command;
        EXPECT_EQ(call.code, c.expected.code) << c.command;
        EXPECT_EQ(call.a, c.expected.a) << c.command;
        EXPECT_EQ(call.b, c.expected.b) << c.command;
        EXPECT_EQ(call.c, c.expected.c) << c.command;
        EXPECT_EQ(call.stop, c.expected.stop) << c.command;
    }
}

TEST(PtzCodeMap, UnsupportedCommandsAreRefused) {
    for (int command : {int(PtzReadPresets), 15, 31, int(PtzReadTours), int(PtzTrackRecordStart), int(PtzTrackStop),
                        int(PtzAuxOn), 100, -1}) {
        // The code of -7 must survive, since a refused command leaves the caller's struct alone.
        PtzSdkCall call{-7, 0, 0, 0, 0};
        EXPECT_FALSE(MapPtzCommand(command, Param(1, 1), &call)) << command;
        EXPECT_EQ(call.code, -7);
    }
}
