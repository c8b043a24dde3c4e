/*
 * Looks a PTZ command up in a fixed table for its SDK code, then puts the parameter's values into
 * the argument order that the code's group takes. The group is chosen by ranges of the SDK code,
 * not by the command, so a code changed in the table can also change how its arguments are
 * arranged.
 */
#include "PtzCodeMap.h"

namespace {

struct PtzCodeEntry {
    int command;
    int sdkCode;
};

constexpr PtzCodeEntry kPtzCodes[] = {
    {PtzTiltUp, 0},       {PtzTiltDown, 1},      {PtzPanLeft, 2},         {PtzPanRight, 3},
    {PtzZoomIn, 9},       {PtzZoomOut, 8},       {PtzFocusNear, 11},      {PtzFocusFar, 10},
    {PtzIrisOpen, 12},    {PtzIrisClose, 13},    {PtzGotoPreset, 19},     {PtzSetPreset, 17},
    {PtzClearPreset, 18}, {PtzRunCruise, 28},    {PtzUpLeft, 4},          {PtzUpRight, 6},
    {PtzDownLeft, 5},     {PtzDownRight, 7},     {PtzAddCruisePoint, 26}, {PtzDeleteCruisePoint, 27},
    {PtzClearCruise, 30}, {PtzAutoPanStart, 20}, {PtzAutoPanStop, 21},    {PtzFunction42, 22},
    {PtzFunction43, 23},  {PtzFunction44, 24},   {PtzFunction45, 25},
};

constexpr int kSdkRunCruise = 28;
constexpr int kSdkStopCruise = 29;

} // namespace

bool MapPtzCommand(int command, const PtzControlParam& param, PtzSdkCall* out) {
    int code = -1;
    for (const PtzCodeEntry& entry : kPtzCodes) {
        if (entry.command == command) {
            code = entry.sdkCode;
            break;
        }
    }
    if (code < 0)
        return false;

    // Codes outside the groups below keep this order: value1 first, then value0.
    PtzSdkCall call{code, param.value1, param.value0, param.value2, param.stop};
    // A value1 of 8 gives 8 / 2 + 1 = 5; the added 1 keeps the speed from becoming 0.
    if (code <= 3) { // straight moves: speed scaled to the SDK's range
        call.a = param.value1 / 2 + 1;
        call.b = param.value0;
    } else if (code <= 7) { // diagonals
        call.a = call.b = param.value1 / 2 + 1;
    } else if (code == 26 || code == 27 || code == 30 || code == kSdkRunCruise) {
        // Stopping a cruise has its own code, so 28 with stop set goes out as 29.
        if (code == kSdkRunCruise && param.stop)
            call.code = kSdkStopCruise;
        call.a = param.value0;
        call.b = param.value1;
    }
    *out = call;
    return true;
}
