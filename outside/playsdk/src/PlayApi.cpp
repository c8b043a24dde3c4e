// The exported functions: each finds its port and hands the call on.
#include "PlayApi.h"

#include "PortTable.h"

#include <cstring>

using velmoplay::ColorAdjust;
using velmoplay::FrameTime;
using velmoplay::PlayPort;
using velmoplay::PortTable;

namespace {

// Runs op on the port, or answers failure for a number that names no port.
template <typename Op> int OnPort(int port, Op op) {
    PlayPort* p = PortTable::Instance().Find(port);
    return p && op(*p) ? 1 : 0;
}

// The block of the decode-key parameter: two int32, then the key.
constexpr size_t kDecodeKeyOffset = 8;
constexpr size_t kDecodeKeyLength = 256;

} // namespace

extern "C" {

int PlayApi_OpenStream(int port, const unsigned char*, unsigned int, unsigned int bufferSize) {
    return OnPort(port, [&](PlayPort& p) { return p.OpenStream(bufferSize, PLAYAPI_STREAM_LIVE, nullptr, nullptr); });
}

int PlayApi_OpenStreamEx(int port, unsigned int bufferSize, int mode, PlayDisplayCallback display, int, void* user) {
    return OnPort(port, [&](PlayPort& p) { return p.OpenStream(bufferSize, mode, display, user); });
}

int PlayApi_CloseStream(int port) {
    return OnPort(port, [](PlayPort& p) { return p.CloseStream(); });
}

int PlayApi_OpenFile(int port, const char* path) {
    return OnPort(port, [&](PlayPort& p) { return path && p.OpenFile(path, nullptr, nullptr, nullptr); });
}

int PlayApi_OpenFileEx(int port, const char* path, PlayFileRefCallback fileRef, PlayDisplayCallback display,
                       void* user) {
    return OnPort(port, [&](PlayPort& p) { return path && p.OpenFile(path, fileRef, display, user); });
}

int PlayApi_CloseFile(int port) {
    return OnPort(port, [](PlayPort& p) { return p.CloseFile(); });
}

int PlayApi_SetStreamOpenMode(int port, int mode) {
    return OnPort(port, [&](PlayPort& p) { return p.SetStreamOpenMode(mode); });
}

int PlayApi_SetDisplayBuf(int port, int frames) {
    return OnPort(port, [&](PlayPort& p) { return p.SetDisplayBuf(frames); });
}

// Pictures go to the display callback; the library draws into no window of its own.
int PlayApi_InitDDraw(uint64_t) {
    return 1;
}

int PlayApi_SetDisplayCallBack(int port, PlayDisplayCallback display, void* user) {
    return OnPort(port, [&](PlayPort& p) { return p.SetDisplayCallback(display, user); });
}

int PlayApi_SetFileRefCallBack(int port, PlayFileRefCallback fileRef, void* user) {
    return OnPort(port, [&](PlayPort& p) { return p.SetFileRefCallback(fileRef, user); });
}

int PlayApi_StartPlay(int port, uint64_t) {
    return OnPort(port, [](PlayPort& p) { return p.StartPlay(); });
}

int PlayApi_StopPlay(int port) {
    return OnPort(port, [](PlayPort& p) { return p.StopPlay(); });
}

int PlayApi_InputData(int port, const unsigned char* data, unsigned int length, int) {
    return OnPort(port, [&](PlayPort& p) { return p.InputData(data, length); });
}

int PlayApi_PlaySound(int port) {
    return OnPort(port, [](PlayPort& p) { return p.PlaySound(); });
}

int PlayApi_StopSoundShare(int port) {
    return OnPort(port, [](PlayPort& p) { return p.StopSound(); });
}

int PlayApi_StopSound(void) {
    PortTable::Instance().StopAllSound();
    return 1;
}

int PlayApi_CatchPic(int port, const char* path, int pictureType) {
    return OnPort(port, [&](PlayPort& p) { return path && p.CatchPicture(path, pictureType); });
}

int PlayApi_SetColor(int port, int, int brightness, int contrast, int saturation, int hue) {
    ColorAdjust color;
    color.brightness = brightness;
    color.contrast = contrast;
    color.saturation = saturation;
    color.hue = hue;
    return OnPort(port, [&](PlayPort& p) { return p.SetColor(color); });
}

int PlayApi_GetColor(int port, int, int* brightness, int* contrast, int* saturation, int* hue) {
    if (!brightness || !contrast || !saturation || !hue)
        return 0;
    ColorAdjust color;
    if (!OnPort(port, [&](PlayPort& p) { return p.GetColor(color); }))
        return 0;
    *brightness = color.brightness;
    *contrast = color.contrast;
    *saturation = color.saturation;
    *hue = color.hue;
    return 1;
}

int PlayApi_PlayFast(int port) {
    return OnPort(port, [](PlayPort& p) { return p.PlayFast(); });
}

int PlayApi_PlaySlow(int port) {
    return OnPort(port, [](PlayPort& p) { return p.PlaySlow(); });
}

int PlayApi_PlayPause(int port, int pause) {
    return OnPort(port, [&](PlayPort& p) { return p.PlayPause(pause != 0); });
}

int PlayApi_PlayOneByOneForhead(int port) {
    return OnPort(port, [](PlayPort& p) { return p.StepForward(); });
}

int PlayApi_PlayOneByOneBack(int port) {
    return OnPort(port, [](PlayPort& p) { return p.StepBack(); });
}

int PlayApi_RefreshPlay(int port) {
    return OnPort(port, [](PlayPort& p) { return p.Refresh(); });
}

int PlayApi_ResetSourceBuffer(int port) {
    return OnPort(port, [](PlayPort& p) { return p.ResetSourceBuffer(); });
}

int PlayApi_SetPlayPos(int port, float position) {
    return OnPort(port, [&](PlayPort& p) { return p.SetPlayPos(position); });
}

float PlayApi_GetPlayPos(int port) {
    PlayPort* p = PortTable::Instance().Find(port);
    return p ? p->GetPlayPos() : 0.0f;
}

int PlayApi_GetBufferValue(int port, int kind) {
    PlayPort* p = PortTable::Instance().Find(port);
    return p ? p->GetBufferValue(kind) : 0;
}

int PlayApi_GetSourceBufferRemain(int port) {
    PlayPort* p = PortTable::Instance().Find(port);
    return p ? p->GetSourceBufferRemain() : 0;
}

int PlayApi_ResetBuffer(int port, int kind) {
    return OnPort(port, [&](PlayPort& p) { return p.ResetBuffer(kind); });
}

int PlayApi_QueryInfo(int port, int kind, char* buffer, int size, int* length) {
    constexpr int kTimeBlock = 6 * int(sizeof(int32_t));
    if (kind == PLAYAPI_QUERY_RECORD_ERROR && buffer && size >= int(sizeof(int32_t))) {
        int32_t error = 0;
        if (!OnPort(port, [&](PlayPort& p) { return p.RecordError(&error); }))
            return 0;
        std::memcpy(buffer, &error, sizeof error);
        if (length)
            *length = int(sizeof error);
        return 1;
    }
    if (kind != PLAYAPI_QUERY_FRAME_TIME || !buffer || size < kTimeBlock)
        return 0;
    FrameTime time;
    if (!OnPort(port, [&](PlayPort& p) { return p.QueryFrameTime(time); }))
        return 0;
    const int32_t fields[6] = {time.year, time.month, time.day, time.hour, time.minute, time.second};
    std::memcpy(buffer, fields, sizeof(fields));
    if (length)
        *length = kTimeBlock;
    return 1;
}

int PlayApi_StartDataRecord(int port, const char* path, int) {
    return OnPort(port, [&](PlayPort& p) { return path && p.StartDataRecord(path); });
}

int PlayApi_StopDataRecord(int port) {
    return OnPort(port, [](PlayPort& p) { return p.StopDataRecord(); });
}

int PlayApi_SetVolume(int port, unsigned short volume) {
    return OnPort(port, [&](PlayPort& p) { return p.SetVolume(volume); });
}

unsigned short PlayApi_GetVolume(int port) {
    PlayPort* p = PortTable::Instance().Find(port);
    return p ? p->GetVolume() : 0;
}

int PlayApi_SetParam(int port, int id, const void* block) {
    if (!block)
        return 0;
    if (id == PLAYAPI_PARAM_DISPLAY_MODE) {
        int32_t mode = 0;
        std::memcpy(&mode, block, sizeof(mode));
        return OnPort(port, [&](PlayPort& p) { return p.SetDisplayMode(mode); });
    }
    if (id == PLAYAPI_PARAM_DECODE_KEY) {
        const char* key = static_cast<const char*>(block) + kDecodeKeyOffset;
        return OnPort(port, [&](PlayPort& p) { return p.SetDecodeKey(key, kDecodeKeyLength); });
    }
    if (id == PLAYAPI_PARAM_LOG_NAME) {
        const char* name = static_cast<const char*>(block);
        return OnPort(port, [&](PlayPort& p) { return p.SetLogName(name, PLAYAPI_LOG_NAME_MAX); });
    }
    return 0;
}

int PlayApi_SetFileEndCallBack(int port, PlayFileEndCallback callback, void* user) {
    return OnPort(port, [&](PlayPort& p) { return p.SetFileEndCallback(callback, user); });
}

int PlayApi_SetNeedDecodePasswordCallbackFun(int port, PlayDecodeErrorCallback callback, void* user) {
    return OnPort(port, [&](PlayPort& p) { return p.SetDecodeErrorCallback(callback, user); });
}

int PlayApi_OpenAudioRecord(PlayAudioCaptureCallback callback, int bitsPerSample, int sampleRate, int blockLength, int,
                            void* user) {
    return PortTable::Instance().Capture().Open(callback, bitsPerSample, sampleRate, blockLength, user) ? 1 : 0;
}

int PlayApi_CloseAudioRecord(void) {
    return PortTable::Instance().Capture().Close() ? 1 : 0;
}

} // extern "C"
