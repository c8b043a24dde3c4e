#include "PtzDirection.h"

#include <cmath>
#include <cstdlib>

namespace {

// Computed once when the library is loaded, with pi taken as 3.1415926.
const double kPi = 3.1415926;
const double kTanPi8 = std::tan(kPi / 8);
const double kTan3Pi8 = std::tan(3 * kPi / 8);

enum Slope { Horizontal, Diagonal, Vertical };

// Direction by quadrant (dy > 0 first, then dx > 0) and slope.
const int kDirections[2][2][3] = {
    // dy < 0:       dx < 0: left, left-up, up     dx > 0: right, right-up, up
    {{3, 5, 1}, {4, 7, 1}},
    // dy > 0:       dx < 0: left, left-down, down dx > 0: right, right-down, down
    {{3, 6, 2}, {4, 8, 2}},
};

} // namespace

namespace PtzDirection {

int FromOffset(int dx, int dy, int deadHalfWidth, int deadHalfHeight) {
    if (std::abs(dx) <= deadHalfWidth && std::abs(dy) <= deadHalfHeight)
        return 0;
    if (dx == 0)
        return dy > 0 ? 2 : 1;
    if (dy == 0)
        return dx > 0 ? 4 : 3;
    const double a = std::abs(dx);
    const double b = std::abs(dy);
    const Slope slope = b < a * kTanPi8 ? Horizontal : (b > a * kTan3Pi8 ? Vertical : Diagonal);
    return kDirections[dy > 0][dx > 0][slope];
}

} // namespace PtzDirection
