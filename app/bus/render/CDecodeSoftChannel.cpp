/*
 * Runs one decoder port through the play library that matches the channel's play type, and passes
 * its decoded pictures to the bound windows. Opening a stream or file picks the play type; the
 * later calls find the library by it through Sdk(). Pictures come back on the library's thread
 * through DisplayCallback to OnFrame, which feeds every binding under m_lock. For that reason the
 * library is called without the lock, above all when stopping. Most other operations only forward
 * to the library and return a fallback when there is none.
 */
#include "CDecodeSoftChannel.h"

#include "NewPlayer.h"
#include "PlaySdkInterface.h"
#include "SdkRegistry.h"
#include "WindowBinding.h"

#include <QDebug>
#include <QString>

#include <cstring>

CDecodeSoftChannel::CDecodeSoftChannel(int port, SdkRegistry* registry) : CDecodeChannel(port, registry) {}

// Makes no library call. The library was given this object as the callback's user pointer, so the
// port has to be stopped and closed before the channel is destroyed.
CDecodeSoftChannel::~CDecodeSoftChannel() = default;

// Looks the library up anew on each call, so a change of m_playType redirects all operations at
// once. Callers must handle null.
PlaySdkInterface* CDecodeSoftChannel::Sdk() const {
    return m_registry->GetPlaySdk(m_playType.load());
}

// A registry answer of -1 means no separate decode type: fac 5 then stays play type 5, while an
// answer of 4 would make it 4.
int CDecodeSoftChannel::PlayTypeOf(int fac) const {
    const int decode = m_registry->GetDecodeType(fac);
    return decode == -1 ? fac : decode;
}

// Reads the decimal number before the first underscore of the bare file name: "/rec/12_a.dav"
// gives 12. A prefix that is not a number gives 0, as "ch01_0001.dav" does with "ch01". Without an
// underscore the whole name has to be a number.
int CDecodeSoftChannel::MakerOfFileName(const char* path) {
    const char* name = std::strrchr(path, '/');
    name = name ? name + 1 : path;
    const char* cut = std::strchr(name, '_');
    const QString prefix = QString::fromUtf8(name, cut ? int(cut - name) : int(std::strlen(name)));
    bool ok = false;
    const int fac = prefix.toInt(&ok, 10);
    return ok ? fac : 0;
}

// On an open channel this succeeds without a look at fac or live, so changing either needs a
// CloseStream first.
bool CDecodeSoftChannel::OpenStreamEx(int, int fac, uint8_t live) {
    const int playType = PlayTypeOf(fac);
    // An open stream keeps the library that holds it.
    if (m_open)
        return true;
    // Uses the local play type instead of Sdk(), because m_playType is changed only once the
    // library has opened the stream. A failed open leaves the channel's state as it was.
    PlaySdkInterface* sdk = m_registry->GetPlaySdk(playType);
    if (!sdk)
        return false;
    const int mode = live ? PLAYAPI_STREAM_LIVE : PLAYAPI_STREAM_PLAYBACK;
    if (!sdk->PlayApi_OpenStreamEx(m_port, kStreamBufferSize, mode, &DisplayCallback, 1, this))
        return false;
    m_playType = playType;
    m_liveStream = live != 0;
    m_open = true;
    return true;
}

// Closing a closed stream succeeds. If the library refuses, m_open stays set, so a further call
// reaches the library again.
bool CDecodeSoftChannel::CloseStream(int) {
    if (!m_open)
        return true;
    PlaySdkInterface* sdk = Sdk();
    if (!sdk || !sdk->PlayApi_CloseStream(m_port))
        return false;
    m_open = false;
    return true;
}

// Does nothing; it is there only to be passed to PlayApi_OpenFileEx.
void CDecodeSoftChannel::FileRefCallback(int, void*) {}

bool CDecodeSoftChannel::OpenFileEx(int, int, const char* path) {
    // The null test must come before strlen. A path of exactly kMaxPathLength bytes is still
    // accepted.
    if (!path || std::strlen(path) > size_t(kMaxPathLength))
        return false;
    // Has to be set before Sdk(), which chooses the library by it. The maker comes from the file
    // name alone, so a renamed file can end up with another library.
    m_playType = PlayTypeOf(MakerOfFileName(path));
    PlaySdkInterface* sdk = Sdk();
    if (!sdk)
        return false;
    // Play types 3 and 11 draw their files themselves.
    const int playType = m_playType;
    // With a null callback the open registers nothing that leads to OnFrame, so such a file adds
    // nothing to m_pictures and feeds no bound window.
    PlayDisplayCallback display = (playType == 3 || playType == 11) ? nullptr : &DisplayCallback;
    m_liveStream = false;
    const bool opened = sdk->PlayApi_OpenFileEx(m_port, path, &FileRefCallback, display, this) != 0;
    m_open = opened;
    return opened;
}

// Calls the library whether or not a file is open, and clears m_open even if the library reports
// failure. CloseStream differs in both points.
bool CDecodeSoftChannel::CloseFile(int) {
    PlaySdkInterface* sdk = Sdk();
    if (!sdk)
        return false;
    const bool closed = sdk->PlayApi_CloseFile(m_port) != 0;
    m_open = false;
    return closed;
}

bool CDecodeSoftChannel::StartPlay(uint64_t nativeHandle) {
    PlaySdkInterface* sdk = Sdk();
    if (!sdk)
        return false;
    // Only the libraries of play types 4 and 9 draw into the window; X11 window ids fit 32 bits.
    const uint64_t window = DrawsIntoWindow(m_playType) ? uint64_t(uint32_t(nativeHandle)) : 0;
    if (!sdk->PlayApi_StartPlay(m_port, window))
        return false;
    // Taken only after the library call has returned, because the callback may already be waiting
    // for this lock on the library's thread. Windows bound before the start are then played again.
    std::lock_guard<std::mutex> lock(m_lock);
    for (const auto& entry : m_windows)
        NewPlayer::GetInstance()->PlayWnd(entry.second);
    return true;
}

// The order matters: the library stops first, and only then are the windows unbound. Holding
// m_lock around the library call would deadlock with a callback that waits for it.
bool CDecodeSoftChannel::StopPlay(int, int) {
    PlaySdkInterface* sdk = Sdk();
    if (!sdk)
        return false;
    // Waits for the library's thread to leave the display callback, which takes m_lock.
    const bool stopped = sdk->PlayApi_StopPlay(m_port) != 0;
    // Happens even when the library reports failure, so windows have to be added again before the
    // next pictures can show.
    RemoveAllWindows();
    m_pauseState = 0;
    return stopped;
}

// The user pointer is the channel passed when the stream or file was opened; this static function
// only leads back to that object.
void CDecodeSoftChannel::DisplayCallback(int, const unsigned char* frame, int size, int width, int height, int, int,
                                         void* user) {
    static_cast<CDecodeSoftChannel*>(user)->OnFrame(frame, size, width, height);
}

// Checks one decoded picture and hands it to each bound window. A picture that fails a check is
// dropped without being counted.
void CDecodeSoftChannel::OnFrame(const unsigned char* frame, int size, int width, int height) {
    if (!frame || width < 1 || height < 1)
        return;
    // One and a half bytes per pixel: 1920 by 1080 needs 3110400 bytes. The 64-bit product keeps
    // large sizes from overflowing; 40000 by 40000 gives 2400000000, which is over INT32_MAX and
    // is refused below.
    const int64_t length = int64_t(width) * height * 3 / 2;
    // A library that reports fewer bytes than the picture needs would have them read past its end.
    if (length > INT32_MAX || size < length)
        return;
    // Counted before the windows are walked, so the number also grows while no window is bound.
    m_pictures.fetch_add(1, std::memory_order_relaxed);
    const bool live = m_liveStream.load();
    // Held for the whole walk, so no window can be unbound in the middle of a picture. AddWindow
    // and RemoveWindow wait until it ends.
    std::lock_guard<std::mutex> lock(m_lock);
    NewPlayer* player = NewPlayer::GetInstance();
    for (const auto& entry : m_windows) {
        WindowBinding* binding = entry.second;
        // Holds a reference of its own during the player calls; the Release at the end of the loop
        // body gives it back.
        binding->AddRef();
        binding->SetLive(live);
        player->SetFrameSize(binding, width, height);
        // Passes the computed length, not the reported size, so extra bytes after the picture are
        // left out. The cast fits because of the INT32_MAX check above.
        player->InputFrame(binding, frame, int(length));
        binding->Release();
    }
}

bool CDecodeSoftChannel::InputData(int, const uint8_t* data, int length, int dataType) {
    PlaySdkInterface* sdk = Sdk();
    // A negative length must be refused before the cast, which would turn -1 into 4294967295.
    return sdk && length >= 0 && sdk->PlayApi_InputData(m_port, data, unsigned(length), dataType);
}

// The pause state and the windows change only after the library has accepted the call, so a
// refusal leaves them as they were.
bool CDecodeSoftChannel::PlayPause(int, uint8_t pause) {
    PlaySdkInterface* sdk = Sdk();
    if (!sdk || !sdk->PlayApi_PlayPause(m_port, pause))
        return false;
    m_pauseState = pause;
    // A library that draws into the window itself needs no more than the call above. For the
    // others NewPlayer shows the pictures, so each bound window has to be paused or resumed too.
    if (!DrawsIntoWindow(m_playType)) {
        std::lock_guard<std::mutex> lock(m_lock);
        for (const Bindings* bindings : {&m_windows, &m_windows2})
            for (const auto& entry : *bindings)
                NewPlayer::GetInstance()->PauseWnd(entry.second, pause != 0);
    }
    return true;
}

bool CDecodeSoftChannel::ResetBuffer(int) {
    PlaySdkInterface* sdk = Sdk();
    // The decoded buffer goes first; if its reset fails, the source buffer is not touched and the
    // result is false.
    return sdk && sdk->PlayApi_ResetBuffer(m_port, PLAYAPI_BUFFER_DECODED) &&
           sdk->PlayApi_ResetBuffer(m_port, PLAYAPI_BUFFER_SOURCE);
}

// Sets all four values to 0 first, so they are defined even without a library. None of the
// pointers may be null.
bool CDecodeSoftChannel::GetColor(int, int* brightness, int* contrast, int* saturation, int* hue) {
    *brightness = *contrast = *saturation = *hue = 0;
    PlaySdkInterface* sdk = Sdk();
    return sdk && sdk->PlayApi_GetColor(m_port, 0, brightness, contrast, saturation, hue);
}

// The operations that pass straight through to the library of the channel's play type.
#define PASS_THROUGH(result, fallback, call)                                                                           \
    {                                                                                                                  \
        PlaySdkInterface* sdk = Sdk();                                                                                 \
        return sdk ? static_cast<result>(sdk->call) : fallback;                                                        \
    }

// Each macro use is the whole body of the method named before it. The library call is evaluated
// only if Sdk() finds a library; otherwise the method returns its fallback: false, 0 or 0.0f. The
// unnamed first argument is dropped in favour of m_port. None of these methods takes m_lock or
// checks m_open, so a call on a closed port goes to the library as well, and its answer is
// returned after a cast.
bool CDecodeSoftChannel::PlaySound(int) PASS_THROUGH(
    bool, false, PlayApi_PlaySound(m_port)) bool CDecodeSoftChannel::StopSoundShare(int)
    PASS_THROUGH(bool, false, PlayApi_StopSoundShare(m_port)) bool CDecodeSoftChannel::CatchPic(
        int, const char* path,
        int pictureType) PASS_THROUGH(bool, false,
                                      PlayApi_CatchPic(m_port, path,
                                                       pictureType)) bool CDecodeSoftChannel::SetColor(int,
                                                                                                       int brightness,
                                                                                                       int contrast,
                                                                                                       int saturation,
                                                                                                       int hue)
        PASS_THROUGH(
            bool, false,
            PlayApi_SetColor(
                m_port, 0, brightness, contrast, saturation,
                hue)) bool CDecodeSoftChannel::PlayFast(int) PASS_THROUGH(bool, false,
                                                                          PlayApi_PlayFast(
                                                                              m_port)) bool CDecodeSoftChannel::
            PlaySlow(int) PASS_THROUGH(bool, false, PlayApi_PlaySlow(m_port)) bool CDecodeSoftChannel::SetPlayPos(
                int,
                float position) PASS_THROUGH(bool, false,
                                             PlayApi_SetPlayPos(m_port,
                                                                position)) float CDecodeSoftChannel::GetPlayPos(int)
                PASS_THROUGH(float, 0.0f, PlayApi_GetPlayPos(m_port)) bool CDecodeSoftChannel::PlayOneByOneForhead(
                    int) PASS_THROUGH(bool, false,
                                      PlayApi_PlayOneByOneForhead(
                                          m_port)) bool CDecodeSoftChannel::PlayOneByOneBack(int)
                    PASS_THROUGH(bool, false, PlayApi_PlayOneByOneBack(m_port)) int CDecodeSoftChannel::GetBufferValue(
                        int,
                        int kind) PASS_THROUGH(int,
                                               0, PlayApi_GetBufferValue(m_port, kind)) int CDecodeSoftChannel::
                        GetSourceBufferRemain(int) PASS_THROUGH(
                            int, 0,
                            PlayApi_GetSourceBufferRemain(m_port)) bool CDecodeSoftChannel::ResetSourceBuffer(int)
                            PASS_THROUGH(bool, false,
                                         PlayApi_ResetSourceBuffer(m_port)) bool CDecodeSoftChannel::RefreshPlay(int)
                                PASS_THROUGH(bool, false,
                                             PlayApi_RefreshPlay(
                                                 m_port)) bool CDecodeSoftChannel::QueryInfo(int, int kind,
                                                                                             char* buffer, int size,
                                                                                             int* length)
                                    PASS_THROUGH(bool, false,
                                                 PlayApi_QueryInfo(
                                                     m_port,
                                                     kind, buffer,
                                                     size,
                                                     length)) bool CDecodeSoftChannel::StartDataRecord(int,
                                                                                                       const char* path,
                                                                                                       int recordMode)
                                        PASS_THROUGH(bool, false,
                                                     PlayApi_StartDataRecord(
                                                         m_port,
                                                         path, recordMode)) bool CDecodeSoftChannel::StopDataRecord(int)
                                            PASS_THROUGH(
                                                bool, false,
                                                PlayApi_StopDataRecord(
                                                    m_port)) bool CDecodeSoftChannel::SetVolume(int,
                                                                                                unsigned short volume)
                                                PASS_THROUGH(
                                                    bool, false,
                                                    PlayApi_SetVolume(
                                                        m_port,
                                                        volume)) unsigned short CDecodeSoftChannel::GetVolume(int)
                                                    PASS_THROUGH(unsigned short, 0,
                                                                 PlayApi_GetVolume(m_port)) bool CDecodeSoftChannel::
                                                        SetParam(int, int id, const void* block) PASS_THROUGH(
                                                            bool, false,
                                                            PlayApi_SetParam(m_port, id,
                                                                             block)) bool CDecodeSoftChannel::
                                                            SetFileEndCallBack(int, PlayFileEndCallback callback,
                                                                               void* user)
                                                                PASS_THROUGH(bool, false,
                                                                             PlayApi_SetFileEndCallBack(
                                                                                 m_port,
                                                                                 callback,
                                                                                 user)) bool CDecodeSoftChannel::
                                                                    SetNeedDecodePasswordCallbackFun(
                                                                        int, PlayDecodeErrorCallback callback,
                                                                        void* user)
                                                                        PASS_THROUGH(
                                                                            bool, false,
                                                                            PlayApi_SetNeedDecodePasswordCallbackFun(
                                                                                m_port, callback, user))

#undef PASS_THROUGH
