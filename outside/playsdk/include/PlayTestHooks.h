// Test hook of libVelmoPlay.so, beside the PlayApi_ exports: end-to-end tests that load the library by
// name see through it what reached the sound ports.
#ifndef VELMO_PLAYTESTHOOKS_H
#define VELMO_PLAYTESTHOOKS_H

#include "PlayApi.h"

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// Every block of samples a sound port plays (after its volume) goes to tap as well; null removes it.
// The tap runs on the library's threads and must not call into the library.
typedef void (*VelmoPlaySoundTap)(const int16_t* samples, size_t count, void* user);
PLAYAPI_EXPORT void VelmoPlay_SetSoundTap(VelmoPlaySoundTap tap, void* user);

#ifdef __cplusplus
}
#endif

#endif
