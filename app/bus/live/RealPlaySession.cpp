/*
 * Carries a channel's live stream from opening to closing and feeds its blocks to a decoder port.
 * An open goes through PrepareOpen, StreamStart::Run and FinishOpen, with CancelOpen in place of
 * the last when the outcome is not taken. The adapter holds a cookie instead of the session's
 * address: StreamDataCallback looks it up in a shared map and passes the block to OnStreamData,
 * which gives it to the decode channel. The pane, picture, sound and recording operations find
 * that same channel through m_port. A cookie is unregistered before its port is given up, so late
 * blocks miss a session being torn down.
 */
#include "RealPlaySession.h"

#include "CDecodeChannel.h"
#include "DataCenter.h"
#include "DecodeChannelManager.h"
#include "DeviceRef.h"
#include "NetSdkInterface.h"
#include "SafePathComponent.h"
#include "SdkRegistry.h"
#include "StoragePathLimit.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <shared_mutex>

namespace {

constexpr int kNoPortOrDecoder = -10009;
constexpr int kRefusedWithoutError = -1;

// The sessions with a running stream by the cookie their adapter hands back. A block for a cookie that
// is gone (the session closed or destroyed) is dropped; closing waits for blocks being handed over.
std::shared_mutex g_streamLock;
std::map<uintptr_t, RealPlaySession*> g_streams;
uintptr_t g_nextCookie = 0;

// Cookies count up from 1, so 0 can stand for no stream, and a late block carrying an old cookie
// does not reach a newer session.
uintptr_t RegisterStream(RealPlaySession* session) {
    std::unique_lock<std::shared_mutex> lock(g_streamLock);
    const uintptr_t cookie = ++g_nextCookie;
    g_streams[cookie] = session;
    return cookie;
}

// The exclusive lock is granted only when every StreamDataCallback holding the shared lock has
// returned, so afterwards no block is inside the session. Calling this from within that callback
// would wait for itself. A cookie that is not in the map is ignored.
void UnregisterStream(uintptr_t cookie) {
    std::unique_lock<std::shared_mutex> lock(g_streamLock);
    g_streams.erase(cookie);
}

} // namespace

RealPlaySession::RealPlaySession(int deviceId, int channel, DecodeChannelManager* manager, SdkRegistry* registry)
    : m_deviceId(deviceId), m_channel(channel), m_manager(manager ? manager : DecodeChannelManager::GetInstance()),
      m_registry(registry ? registry : SdkRegistry::GetInstance()) {}

RealPlaySession::~RealPlaySession() {
    // CloseVideo resets the session and leaves nothing for the steps after it. CancelOpen covers a
    // session destroyed between PrepareOpen and FinishOpen, which holds a port and a cookie but no
    // stream handle yet.
    if (m_stream != 0)
        CloseVideo(nullptr, 0);
    CancelOpen();
    if (m_cookie != 0)
        UnregisterStream(m_cookie);
}

void RealPlaySession::SetClock(std::function<int64_t()> clock) {
    m_clock = std::move(clock);
}

int64_t RealPlaySession::Now() const {
    return m_clock ? m_clock() : QDateTime::currentSecsSinceEpoch();
}

void RealPlaySession::SetSteadyClock(std::function<int64_t()> clock) {
    m_steadyClock = std::move(clock);
}

int64_t RealPlaySession::SteadyNow() const {
    if (m_steadyClock)
        return m_steadyClock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

uint64_t RealPlaySession::Pictures() const {
    const CDecodeChannel* channel = Decoder();
    if (!channel || !channel->CountsPictures())
        return DataBlocks();
    // The decoder's count runs on from whatever it was at the open: with 500 then and 530 now,
    // this stream has shown 30.
    return channel->Pictures() - m_picturesBefore;
}

CDecodeChannel* RealPlaySession::Decoder() const {
    return m_port < 0 ? nullptr : m_manager->GetChannel(m_port);
}

NetSdkInterface* RealPlaySession::Adapter() const {
    return m_registry->GetNetSdk(m_fac);
}

int RealPlaySession::OpenVideo(void* widget, uint64_t nativeHandle) {
    StreamStart start;
    const int prepared = PrepareOpen(widget, nativeHandle, &start);
    if (prepared != 0)
        return prepared;
    int error = 0;
    const int stream = start.Run(&error);
    return FinishOpen(stream, error);
}

// SetStreamType must come before this call, because the type is copied into start here and Reset
// puts it back to 0 after a close or a failed open. m_port is set early since Decoder() finds the
// channel through it, yet the port is marked taken only once the decoder plays, so a failure
// before that has no port state to undo.
int RealPlaySession::PrepareOpen(void* widget, uint64_t nativeHandle, StreamStart* start) {
    int port = -1;
    if (m_manager->FindFreePort(&port) != 0)
        return kNoPortOrDecoder;
    m_port = port;
    DEVICE_INFO* device = DataCenter::GetInstance()->GetDevice(m_deviceId);
    if (!device) {
        m_port = -1;
        return kNoPortOrDecoder;
    }
    m_fac = device->LoginMaker(); // the adapter the login handle belongs to
    m_loginHandle = device->LoginHandle;
    // Built while the device record is still held, and kept as a QByteArray because SetParam needs
    // its bytes after the record has been released.
    const QByteArray logName = QStringLiteral("%1 channel %2").arg(DeviceLogName(*device)).arg(m_channel + 1).toUtf8();
    DataCenter::ReleaseDevice(device);

    NetSdkInterface* adapter = Adapter();
    CDecodeChannel* channel = Decoder();
    if (!adapter || !channel) {
        Reset();
        return kNoPortOrDecoder;
    }
    m_delay.Reset(); // no frame of this session's stream is fed before it starts below
    m_picturesTold = 0;
    m_picturesBefore = channel->Pictures();
    channel->AddWindow(widget, nativeHandle);
    if (!channel->OpenStreamEx(0, m_fac, 1)) {
        // Nothing stays bound to a port that is not taken.
        channel->RemoveWindow(widget, 0);
        Reset();
        return kNoPortOrDecoder;
    }
    // The play library's lines about this stream (its decoder's complaints) name the camera.
    channel->SetParam(0, PLAYAPI_PARAM_LOG_NAME, logName.constData());
    if (!channel->StartPlay(nativeHandle)) {
        channel->CloseStream(0);
        channel->RemoveAllWindows();
        Reset();
        return kNoPortOrDecoder;
    }
    // The port is taken now: another open while the device answers this one finds another.
    m_manager->SetPortState(m_port, 0);
    m_manager->SetPortOwner(m_port, m_deviceId, m_channel);
    // Registered only once the decoder plays and the delay watch is reset, so a block that arrives
    // before FinishOpen has stored the handle already finds a session ready for it.
    m_cookie = RegisterStream(this);
    m_opening = true;
    start->adapter = adapter;
    start->login = m_loginHandle;
    start->channel = m_channel;
    start->streamType = m_streamType;
    start->cookie = m_cookie;
    return 0;
}

int RealPlaySession::StreamStart::Run(int* error) const {
    *error = 0;
    // The cookie travels as a plain number in the pointer argument and must not be dereferenced.
    // The call uses only this struct's copies, so it can go on while the session is cancelled or
    // destroyed.
    return adapter->Korv_StartRealPlay(login, channel, streamType, 0, &RealPlaySession::StreamDataCallback,
                                       reinterpret_cast<void*>(cookie), error);
}

void RealPlaySession::StreamStart::Stop(int stream) const {
    if (stream != 0)
        adapter->Korv_StopRealPlay(stream, login, channel);
}

// A nonzero handle means success whatever error holds. On 0 the way for blocks is cut first, then
// the decoder is closed and the port freed. Reset comes last because Decoder() and SetPortState
// still need m_port.
int RealPlaySession::FinishOpen(int stream, int error) {
    m_opening = false;
    if (stream != 0) {
        m_stream = stream;
        m_openedMs = SteadyNow();
        return 0;
    }
    UnregisterStream(m_cookie);
    m_cookie = 0;
    if (CDecodeChannel* channel = Decoder()) {
        channel->CloseStream(0);
        channel->StopPlay(0, 0);
    }
    m_manager->SetPortState(m_port, 1);
    Reset();
    // A refusal that leaves no error value must not read as success.
    return error != 0 ? error : kRefusedWithoutError;
}

// Does nothing unless PrepareOpen succeeded and FinishOpen has not run. Should the start still
// yield a handle afterwards, this session does not know it, and whoever ran the start has to end
// that stream through StreamStart::Stop.
void RealPlaySession::CancelOpen() {
    if (!m_opening)
        return;
    m_opening = false;
    UnregisterStream(m_cookie); // a block the device sends meanwhile finds no session
    m_cookie = 0;
    if (CDecodeChannel* channel = Decoder()) {
        channel->StopPlay(0, 0);
        channel->CloseStream(0);
        channel->RemoveAllWindows();
    }
    m_manager->SetPortState(m_port, 1);
    Reset();
}

void RealPlaySession::StopStream(CDecodeChannel* channel) {
    if (m_cookie != 0) {
        UnregisterStream(m_cookie);
        m_cookie = 0;
    }
    NetSdkInterface* adapter = Adapter();
    if (!adapter)
        return;
    // The device call gets its own copies of the adapter, login and handle, because the runner may
    // make it after Reset has cleared the session's fields or after the session is gone.
    StreamStart start;
    start.adapter = adapter;
    start.login = m_loginHandle;
    start.channel = m_channel;
    start.streamType = m_streamType;
    const int stream = m_stream;
    if (stream != 0)
        RunDeviceCall(m_fac, QStringLiteral("live stop of channel %1").arg(m_channel + 1),
                      [start, stream] { start.Stop(stream); });
    if (channel) {
        channel->StopPlay(0, 0);
        channel->CloseStream(0);
    }
}

void RealPlaySession::RunDeviceCall(int fac, const QString& what, std::function<void()> call) {
    if (m_deviceCalls)
        m_deviceCalls(fac, what, std::move(call));
    else
        call();
}

int RealPlaySession::CloseVideo(void* widget, uint64_t /*nativeHandle*/) {
    CDecodeChannel* channel = Decoder();
    if (widget) {
        if (!channel)
            return 0;
        // The stream outlives single panes: with three bound, closing one returns 2 and leaves it
        // running, while closing the last goes on to the stop, the freed port and the reset.
        const int left = channel->RemoveWindow(widget, 0);
        if (left > 0)
            return left;
        StopStream(channel);
    } else {
        const bool loaded = Adapter() != nullptr;
        StopStream(channel);
        if (loaded && channel)
            channel->RemoveAllWindows();
    }
    if (m_port >= 0)
        m_manager->SetPortState(m_port, 1);
    Reset();
    return 0;
}

// Forgets the stream without stopping it or freeing its port, so callers do both first; m_port is
// -1 from here on. The path, times and mode of the last recording stay readable after a close.
void RealPlaySession::Reset() {
    if (m_cookie != 0) {
        UnregisterStream(m_cookie);
        m_cookie = 0;
    }
    m_stream = 0;
    m_streamType = 0;
    m_recording = 0;
    m_port = -1;
    m_fac = 0;
    m_loginHandle = 0;
}

void RealPlaySession::AddWindow(void* widget, uint64_t nativeHandle) {
    if (CDecodeChannel* channel = Decoder())
        channel->AddWindow(widget, nativeHandle);
}

// The number of panes left is not looked at, so unlike CloseVideo a swap that unbinds the last
// pane leaves the stream running.
void RealPlaySession::SwapWindow(void* oldWidget, void* newWidget) {
    CDecodeChannel* channel = Decoder();
    if (!channel)
        return;
    if (oldWidget)
        channel->RemoveWindow(oldWidget, 0);
    if (newWidget)
        channel->AddWindow(newWidget, 0);
}

bool RealPlaySession::HasWindow(void* widget) {
    CDecodeChannel* channel = Decoder();
    return channel && channel->HasWindow(widget);
}

int RealPlaySession::WindowCount() {
    CDecodeChannel* channel = Decoder();
    return channel ? channel->WindowCount() : 0;
}

bool RealPlaySession::SetColor(int brightness, int contrast, int saturation, int hue) {
    CDecodeChannel* channel = Decoder();
    return channel && channel->IsOpen() && channel->SetColor(0, brightness, contrast, saturation, hue);
}

bool RealPlaySession::GetColor(int* brightness, int* contrast, int* saturation, int* hue) {
    CDecodeChannel* channel = Decoder();
    return channel && channel->IsOpen() && channel->GetColor(0, brightness, contrast, saturation, hue);
}

bool RealPlaySession::Capture(const QString& path, int pictureType) {
    CDecodeChannel* channel = Decoder();
    return channel && channel->CatchPic(0, path.toUtf8().constData(), pictureType);
}

bool RealPlaySession::OpenSound(int flag) {
    CDecodeChannel* channel = Decoder();
    if (!channel || !channel->PlaySound(0))
        return false;
    // Only flag 0 on a stream of maker 0 also asks the adapter for audio, and then that answer
    // becomes the result; otherwise the decoder's sound alone decides.
    if (flag == 0 && m_fac == 0)
        return EnableAudio(true);
    return true;
}

bool RealPlaySession::CloseSound() {
    return m_fac == 0 && EnableAudio(false);
}

bool RealPlaySession::EnableAudio(bool on) {
    NetSdkInterface* adapter = m_registry->GetNetSdk(0);
    if (!adapter)
        return false;
    // Copied so that a call made later by the runner still names this stream after m_stream has
    // been cleared.
    const int stream = m_stream;
    if (!m_deviceCalls)
        return adapter->KORV_AudioEnableSend(stream, on);
    m_deviceCalls(0, QStringLiteral("audio switch of channel %1").arg(m_channel + 1),
                  [adapter, stream, on] { adapter->KORV_AudioEnableSend(stream, on); });
    return true;
}

// The channel counts from 0 in the code and from 1 in the name: maker 3 and channel 0 give "03_"
// in front and "_1_" before the stamp. The stamp is in local time.
QString RealPlaySession::RecordFileName(int fac, const QString& deviceName, int channel, int64_t seconds, int mode) {
    const QDateTime t = QDateTime::fromSecsSinceEpoch(seconds);
    const QDate d = t.date();
    const QTime h = t.time();
    const QString stamp =
        QString::asprintf("%04d%02d%02d_%02d%02d%02d", d.year(), d.month(), d.day(), h.hour(), h.minute(), h.second());
    Q_UNUSED(mode)
    return QString::asprintf("%02d_", fac) + SafePathComponent(deviceName) + QLatin1Char('_') +
           QString::number(channel + 1) + QLatin1Char('_') + stamp + QStringLiteral(".h264");
}

// The mode is remembered before anything can fail, so a later call with -1 repeats it even if this
// one recorded nothing. The clock is read once for both the file name and m_recordStart, which
// keeps the two in agreement.
bool RealPlaySession::StartRecord(int mode) {
    if (mode == -1)
        mode = m_recordMode;
    m_recordMode = mode;
    CDecodeChannel* channel = Decoder();
    if (!channel)
        return false;
    StorageSettings storage;
    DataCenter::GetInstance()->GetStorageSettings(&storage);
    m_recordFolder = storage.HandleRecordPath;
    QDir().mkpath(m_recordFolder);
    QString deviceName;
    if (DEVICE_INFO* device = DataCenter::GetInstance()->GetDevice(m_deviceId)) {
        deviceName = QString::fromUtf8(device->DevName);
        DataCenter::ReleaseDevice(device);
    }
    const int64_t now = Now();
    const QString path = m_recordFolder + QLatin1Char('/') + RecordFileName(m_fac, deviceName, m_channel, now, mode);
    m_startFailure = 0;
    if (!StoragePathLimit::PathFits(path)) {
        m_startFailure = ENAMETOOLONG;
        return false;
    }
    if (!channel->StartDataRecord(0, path.toUtf8().constData(), mode)) {
        m_startFailure = channel->RecordError();
        // A decoder that fails without an errno is told as EIO, since 0 in m_startFailure stands
        // for no failure.
        if (m_startFailure == 0)
            m_startFailure = EIO;
        return false;
    }
    m_recording = 1;
    m_recordPath = path;
    m_recordStart = int32_t(now);
    return true;
}

// Gives 0 unless StartRecord has set m_recording; the errno of a refused start is kept in
// m_startFailure instead.
int RealPlaySession::RecordFailure() {
    CDecodeChannel* channel = Decoder();
    return m_recording && channel ? channel->RecordError() : 0;
}

bool RealPlaySession::StopRecord() {
    m_recording = 0;
    m_recordStop = int32_t(Now());
    CDecodeChannel* channel = Decoder();
    return channel && channel->StopDataRecord(0);
}

void RealPlaySession::DrawRect(void* widget, QPoint first, QPoint second) {
    CDecodeChannel* channel = Decoder();
    if (channel && channel->IsOpen())
        channel->DrawRect(widget, first, second);
}

void RealPlaySession::SetZoomRegion(void* widget, QPoint first, QPoint second, uint8_t enable) {
    CDecodeChannel* channel = Decoder();
    if (channel && channel->IsOpen())
        channel->SetZoomRegion(widget, first, second, enable);
}

bool RealPlaySession::SetVolume(int level) {
    CDecodeChannel* channel = Decoder();
    // Spreads the levels over the 16-bit range: 5 gives 32765 and 10 gives 65530. The level must
    // stay within 0 to 10, since 11 would make 72083, which an unsigned short cannot hold.
    return channel && channel->SetVolume(0, static_cast<unsigned short>(level * 6553));
}

bool RealPlaySession::GetVolume(int* level) {
    CDecodeChannel* channel = Decoder();
    if (!channel)
        return false;
    // Turns the 16-bit value back into a level. For 32765, set by level 5, the division cuts 4.99
    // down to 4 and the added 1 makes 5 again; a full 65535 divides to exactly 10 and is left as
    // it is.
    int value = channel->GetVolume(0) * 10 / 65535;
    if (value <= 9)
        value += 1;
    *level = value;
    return true;
}

int RealPlaySession::DecodeDisplayMode(int displayMode) {
    switch (displayMode) {
    case 2:
        return 1;
    case 3:
        return 2;
    default:
        return 0;
    }
}

bool RealPlaySession::SetDecodeParam(int displayMode, const char* password, void* widget, uint64_t nativeHandle) {
    CDecodeChannel* channel = Decoder();
    if (!channel)
        return false;
    const int32_t mode[2] = {DecodeDisplayMode(displayMode), 0};
    // A widget with handle 0 is unbound and one with a handle is bound to it; a null widget leaves
    // the panes as they are.
    if (widget && nativeHandle == 0)
        channel->RemoveWindow(widget, 0);
    else if (widget)
        channel->AddWindow(widget, nativeHandle);
    channel->SetParam(0, 10, mode);
    char key[1032] = {};
    // All 256 bytes are read however short the text is, so the caller's buffer must be that large.
    // They go behind the first 8 bytes, and 8 + 256 stays well within the 1032.
    if (password)
        std::memcpy(key + 8, password, 256);
    channel->SetParam(0, 11, key);
    return true;
}

// The shared lock lets several streams deliver side by side and is held until OnStreamData
// returns. Nothing called from there may close or destroy a session, because that takes the same
// lock exclusively.
void RealPlaySession::StreamDataCallback(int stream, int dataType, const uint8_t* data, int length, void* user) {
    std::shared_lock<std::shared_mutex> lock(g_streamLock);
    const auto it = g_streams.find(reinterpret_cast<uintptr_t>(user));
    if (it != g_streams.end())
        it->second->OnStreamData(stream, dataType, data, length);
}

void RealPlaySession::OnStreamData(int /*stream*/, int dataType, const uint8_t* data, int length) {
    // Relaxed order is enough: the count is read by itself, and no other data is published through
    // it.
    m_dataBlocks.fetch_add(1, std::memory_order_relaxed);
    const bool behind = m_delay.OnFrame(data, length, SteadyNow());
    CDecodeChannel* channel = m_manager->GetChannel(m_port);
    if (!channel)
        return;
    // A key frame of a stream that fell behind: what still waits before it goes, so that the pane shows
    // the newest picture rather than falling further behind.
    if (behind && channel->GetSourceBufferRemain(0) > 0)
        channel->ResetSourceBuffer(0);
    channel->InputData(0, data, length, dataType);
}
