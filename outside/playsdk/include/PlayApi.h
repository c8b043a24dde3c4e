// Exports of the play library libVelmoPlay.so.
//
// A port names one decoder: 0 to 79 are decode ports, 99 and 100 the sound ports. Every call with another
// port fails. Results are 1 for success and 0 for failure unless stated. Callbacks run on the library's
// own threads; the library holds no lock of its own while it calls one, so a callback may call back into
// the library, even to stop or close its own port. PlayApi_StopPlay, PlayApi_CloseStream and
// PlayApi_CloseFile called from another thread wait until the port's thread has left a callback it is in:
// the caller must not hold, while making these calls, a lock that its callbacks take.
//
// PlayApi_InputData answers 0 only when the port has no stream open, no data was given, or (in playback
// mode) the buffer has no room for the block, which the sender may offer again later. Bytes that hold no
// usable frame are taken and dropped.
//
// Stream input: the private frame format (a 16-byte key-frame header 00 00 01 FD, an 8-byte header
// 00 00 01 FC before other video frames, an 8-byte header 00 00 01 F0 before G.711 or PCM audio, each
// followed by its frame) or a raw H.264 Annex B byte stream. Headers and frames may be split over any
// number of PlayApi_InputData calls. Video may hold B-frames: pictures come in display order, each with
// its own key flag and time.
//
// Audio frames name their coding in byte 4 of their header: 14 G.711 A-law; 10 or 22 G.711 mu-law; 7 8-bit
// PCM and 12 16-bit little-endian PCM, both as devices send talk audio: 128 added (modulo 256) to every
// byte, which the library takes off again. Sound (PlayApi_PlaySound) goes, with the port's volume, to the
// default audio output (8000 Hz, mono, 16-bit); audio capture reads the default input. Where the machine
// has no such device, or the host runs no Qt application, sound goes to a silent sink and capture
// delivers silence; the log says so once.
#ifndef VELMO_PLAYAPI_H
#define VELMO_PLAYAPI_H

#include <stdint.h>

#if defined(__GNUC__)
#define PLAYAPI_EXPORT __attribute__((visibility("default")))
#else
#define PLAYAPI_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

enum {
    PLAYAPI_DECODE_PORTS = 80,
    PLAYAPI_SOUND_PORT_FIRST = 99,
    PLAYAPI_SOUND_PORT_LAST = 100,
    PLAYAPI_STREAM_LIVE = 0,     // PlayApi_OpenStreamEx mode: show frames as soon as they are decoded
    PLAYAPI_STREAM_PLAYBACK = 1, // paced by the stream's frame rate and the play speed
    PLAYAPI_PICTURE_JPEG = 0,    // PlayApi_CatchPic: 0 JPEG, any other value BMP
    PLAYAPI_BUFFER_SOURCE = 1,   // PlayApi_GetBufferValue / PlayApi_ResetBuffer kinds
    PLAYAPI_BUFFER_DECODED = 3,
    PLAYAPI_QUERY_FRAME_TIME = 1,   // PlayApi_QueryInfo: six int32 year, month, day, hour, minute, second
    PLAYAPI_QUERY_RECORD_ERROR = 2, // PlayApi_QueryInfo: one int32, the errno that ended the recording
    PLAYAPI_PARAM_DISPLAY_MODE = 10,
    PLAYAPI_PARAM_DECODE_KEY = 11,
    PLAYAPI_PARAM_LOG_NAME = 12,     // the stream's name in the library's log lines, a UTF-8 text ended by a zero
    PLAYAPI_LOG_NAME_MAX = 256,      // bytes of that name read at most; it holds until the port closes
    PLAYAPI_DEFAULT_VOLUME = 0x7FFF, // volume of a newly opened port
    PLAYAPI_ERROR_UNDECODABLE = 1    // decode-password callback: video frames in a row could not be decoded
};

// Planar 4:2:0 picture: luma width x height, then the blue- and the red-difference plane of a quarter
// of that each; size = width * height * 3 / 2. The frame is valid only during the call.
typedef void (*PlayDisplayCallback)(int port, const unsigned char* frame, int size, int width, int height,
                                    int frameNumber, int keyFrame, void* user);
// Called once a file is opened and indexed.
typedef void (*PlayFileRefCallback)(int port, void* user);
// Called when file playback has shown the file's last frame.
typedef void (*PlayFileEndCallback)(int port, void* user);
typedef void (*PlayDecodeErrorCallback)(int port, int errorCode, void* user);
// Captured audio: signed little-endian mono PCM (8 or 16 bits) in blocks of the requested length, on a
// thread of the library.
typedef void (*PlayAudioCaptureCallback)(const char* data, int length, void* user);

PLAYAPI_EXPORT int PlayApi_OpenStream(int port, const unsigned char* header, unsigned int headerSize,
                                      unsigned int bufferSize);
PLAYAPI_EXPORT int PlayApi_OpenStreamEx(int port, unsigned int bufferSize, int mode, PlayDisplayCallback display,
                                        int reserved, void* user);
PLAYAPI_EXPORT int PlayApi_CloseStream(int port);
PLAYAPI_EXPORT int PlayApi_OpenFile(int port, const char* path);
PLAYAPI_EXPORT int PlayApi_OpenFileEx(int port, const char* path, PlayFileRefCallback fileRef,
                                      PlayDisplayCallback display, void* user);
PLAYAPI_EXPORT int PlayApi_CloseFile(int port);
PLAYAPI_EXPORT int PlayApi_SetStreamOpenMode(int port, int mode);
PLAYAPI_EXPORT int PlayApi_SetDisplayBuf(int port, int frames);
PLAYAPI_EXPORT int PlayApi_InitDDraw(uint64_t window);
PLAYAPI_EXPORT int PlayApi_SetDisplayCallBack(int port, PlayDisplayCallback display, void* user);
PLAYAPI_EXPORT int PlayApi_SetFileRefCallBack(int port, PlayFileRefCallback fileRef, void* user);
PLAYAPI_EXPORT int PlayApi_StartPlay(int port, uint64_t window);
PLAYAPI_EXPORT int PlayApi_StopPlay(int port);
PLAYAPI_EXPORT int PlayApi_InputData(int port, const unsigned char* data, unsigned int length, int dataType);
PLAYAPI_EXPORT int PlayApi_PlaySound(int port);
PLAYAPI_EXPORT int PlayApi_StopSoundShare(int port);
PLAYAPI_EXPORT int PlayApi_StopSound(void);
PLAYAPI_EXPORT int PlayApi_CatchPic(int port, const char* path, int pictureType);
PLAYAPI_EXPORT int PlayApi_SetColor(int port, int region, int brightness, int contrast, int saturation, int hue);
PLAYAPI_EXPORT int PlayApi_GetColor(int port, int region, int* brightness, int* contrast, int* saturation, int* hue);
PLAYAPI_EXPORT int PlayApi_PlayFast(int port);
PLAYAPI_EXPORT int PlayApi_PlaySlow(int port);
PLAYAPI_EXPORT int PlayApi_PlayPause(int port, int pause);
PLAYAPI_EXPORT int PlayApi_PlayOneByOneForhead(int port);
PLAYAPI_EXPORT int PlayApi_PlayOneByOneBack(int port);
PLAYAPI_EXPORT int PlayApi_RefreshPlay(int port);
PLAYAPI_EXPORT int PlayApi_ResetSourceBuffer(int port);
PLAYAPI_EXPORT int PlayApi_SetPlayPos(int port, float position);
PLAYAPI_EXPORT float PlayApi_GetPlayPos(int port);
// PLAYAPI_BUFFER_SOURCE: the bytes of a stream given and not yet shown (still to be cut into frames,
// waiting, or being decoded and paced): 0 once the last frame given has been shown. PLAYAPI_BUFFER_DECODED:
// the video frames waiting for the decoder. PlayApi_GetSourceBufferRemain is the first.
PLAYAPI_EXPORT int PlayApi_GetBufferValue(int port, int kind);
PLAYAPI_EXPORT int PlayApi_GetSourceBufferRemain(int port);
PLAYAPI_EXPORT int PlayApi_ResetBuffer(int port, int kind);
PLAYAPI_EXPORT int PlayApi_QueryInfo(int port, int kind, char* buffer, int size, int* length);
// Records the stream as it arrives (from its first key frame on, whatever the record mode) into a new
// file. A write the file does not take ends the recording and keeps what was written; the port then
// tells its errno through PlayApi_QueryInfo (PLAYAPI_QUERY_RECORD_ERROR) until the next start (0 while
// the recording runs). A start that fails to create the file tells its errno the same way.
PLAYAPI_EXPORT int PlayApi_StartDataRecord(int port, const char* path, int recordMode);
PLAYAPI_EXPORT int PlayApi_StopDataRecord(int port);
PLAYAPI_EXPORT int PlayApi_SetVolume(int port, unsigned short volume);
PLAYAPI_EXPORT unsigned short PlayApi_GetVolume(int port);
PLAYAPI_EXPORT int PlayApi_SetParam(int port, int id, const void* block);
PLAYAPI_EXPORT int PlayApi_SetFileEndCallBack(int port, PlayFileEndCallback callback, void* user);
PLAYAPI_EXPORT int PlayApi_SetNeedDecodePasswordCallbackFun(int port, PlayDecodeErrorCallback callback, void* user);
PLAYAPI_EXPORT int PlayApi_OpenAudioRecord(PlayAudioCaptureCallback callback, int bitsPerSample, int sampleRate,
                                           int blockLength, int reserved, void* user);
PLAYAPI_EXPORT int PlayApi_CloseAudioRecord(void);

#ifdef __cplusplus
}
#endif

#endif
