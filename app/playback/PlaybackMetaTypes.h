#pragma once

// Registers the search result and the file selection under their own names, so that signals may
// carry them; safe to call more than once. The playback page calls it before its first connection.
void RegisterPlaybackMetaTypes();
