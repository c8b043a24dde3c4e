/*
 * Holds the play library's calls as one table of rows that other code expands with a macro of its
 * own. Here the rows become an array of export names and a count checked at build time;
 * PlaySdkInterface expands the same rows into a function pointer type and a forwarding method
 * each. A new row therefore reaches both places at once. The parameter list stands in its own
 * parentheses so that its commas do not split the macro argument, and it is pasted as written
 * behind the pointer type.
 */
#pragma once

// Every export of a play library, in the order of PlayApi.h, as X(name, result, (parameters)).
// The client looks each one up by name at every call.

#include "PlayApi.h"

// clang-format off
#define PLAYAPI_EXPORT_LIST(X) \
    X(PlayApi_OpenStream, int, (int port, const unsigned char* header, unsigned int headerSize, unsigned int bufferSize)) \
    X(PlayApi_OpenStreamEx, int, (int port, unsigned int bufferSize, int mode, PlayDisplayCallback display, int reserved, void* user)) \
    X(PlayApi_CloseStream, int, (int port)) \
    X(PlayApi_OpenFile, int, (int port, const char* path)) \
    X(PlayApi_OpenFileEx, int, (int port, const char* path, PlayFileRefCallback fileRef, PlayDisplayCallback display, void* user)) \
    X(PlayApi_CloseFile, int, (int port)) \
    X(PlayApi_SetStreamOpenMode, int, (int port, int mode)) \
    X(PlayApi_SetDisplayBuf, int, (int port, int frames)) \
    X(PlayApi_InitDDraw, int, (uint64_t window)) \
    X(PlayApi_SetDisplayCallBack, int, (int port, PlayDisplayCallback display, void* user)) \
    X(PlayApi_SetFileRefCallBack, int, (int port, PlayFileRefCallback fileRef, void* user)) \
    X(PlayApi_StartPlay, int, (int port, uint64_t window)) \
    X(PlayApi_StopPlay, int, (int port)) \
    X(PlayApi_InputData, int, (int port, const unsigned char* data, unsigned int length, int dataType)) \
    X(PlayApi_PlaySound, int, (int port)) \
    X(PlayApi_StopSoundShare, int, (int port)) \
    X(PlayApi_StopSound, int, (void)) \
    X(PlayApi_CatchPic, int, (int port, const char* path, int pictureType)) \
    X(PlayApi_SetColor, int, (int port, int region, int brightness, int contrast, int saturation, int hue)) \
    X(PlayApi_GetColor, int, (int port, int region, int* brightness, int* contrast, int* saturation, int* hue)) \
    X(PlayApi_PlayFast, int, (int port)) \
    X(PlayApi_PlaySlow, int, (int port)) \
    X(PlayApi_PlayPause, int, (int port, int pause)) \
    X(PlayApi_PlayOneByOneForhead, int, (int port)) \
    X(PlayApi_PlayOneByOneBack, int, (int port)) \
    X(PlayApi_RefreshPlay, int, (int port)) \
    X(PlayApi_ResetSourceBuffer, int, (int port)) \
    X(PlayApi_SetPlayPos, int, (int port, float position)) \
    X(PlayApi_GetPlayPos, float, (int port)) \
    X(PlayApi_GetBufferValue, int, (int port, int kind)) \
    X(PlayApi_GetSourceBufferRemain, int, (int port)) \
    X(PlayApi_ResetBuffer, int, (int port, int kind)) \
    X(PlayApi_QueryInfo, int, (int port, int kind, char* buffer, int size, int* length)) \
    X(PlayApi_StartDataRecord, int, (int port, const char* path, int recordMode)) \
    X(PlayApi_StopDataRecord, int, (int port)) \
    X(PlayApi_SetVolume, int, (int port, unsigned short volume)) \
    X(PlayApi_GetVolume, unsigned short, (int port)) \
    X(PlayApi_SetParam, int, (int port, int id, const void* block)) \
    X(PlayApi_SetFileEndCallBack, int, (int port, PlayFileEndCallback callback, void* user)) \
    X(PlayApi_SetNeedDecodePasswordCallbackFun, int, (int port, PlayDecodeErrorCallback callback, void* user)) \
    X(PlayApi_OpenAudioRecord, int, (PlayAudioCaptureCallback callback, int bitsPerSample, int sampleRate, int blockLength, int reserved, void* user)) \
    X(PlayApi_CloseAudioRecord, int, (void))
// clang-format on

#define PLAYAPI_EXPORT_NAME(name, result, args) #name,
// The # operator turns the name of each row into the very text used for the lookup, so a row has
// to be spelt exactly as the library exports it. The comma after the last name is allowed in an
// initialiser.
inline constexpr const char* kPlayApiExportNames[] = {PLAYAPI_EXPORT_LIST(PLAYAPI_EXPORT_NAME)};
#undef PLAYAPI_EXPORT_NAME
// The size of the whole array over the size of one pointer: with 8-byte pointers, 336 / 8 = 42.
inline constexpr int kPlayApiExportCount = sizeof(kPlayApiExportNames) / sizeof(kPlayApiExportNames[0]);
// Stops the build when a row is added or removed without changing the number here. Only the count
// is checked: a misspelt name still compiles and shows at run time as an operation that returns
// its failure value.
static_assert(kPlayApiExportCount == 42, "42 PlayApi_ exports");
