#pragma once

// The SDK's calendar records hold the computer's local date and time; the interface carries seconds
// since 1970 UTC. These convert between the two.

#include "Corvane.h"

void SplitTime(int32_t time, CorvaneTime* out);
void SplitTimeWithDay(int32_t time, CorvaneTimeWithDay* out);
int32_t JoinTime(const CorvaneTime& in);
int32_t JoinTimeWithDay(const CorvaneTimeWithDay& in);
