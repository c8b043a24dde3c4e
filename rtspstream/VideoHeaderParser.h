#pragma once

// Picture size from a coded video header: an H.264 sequence parameter set or an MPEG-4
// Part 2 video object layer.

// Scans buffer for 00 00 01 B0 (MPEG-4) or 00 00 01 with NAL unit type 7 (H.264 SPS) and
// parses the first that succeeds: returns the seq_parameter_set_id for H.264, 0 for
// MPEG-4, -1 when nothing parses. width and height are written only on success.
int ParseVideoHeader(const unsigned char* buffer, int length, int* width, int* height);
// The pic_parameter_set_id of the first 00 00 01 with NAL unit type 8, or -1.
int ParsePpsId(const unsigned char* buffer, int length);
