#pragma once

#include <cstdint>

// G.711 encoders for talk audio: each signed 16-bit little-endian sample becomes one code, looked up
// by the sample's magnitude in a table built once; the sign is applied by masking (a negative
// sample's code is its magnitude's code with the top bit cleared). -32768 takes the code of the
// largest magnitude.
//
// samples holds byteLength / 2 samples (a trailing odd byte is ignored); out receives one code per
// sample and *outLength their count. The result is always 1.
int EncodeALaw(const char* samples, char* out, int byteLength, int* outLength);
int EncodeMuLaw(const char* samples, char* out, int byteLength, int* outLength);
