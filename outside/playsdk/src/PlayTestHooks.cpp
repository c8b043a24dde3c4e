/*
 * Hands the given tap and its user pointer to the sinks' process-wide tap.
 */
#include "PlayTestHooks.h"

#include "SoundSink.h"

void VelmoPlay_SetSoundTap(VelmoPlaySoundTap tap, void* user) {
    velmoplay::SoundSink::SetTap(tap, user);
}
