#include "PlaybackSession.h"

#include "BusCodes.h"
#include "CDecodeChannel.h"
#include "CommonHelpers.h"
#include "DecodeChannelManager.h"
#include "DeviceRef.h"
#include "DiskSpace.h"
#include "DownloadFailure.h"
#include "IPlaybackListener.h"
#include "NetSdkInterface.h"
#include "RecordFailureNotice.h"
#include "SdkRegistry.h"

#include <QDateTime>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kDeviceOnline = 2; // the device status of a logged-in device

// The sessions that adapter callbacks may reach, by the token of their start, and how many callbacks
// are inside each. Unregistering waits until no callback is inside.
struct CallbackGate {
    std::mutex lock;
    std::condition_variable left;
    std::map<intptr_t, PlaybackSession*> live;
    std::map<intptr_t, int> inside;
    intptr_t nextToken = 0;
};

CallbackGate& Gate() {
    static CallbackGate gate;
    return gate;
}

// The session of a token for the length of one callback, or null.
class CallbackScope {
public:
    explicit CallbackScope(void* user) : m_token(reinterpret_cast<intptr_t>(user)) {
        CallbackGate& gate = Gate();
        std::lock_guard<std::mutex> guard(gate.lock);
        auto it = gate.live.find(m_token);
        if (it == gate.live.end())
            return;
        m_session = it->second;
        ++gate.inside[m_token];
    }
    ~CallbackScope() {
        if (!m_session)
            return;
        CallbackGate& gate = Gate();
        std::lock_guard<std::mutex> guard(gate.lock);
        if (--gate.inside[m_token] == 0) {
            gate.inside.erase(m_token);
            gate.left.notify_all();
        }
    }
    CallbackScope(const CallbackScope&) = delete;
    CallbackScope& operator=(const CallbackScope&) = delete;
    PlaybackSession* Session() const { return m_session; }

private:
    intptr_t m_token;
    PlaybackSession* m_session = nullptr;
};

// Whether a file begins as an AVI file does ("RIFF", length, "AVI ").
bool HoldsAvi(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(12);
    return head.size() == 12 && head.startsWith("RIFF") && head.mid(8, 4) == "AVI ";
}

void* UserOf(intptr_t token) {
    return reinterpret_cast<void*>(token);
}

// The reason of a download's failure as the log tells it.
QLatin1String ReasonText(int code) {
    const DownloadFailure::Reason* reason = DownloadFailure::Find(code);
    return QLatin1String(reason ? reason->text : "refused by the device");
}

// True when the disk of the file at path has too little room left for a download's data.
bool LowOnSpace(const QString& path) {
    uint64_t total = 0;
    uint64_t available = 0;
    return platform::FileSystemSpace(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &total,
                                     &available) &&
           available < PlaybackSession::kMinimumFreeBytes;
}

// The reason a file cannot be made, by the error of its open.
int ReasonOfOpenError(int error) {
    if (RecordFailureNotice::IsNoSpace(error))
        return DownloadFailure::kDiskFull;
    return error == ENAMETOOLONG ? DownloadFailure::kPathTooLong : DownloadFailure::kFolderNotWritable;
}

} // namespace

PlaybackSession::PlaybackSession(IPlaybackListener* listener, SdkRegistry* registry, DecodeChannelManager* channels,
                                 Clock clock, UrlOpener opener)
    : m_listener(listener), m_registry(registry ? registry : SdkRegistry::GetInstance()),
      m_channels(channels ? channels : DecodeChannelManager::GetInstance()), m_clock(std::move(clock)),
      m_opener(opener ? std::move(opener) : UrlOpener([](const QUrl& url) { return QDesktopServices::openUrl(url); })) {
    m_monitor.SetThreadFunc(&PlaybackSession::MonitorLoop, this);
}

PlaybackSession::~PlaybackSession() {
    StopMonitor();
    Stop();
}

int64_t PlaybackSession::Now() const {
    return m_clock ? m_clock() : int64_t(std::time(nullptr));
}

int64_t PlaybackSession::SteadyNow() const {
    if (m_steadyClock)
        return m_steadyClock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void PlaybackSession::Reset() {
    m_kind = 0;
    m_sessionId = 0;
    m_handle = 0;
    m_download = false;
    m_deviceId = 0;
    m_channel = 0;
    m_pane = -1;
    m_paused = false;
    m_path.clear();
    m_total = 0;
    m_done = 0;
    m_fac = 2;
    m_byTime = false;
    m_stalled = false;
    m_lastProgress = 0;
    m_lastReportSecond = 0;
    m_rangeStart = 0;
    m_rangeEnd = 0;
    m_lastDataSecond = 0;
    m_endReported = false;
    m_openPicture = false;
    m_finalPath.clear();
    m_partPath.clear();
    m_completed = false;
    m_brokeOff = false;
    m_dataEnded = false;
    m_failed = false;
    m_startSecond = 0;
    m_slowdown = 1;
    m_speedCode = 1;
    m_speedValue = 0;
    m_dataBlocks = 0;
    m_pictures.Retain({});
    m_picturesTold = kLivePicturesInTime;
}

void PlaybackSession::Register() {
    CallbackGate& gate = Gate();
    std::lock_guard<std::mutex> guard(gate.lock);
    m_token = ++gate.nextToken;
    gate.live[m_token] = this;
}

void PlaybackSession::Unregister() {
    if (!m_token)
        return;
    CallbackGate& gate = Gate();
    std::unique_lock<std::mutex> held(gate.lock);
    gate.live.erase(m_token);
    const intptr_t token = m_token;
    gate.left.wait(held, [&gate, token] { return gate.inside.count(token) == 0; });
    m_token = 0;
}

DeviceCallWatch::Mark PlaybackSession::CallMark(const char* what) const {
    return DeviceCallWatch::Mark(m_deviceCalls, m_fac.load(),
                                 QStringLiteral("%1 of channel %2 of %3")
                                     .arg(QLatin1String(what))
                                     .arg(m_channel.load() + 1)
                                     .arg(DeviceLogName(m_deviceId.load())));
}

NetSdkInterface* PlaybackSession::Adapter() const {
    return m_registry->GetNetSdk(m_fac);
}

CDecodeChannel* PlaybackSession::PaneChannel() const {
    const int pane = m_pane;
    return pane < 0 ? nullptr : m_channels->GetChannel(kFirstPlaybackChannel + pane);
}

bool PlaybackSession::OpenPane(int pane, QWidget* window, WId nativeHandle, int fac) {
    m_pane = pane;
    CDecodeChannel* channel = PaneChannel();
    if (!channel)
        return false;
    channel->AddWindow(window, uint64_t(nativeHandle));
    if (channel->OpenStreamEx(0, fac, 0) && channel->StartPlay(uint64_t(nativeHandle)))
        return true;
    ClosePane();
    return false;
}

void PlaybackSession::ClosePane() {
    if (CDecodeChannel* channel = PaneChannel()) {
        channel->StopPlay(0, 0);
        channel->CloseStream(0);
    }
}

int PlaybackSession::Fail(int reason) {
    m_startError = reason;
    if (m_download)
        qDebug().noquote() << "Download failed to start (" + ReasonText(reason) + "):" << LogPath();
    m_handle = 0;
    Unregister();
    SettleFile();
    if (!m_download)
        ClosePane();
    Reset();
    return 0;
}

QString PlaybackSession::FreeDownloadName(const QString& path) {
    const auto taken = [](const QString& name) { return QFileInfo::exists(name) || QFileInfo::exists(PartName(name)); };
    if (!taken(path))
        return path;
    const QFileInfo info(path);
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    const QString stem = info.dir().filePath(info.completeBaseName());
    for (int n = 1;; ++n) {
        const QString name = stem + QLatin1Char('_') + QString::number(n) + suffix;
        if (!taken(name))
            return name;
    }
}

QString PlaybackSession::TemporaryName(const QString& path, int sessionId) {
    const QString part = PartName(path);
    if (part.toUtf8().size() < kPathSize)
        return part;
    const QFileInfo info(path);
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    return info.dir().filePath(QStringLiteral("~%1.part%2").arg(sessionId).arg(suffix));
}

bool PlaybackSession::SettleFile() {
    if (m_partPath.isEmpty())
        return true;
    const QString part = m_partPath;
    m_partPath.clear();
    if (!m_completed) {
        QFile::remove(part);
        return true;
    }
    // A file named .avi is an AVI: an adapter that wrote the raw frames gets the raw extension.
    if (m_finalPath.endsWith(QStringLiteral(".avi"), Qt::CaseInsensitive) && !HoldsAvi(part))
        m_finalPath = FreeDownloadName(m_finalPath.left(m_finalPath.size() - 4) + QStringLiteral(".h264"));
    // A picture fetched for viewing replaces the previous one; a recording never replaces a file.
    if (m_openPicture)
        QFile::remove(m_finalPath);
    else if (QFileInfo::exists(m_finalPath))
        m_finalPath = FreeDownloadName(m_finalPath);
    if (QFile::rename(part, m_finalPath))
        return true;
    qWarning() << "download: the completed file could not be named" << m_finalPath;
    QFile::remove(part);
    return false;
}

bool PlaybackSession::TargetPath(char (&path)[kPathSize]) const {
    const QByteArray utf8 = (m_partPath.isEmpty() ? m_path : m_partPath).toUtf8();
    if (utf8.size() >= kPathSize)
        return false;
    // Converted into a roomier buffer first: a path the local code page makes longer than the field is
    // refused, never cut into another file name.
    char local[kPathSize * 4];
    const size_t length = Utf8ToAnsi(utf8.constData(), local, sizeof local);
    if (length >= size_t(kPathSize))
        return false;
    std::memcpy(path, local, length + 1);
    return true;
}

int PlaybackSession::CheckTarget(const QString& path) {
    if (path.toUtf8().size() >= kPathSize)
        return DownloadFailure::kPathTooLong;
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return ReasonOfOpenError(errno);
    ::close(fd);
    QFile::remove(path);
    // A folder whose disk is full takes a new empty file, but not the data.
    return LowOnSpace(path) ? DownloadFailure::kDiskFull : 0;
}

bool PlaybackSession::DiskTakesData() const {
    return !LowOnSpace(m_partPath);
}

int PlaybackSession::DownloadTarget(int sessionId, char (&path)[kPathSize]) {
    m_finalPath = m_openPicture ? m_path : FreeDownloadName(m_path);
    m_partPath = TemporaryName(m_finalPath, sessionId);
    QFile::remove(m_partPath); // what an interrupted run left
    if (!TargetPath(path))
        return DownloadFailure::kPathTooLong;
    // The folder is tried before the device is asked: a folder that refuses the file fails the
    // download at once and with its reason (the file made here goes again with the failure).
    return CheckTarget(m_partPath);
}

QString PlaybackSession::LogPath() const {
    return m_finalPath.isEmpty() ? m_path : m_finalPath;
}

int PlaybackSession::Started(int handle) {
    if (!handle) // the device refused, or did not answer: only one that is gone may be waited for
        return Fail(DataCenter::GetInstance()->GetDeviceStatus(m_deviceId) == kDeviceOnline
                        ? -1
                        : DownloadFailure::kDeviceOffline);
    qDebug().noquote() << "Download started:" << LogPath();
    return Running(handle);
}

NetSdkInterface* PlaybackSession::Begin(bool download, int kind, int deviceId, int channel, int sessionId, int* login) {
    m_download = download;
    m_kind = kind;
    DeviceRef device(DataCenter::GetInstance()->GetDevice(deviceId));
    if (!device)
        return nullptr;
    m_deviceId = deviceId;
    m_channel = channel;
    m_sessionId = sessionId;
    m_fac = device->LoginMaker(); // the adapter the login handle belongs to
    *login = device->LoginHandle;
    return Adapter();
}

int PlaybackSession::Running(int handle) {
    if (!handle)
        return Fail(-1);
    m_startSecond = Now();
    m_handle = handle;
    StartMonitor();
    return handle;
}

int PlaybackSession::PlayRange(NetSdkInterface* adapter, int login, int from, int to, int64_t rangeStart,
                               int64_t rangeEnd, WId window) {
    // The adapter interface carries the window handle in a 32-bit int; adapters do not read it.
    int handle = 0;
    {
        const DeviceCallWatch::Mark mark = CallMark("playback start");
        handle = adapter->Korv_PlaybackByTime(login, m_channel.load(), from, to, &PlaybackSession::OnSessionPlayPos,
                                              &PlaybackSession::OnSessionPlayData, UserOf(m_token), int(window));
    }
    if (handle) {
        m_rangeStart = rangeStart;
        m_rangeEnd = rangeEnd;
    }
    return Running(handle);
}

int PlaybackSession::StartByFile(bool download, const Series_Play_Info_t& entry, bool byTime, int position) {
    int login = 0;
    NetSdkInterface* adapter = Begin(download, download ? FileDownload : FilePlayback, entry.nDevId, entry.nChannel,
                                     int(entry.nPlayId), &login);
    m_byTime = byTime;
    if (!adapter || entry.nFileIndex < 0 || size_t(entry.nFileIndex) >= entry.vecFiles.size())
        return 0;
    const RecordFileEntry record = entry.vecFiles[size_t(entry.nFileIndex)];
    const double fraction = position / 1000.0;

    if (download) {
        char path[kPathSize] = {};
        if (!byTime) {
            if (const int reason = DownloadTarget(int(entry.nPlayId), path))
                return Fail(reason);
        }
        Register();
        int handle = 0;
        {
            const DeviceCallWatch::Mark mark = CallMark("download start");
            handle = byTime ? adapter->Korv_PlaybackByTime(login, entry.nChannel, record.startTime, record.endTime,
                                                           &PlaybackSession::OnSessionPlayPos,
                                                           &PlaybackSession::OnSessionPlayData, UserOf(m_token), 0)
                            : adapter->Korv_DownLoadByRecordFile(login, entry.nChannel, &record, path,
                                                                 &PlaybackSession::OnSessionPlayPos, UserOf(m_token));
        }
        return Started(handle);
    }

    if (!OpenPane(entry.nWndNo, entry.pPlayWnd, entry.hPlayWnd, m_fac))
        return Fail(-1);
    Register();
    if (byTime) {
        int start = record.startTime;
        if (record.endTime > record.startTime)
            start = int((record.endTime - record.startTime) * fraction + record.startTime);
        return PlayRange(adapter, login, start, record.endTime, record.startTime, record.endTime, entry.hPlayWnd);
    }
    int handle = 0;
    {
        const DeviceCallWatch::Mark mark = CallMark("playback start");
        handle = adapter->Korv_PlaybackByRecordFile(login, entry.nChannel, &record, &PlaybackSession::OnSessionPlayPos,
                                                    &PlaybackSession::OnSessionPlayData, UserOf(m_token));
    }
    if (!handle)
        return Fail(-1);
    m_handle = handle;
    bool sought = false;
    {
        const DeviceCallWatch::Mark mark = CallMark("playback seek");
        sought = adapter->Korv_SeekPlayBack(handle, -1, int(record.fileSize * fraction), 0, 0);
    }
    if (!sought) {
        Stop();
        return 0;
    }
    m_dataEnded = false; // an end the file told before the seek is not the end of what plays now
    StartMonitor();
    return handle;
}

int PlaybackSession::StartByTime(bool download, const TimePlaybackEntry& entry) {
    int login = 0;
    NetSdkInterface* adapter =
        Begin(download, download ? TimeDownload : TimePlayback, entry.nDevId, entry.nChannel, entry.nPlayId, &login);
    if (!adapter)
        return 0;
    if (download) {
        char path[kPathSize] = {};
        if (const int reason = DownloadTarget(entry.nPlayId, path))
            return Fail(reason);
        Register();
        int handle = 0;
        {
            const DeviceCallWatch::Mark mark = CallMark("download start");
            handle = adapter->KORV_DownLoadByTime(login, entry.nChannel, entry.tStart, entry.tEnd, 0, path, uint8_t(0),
                                                  &PlaybackSession::OnSessionPlayPos, UserOf(m_token), 0);
        }
        return Started(handle);
    }
    if (!OpenPane(entry.nWndNo, entry.pPlayWnd, entry.hPlayWnd, m_fac))
        return Fail(-1);
    Register();
    return PlayRange(adapter, login, entry.tPlayFrom, entry.tEnd, entry.tStart, entry.tEnd, entry.hPlayWnd);
}

bool PlaybackSession::SeekFile(int position, const Series_Play_Info_t& entry, int seekFlag) {
    if (!m_handle || !seekFlag)
        return false;
    const bool byTime = m_byTime;
    const int code = m_speedCode, value = m_speedValue;
    Stop();
    if (StartByFile(false, entry, byTime, position) == 0)
        return false;
    RestoreSpeed(code, value);
    return true;
}

bool PlaybackSession::SeekTime(const TimePlaybackEntry& entry, int seekFlag) {
    if (!m_handle || !seekFlag)
        return false;
    const int code = m_speedCode, value = m_speedValue;
    Stop();
    if (StartByTime(false, entry) == 0)
        return false;
    RestoreSpeed(code, value);
    return true;
}

void PlaybackSession::RestoreSpeed(int code, int value) {
    if (value <= 0 || value > 3 || m_download)
        return; // normal speed, which a re-open plays at
    NetSdkInterface* adapter = Adapter();
    if (!adapter)
        return;
    bool restored = false;
    {
        const DeviceCallWatch::Mark mark = CallMark("playback speed after a seek");
        restored = adapter->Korv_PlaybackControl(m_handle.load(), code, value);
    }
    if (!restored)
        return;
    m_speedCode = code;
    m_speedValue = value;
    m_slowdown = code == 0 ? 1 << value : 1;
    // The decoder's pace is stepped from normal once per doubling, as the speed buttons step it.
    if (CDecodeChannel* channel = PaneChannel()) {
        for (int step = 0; step < value; ++step) {
            if (code == 0)
                channel->PlaySlow(0);
            else
                channel->PlayFast(0);
        }
    }
}

bool PlaybackSession::TogglePause() {
    NetSdkInterface* adapter = Adapter();
    if (!m_handle || !adapter)
        return false;
    const bool pause = !m_paused;
    bool paused = false;
    {
        const DeviceCallWatch::Mark mark = CallMark("playback pause");
        paused = adapter->Korv_PausePlayback(m_handle.load(), 0, 0, pause);
    }
    if (!paused)
        return false;
    m_paused = pause;
    if (m_download)
        return true;
    CDecodeChannel* channel = PaneChannel();
    return channel && channel->PlayPause(0, pause ? 1 : 0);
}

bool PlaybackSession::PlaybackControl(int code, int value) {
    NetSdkInterface* adapter = Adapter();
    if (!m_handle || !adapter)
        return false;
    bool stepped = false;
    {
        const DeviceCallWatch::Mark mark = CallMark("playback speed change");
        stepped = adapter->Korv_PlaybackControl(m_handle.load(), code, value);
    }
    if (!stepped)
        return false;
    // Direction 0 slows down by 2^level; anything else plays at normal speed or faster.
    m_slowdown = code == 0 && value > 0 && value <= 3 ? 1 << value : 1;
    m_speedCode = code;
    m_speedValue = value;
    return true;
}

void PlaybackSession::Stop() {
    NetSdkInterface* adapter = Adapter();
    const int handle = m_handle;
    if (handle && adapter) {
        StopMonitor();
        if (m_download) {
            {
                const DeviceCallWatch::Mark mark = CallMark("download stop");
                adapter->Korv_StopDownLoad(handle, 0, 0);
            }
            Unregister();
            const bool completed = m_completed;
            const bool settled = SettleFile();
            if (!settled && m_listener && !m_failed) // told as failed, never left listed as complete
                m_listener->OnPlaybackEvent(7, this, DownloadFailure::kFolderNotWritable);
            if (completed && settled) {
                qDebug().noquote() << "Download complete:" << m_finalPath;
                if (m_listener)
                    m_listener->OnPlaybackEvent(8, this, 0);
            } else if (!completed && !m_failed && !m_stalled) // a failure was logged when it came
                qDebug().noquote() << "Download cancelled:" << LogPath();
            // The downloaded picture itself, once it is there.
            if (m_openPicture && !m_path.isEmpty() && QFileInfo(m_path).isFile())
                m_opener(QUrl::fromLocalFile(QFileInfo(m_path).absoluteFilePath()));
        } else {
            {
                const DeviceCallWatch::Mark mark = CallMark("playback stop");
                adapter->Korv_StopPlayback(handle, 0, 0);
            }
            Unregister();
            ClosePane();
        }
    }
    StopMonitor();
    Unregister();
    // A playback told as bringing no pictures takes the word back: a seek or the next file plays on in
    // the pane, and a pane that stops is cleared anyway.
    if (m_picturesTold != kLivePicturesInTime && m_listener)
        TellPictures(kLivePicturesInTime);
    Reset();
}

void PlaybackSession::OnSessionPlayPos(int, int total, int done, void* user) {
    CallbackScope scope(user);
    if (scope.Session())
        scope.Session()->OnPlayPos(total, done);
}

int PlaybackSession::OnSessionPlayData(int, int dataType, const uint8_t* data, int length, void* user) {
    CallbackScope scope(user);
    return scope.Session() ? scope.Session()->OnPlayData(dataType, data, length) : 0;
}

void PlaybackSession::OnPlayPos(int total, int done) {
    if (!m_listener || m_failed || m_brokeOff)
        return; // nothing reported after a failure counts
    if (done < -1) {
        // -2: the playback or download broke off, or the download's file could not take the data; any
        // other negative report is a failure too. A download ends here: its stop, which the listener
        // asks for, removes the partial file.
        if (!m_download)
            ReportBrokeOff();
        else if (!m_completed)
            Failed(DiskTakesData() ? DownloadFailure::kBrokeOff : DownloadFailure::kWriteFailed);
        return;
    }
    // A device that sends more than it listed is not trusted with the disk, nor is what it sent kept
    // as the recording: past the margin the download ends as failed, and so does one that ended there.
    // (An end's report holds no size: the last report before it counts.)
    const bool end = done == -1;
    if (m_download && (end ? PassedListedSize(m_total, m_done) : PassedListedSize(uint32_t(total), uint32_t(done)))) {
        Failed(DownloadFailure::kMoreThanListed);
        return;
    }
    m_lastDataSecond = Now();
    m_stalled = false;
    if (done == -1 && !m_download) {
        // Everything was sent; the playback ends once the pane has shown it (the monitor sees when).
        m_dataEnded = true;
        return;
    }
    int value = 0;
    if (done == -1) {
        value = 10000;
        done = total;
        m_lastDataSecond = 0;
        m_completed = true;
    } else if (total != 0) {
        // A device may send more than it listed: the whole listed size is the most a report shows,
        // and only the device's end completes a download.
        value = int(std::min(double(uint32_t(done)) / double(uint32_t(total)) * 1000, 1000.0));
    }
    m_total = uint32_t(total);
    m_done = uint32_t(done);
    if (m_download || value == 10000) {
        m_lastProgress = value;
        m_listener->OnPlaybackEvent(3, this, value);
    }
}

int PlaybackSession::OnPlayData(int dataType, const uint8_t* data, int length) {
    m_lastDataSecond = Now();
    m_stalled = false;
    if (m_download)
        return 0;
    m_dataBlocks.fetch_add(1, std::memory_order_relaxed);
    CDecodeChannel* channel = PaneChannel();
    if (!channel || !channel->IsOpen())
        return 0;
    return channel->InputData(0, data, length, dataType) ? 1 : 0;
}

void PlaybackSession::Failed(int reason) {
    if (m_failed.exchange(true))
        return;
    qDebug().noquote() << "Download failed (" + ReasonText(reason) + "):" << LogPath();
    m_listener->OnPlaybackEvent(7, this, reason);
}

void PlaybackSession::StartMonitor() {
    if (m_monitorRunning)
        return;
    m_monitorStop = false;
    m_monitorRunning = true;
    m_monitor.start(QThread::InheritPriority);
}

void PlaybackSession::StopMonitor() {
    if (!m_monitorRunning)
        return;
    m_monitorStop = true;
    m_monitor.wait();
    m_monitorRunning = false;
}

int PlaybackSession::MonitorLoop(void* context) {
    auto* session = static_cast<PlaybackSession*>(context);
    while (!session->m_monitorStop) {
        if (!session->MonitorPass(session->Now()))
            CMyThread::Sleep(5);
    }
    return 0;
}

void PlaybackSession::ReportBrokeOff() {
    if (m_brokeOff.exchange(true))
        return;
    QString device;
    {
        DeviceRef record(DataCenter::GetInstance()->GetDevice(m_deviceId));
        if (record)
            device = DeviceLogName(*record);
    }
    qDebug("the %s of %s channel %d broke off", m_download ? "download" : "playback", qPrintable(device),
           m_channel.load() + 1);
    m_listener->OnPlaybackEvent(7, this, 0);
}

bool PlaybackSession::PassedListedSize(uint32_t listed, uint32_t done) {
    return listed > 0 && uint64_t(done) > uint64_t(listed) + listed / kOverListedShare + kOverListedBytes;
}

bool PlaybackSession::MonitorPass(int64_t now) {
    // A playback that broke off was told as failed: it has no position and no end.
    if (!m_handle || !m_listener || m_brokeOff)
        return false;
    if (!m_download)
        LookAtPictures();
    if (m_dataEnded && !m_download && !m_paused && Drained())
        return ReportEnd();
    if (now == m_lastReportSecond)
        return false;
    // A download that never reported is timed from its start. A stalled download has not completed,
    // however far it came: it is told as failed, once per stall (data that comes back clears the flag).
    int64_t lastData = m_lastDataSecond;
    if (lastData == 0 && m_download && !m_completed)
        lastData = m_startSecond;
    if (lastData != 0 && (m_download || m_total != 0) && uint64_t(now - lastData) >= uint64_t(kStallSeconds)) {
        if (!m_stalled.exchange(true) && m_download && !m_failed) {
            qDebug().noquote() << "Download failed (" + ReasonText(DownloadFailure::kNoData) + "):" << LogPath();
            m_listener->OnPlaybackEvent(7, this, DownloadFailure::kNoData);
        }
    }
    if (m_download || m_paused)
        return false;
    int position = 0;
    if (!GetPosition(now, &position))
        return false;
    m_listener->OnPlaybackEvent(3, this, position);
    m_lastReportSecond = now;
    return true;
}

void PlaybackSession::LookAtPictures() {
    static const QByteArray kStream = QByteArrayLiteral("playback");
    const int64_t now = SteadyNow();
    const uint64_t blocks = m_dataBlocks.load(std::memory_order_relaxed);
    int pictures = kLivePicturesInTime;
    if (m_paused || m_dataEnded) {
        m_pictures.Retain({}); // nothing is waited for; after a pause the wait starts again
    } else {
        m_pictures.Stalled(kStream, blocks, now);
        const int64_t stopMs = StreamStallWatch::kPicturesStopMs * m_slowdown.load();
        if (m_pictures.PicturesStopped(kStream, blocks, now, stopMs) && Drained())
            pictures = kLivePicturesStopped;
    }
    if (pictures != m_picturesTold)
        TellPictures(pictures);
}

void PlaybackSession::TellPictures(int pictures) {
    m_picturesTold = pictures;
    qInfo().noquote() << QStringLiteral("the playback of %1 channel %2 %3")
                             .arg(DeviceLogName(m_deviceId.load()))
                             .arg(m_channel.load() + 1)
                             .arg(pictures == kLivePicturesStopped ? QStringLiteral("brings no pictures")
                                                                   : QStringLiteral("brings pictures again"));
    m_listener->OnPlaybackEvent(IPlaybackListener::kPicturesEvent, this, pictures);
}

bool PlaybackSession::GetPosition(int64_t now, int* position) {
    switch (m_kind) {
    case FilePlayback:
        return GetFilePosition(now, position);
    case TimePlayback:
        return GetTimePosition(now, position);
    default:
        return false;
    }
}

bool PlaybackSession::GetDecodedTime(int64_t* time) {
    CDecodeChannel* channel = PaneChannel();
    if (!channel || !channel->IsOpen())
        return false;
    int32_t fields[6] = {};
    int length = 0;
    if (!channel->QueryInfo(0, 1, reinterpret_cast<char*>(fields), int(sizeof fields), &length))
        return false;
    if (fields[0] <= 1970 || fields[1] == 0 || fields[2] == 0)
        return false;
    const QDateTime local(QDate(fields[0], fields[1], fields[2]), QTime(fields[3], fields[4], fields[5]),
                          Qt::LocalTime);
    if (!local.isValid())
        return false;
    *time = local.toSecsSinceEpoch();
    return true;
}

bool PlaybackSession::Drained() const {
    CDecodeChannel* channel = PaneChannel();
    return !channel || !channel->IsOpen() || channel->GetSourceBufferRemain(0) <= 0;
}

bool PlaybackSession::ReportEnd() {
    const int kind = m_kind;
    if ((kind != FilePlayback && kind != TimePlayback) || m_endReported.exchange(true))
        return false;
    m_listener->OnPlaybackEvent(3, this, kind == FilePlayback ? 10000 : int(m_rangeEnd.load()));
    return true;
}

bool PlaybackSession::NoDataFor(int64_t now, int seconds) const {
    // Slowed down, the device sends as much less and some SDKs hand it on in chunks of a fixed size:
    // the wait for data grows with the slowdown.
    return now - m_lastDataSecond > int64_t(seconds) * m_slowdown.load();
}

bool PlaybackSession::GetFilePosition(int64_t now, int* position) {
    const int64_t start = m_rangeStart;
    const int64_t end = m_rangeEnd;
    int64_t t = 0;
    if (start == 0 || end == 0 || start >= end || !GetDecodedTime(&t))
        return false;
    int value;
    if (t <= start) {
        value = 0;
    } else if (t >= end) {
        value = 10000;
    } else {
        value = int((t - start) * 1000 / (end - start));
        // The stream looks finished when no data came for a while.
        if ((t + 3 < end && NoDataFor(now, 10)) || (t + 3 >= end && NoDataFor(now, 6)))
            value = 10000;
    }
    if (value == 10000 && m_endReported.exchange(true))
        return false;
    *position = value;
    return true;
}

bool PlaybackSession::GetTimePosition(int64_t now, int* position) {
    const int64_t start = m_rangeStart;
    const int64_t end = m_rangeEnd;
    int64_t t = 0;
    if (start == 0 || end == 0 || start >= end || !GetDecodedTime(&t))
        return false;
    int64_t value = t;
    if ((t + 3 >= end && NoDataFor(now, 6)) || NoDataFor(now, 10))
        value = end;
    if (value == end && m_endReported.exchange(true))
        return false;
    *position = int(value);
    return true;
}
