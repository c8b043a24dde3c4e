#pragma once

// Direction codes of mouse PTZ, also the cursor kinds of a video area: 0 centre, 1 up, 2 down, 3 left,
// 4 right, 5 left and up, 6 left and down, 7 right and up, 8 right and down.
namespace PtzDirection {

// The direction of a cursor at (dx, dy) from the centre of the surface (y grows downward): 0 inside
// the dead zone of half sizes deadHalfWidth and deadHalfHeight, else one of the eight directions,
// split at the tangents of pi/8 and 3pi/8.
int FromOffset(int dx, int dy, int deadHalfWidth, int deadHalfHeight);

} // namespace PtzDirection
