#pragma once
// Clock, waits and random numbers of the peer-to-peer client.
#include <cstdint>

// Seconds and microseconds since 1970 from the system time.
void P2pTime_Now(int64_t* seconds, int64_t* microseconds);
int64_t P2pTime_NowMicros();
int64_t P2pTime_NowSeconds();
// Waits microseconds / 1000 milliseconds.
void P2pTime_PreciseWait(int64_t microseconds);
// Microseconds since the stored time; 0 when none is stored or the clock went back.
int64_t P2pTime_Elapsed(int64_t seconds, int64_t microseconds);
// lo + floor(rand() * (hi - lo) / 32768), the arguments taken in either order.
int P2pTime_RandomInRange(int lo, int hi);
void P2pTime_Seed();
