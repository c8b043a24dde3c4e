#pragma once

// Picture size from an H.264 sequence parameter set. buffer holds an Annex B start code and the
// SPS NAL unit; the first 00 00 01 whose NAL unit type is 7 and that parses gives the result.
// Returns 1 with width and height in pixels, or -1 (no buffer or output, no SPS, or one that
// cannot be followed within the buffer).
int ParseSpsSize(const unsigned char* buffer, int length, int* width, int* height);
