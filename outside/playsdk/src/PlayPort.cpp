#include "PlayPort.h"

#include "AudioDecoder.h"
#include "PictureWriter.h"
#include "VideoDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmoplay {

namespace {

constexpr int kDefaultFrameRate = 25;
// A paced stream that fell this far behind starts its clock again instead of racing to catch up.
constexpr auto kMaxLag = std::chrono::seconds(1);
constexpr int64_t kMaxReorder = 64;

template <typename Callback, typename... Args>
void CallUnlocked(std::unique_lock<std::mutex>& lock, Callback cb, Args... args) {
    if (!cb)
        return;
    lock.unlock();
    cb(args...);
    lock.lock();
}

} // namespace

template <typename Change> bool PlayPort::ChangeWhenOpen(Change change) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!IsOpenLocked() || !change())
        return false;
    m_wake.notify_all();
    return true;
}

PlayPort::~PlayPort() {
    std::unique_lock<std::mutex> lock(m_mutex);
    CloseLocked(lock);
}

// ---- opening and closing ----

bool PlayPort::OpenStream(unsigned bufferSize, int mode, PlayDisplayCallback display, void* user) {
    if (mode != PLAYAPI_STREAM_LIVE && mode != PLAYAPI_STREAM_PLAYBACK)
        return false;
    std::unique_lock<std::mutex> lock(m_mutex);
    if (IsOpenLocked())
        return false;
    m_capacity = bufferSize == 0 ? kDefaultBufferSize : std::clamp(bufferSize, kMinBufferSize, kMaxBufferSize);
    m_parser = StreamParser(m_capacity);
    m_mode = mode;
    m_display = display;
    m_displayUser = user;
    m_source = Source::Stream;
    m_waitKey = true;
    return true;
}

bool PlayPort::CloseStream() {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_source != Source::Stream)
        return false;
    CloseLocked(lock);
    return true;
}

bool PlayPort::OpenFile(const std::string& path, PlayFileRefCallback fileRef, PlayDisplayCallback display, void* user) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (IsOpenLocked() || path.empty())
            return false;
    }
    // Indexing reads the whole file: done without the lock.
    auto file = std::make_shared<FileSource>();
    if (!file->Open(path))
        return false;
    std::unique_lock<std::mutex> lock(m_mutex);
    if (IsOpenLocked())
        return false;
    m_file = std::move(file);
    m_source = Source::File;
    m_mode = PLAYAPI_STREAM_PLAYBACK;
    m_display = display;
    m_displayUser = user;
    m_fileRef = fileRef;
    m_fileRefUser = user;
    m_endReported = false;
    const size_t first = m_file->VideoEntry(0);
    SeekLocked(m_file->KeyBefore(first), first);
    CallUnlocked(lock, m_fileRef, m_number, m_fileRefUser);
    return true;
}

bool PlayPort::CloseFile() {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_source != Source::File)
        return false;
    CloseLocked(lock);
    return true;
}

void PlayPort::ClearSourceLocked() {
    m_undecodable = 0;
    m_parser.Reset();
    m_queue.clear();
    m_queuedBytes = 0;
    m_queuedVideo = 0;
    m_inHandBytes = 0; // stale with the new generation: it will not be shown
    m_waitKey = true;
    m_flush = true;
    ++m_generation;
}

void PlayPort::CloseLocked(std::unique_lock<std::mutex>& lock) {
    StopWorkerLocked(lock);
    ClearSourceLocked();
    m_flush = false;
    m_recorder.Stop();
    m_file.reset();
    m_source = Source::None;
    m_mode = PLAYAPI_STREAM_LIVE;
    m_display = nullptr;
    m_displayUser = nullptr;
    m_fileRef = nullptr;
    m_fileRefUser = nullptr;
    m_fileNext = m_showFrom = 0;
    m_seeking = m_endReported = false;
    m_paused = false;
    m_steps = 0;
    m_speedLevel = 0;
    m_sound = false;
    m_sink.reset();
    m_volume = kDefaultVolume;
    m_color = ColorAdjust();
    m_displayMode = 0;
    m_decodeKey.clear();
    m_logName.clear();
    m_hasKeyTime = false;
    m_framesSinceKey = 0;
    m_frameRate = 0;
    std::lock_guard<std::mutex> pictureLock(m_pictureMutex);
    m_shown = Shown();
    m_hasShown = false;
    m_frameCount = 0;
}

bool PlayPort::SetStreamOpenMode(int mode) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_source != Source::Stream || (mode != PLAYAPI_STREAM_LIVE && mode != PLAYAPI_STREAM_PLAYBACK))
        return false;
    m_mode = mode;
    return true;
}

bool PlayPort::SetDisplayBuf(int frames) {
    if (frames < 1 || frames > kMaxDisplayFrames)
        return false;
    return ChangeWhenOpen([&] {
        m_displayFrames = frames;
        return true;
    });
}

bool PlayPort::SetDisplayCallback(PlayDisplayCallback display, void* user) {
    return ChangeWhenOpen([&] {
        m_display = display;
        m_displayUser = user;
        return true;
    });
}

bool PlayPort::SetFileRefCallback(PlayFileRefCallback fileRef, void* user) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_fileRef = fileRef;
    m_fileRefUser = user;
    return true;
}

bool PlayPort::SetFileEndCallback(PlayFileEndCallback callback, void* user) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_fileEnd = callback;
    m_fileEndUser = user;
    return true;
}

bool PlayPort::SetDecodeErrorCallback(PlayDecodeErrorCallback callback, void* user) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_decodeError = callback;
    m_decodeErrorUser = user;
    return true;
}

// ---- the decoding thread ----

bool PlayPort::StartPlay() {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!IsOpenLocked())
        return false;
    return StartWorkerLocked(lock);
}

bool PlayPort::StopPlay() {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!IsOpenLocked())
        return false;
    StopWorkerLocked(lock);
    return true;
}

bool PlayPort::StartWorkerLocked(std::unique_lock<std::mutex>& lock) {
    if (m_running)
        return true;
    if (m_workerId == std::this_thread::get_id())
        return false;       // asked from a callback of a thread that was told to stop and has not ended yet
    StopWorkerLocked(lock); // waits for a thread that is still ending
    if (m_running || !IsOpenLocked())
        return m_running;
    m_stop = false;
    m_running = true;
    m_due = Clock::now();
    m_worker = std::thread(&PlayPort::Run, this);
    m_workerId = m_worker.get_id();
    return true;
}

void PlayPort::StopWorkerLocked(std::unique_lock<std::mutex>& lock) {
    if (m_workerId == std::this_thread::get_id()) {
        // Asked from a callback: the thread leaves its loop when the callback returns and is joined by
        // the next start, stop or close from another thread.
        if (m_running) {
            m_running = false;
            m_stop = true;
            ++m_generation;
        }
        return;
    }
    // Another caller may be waiting for the thread already: once it is done, so is this call.
    m_wake.wait(lock, [this] { return !m_joining; });
    if (!m_worker.joinable())
        return;
    m_running = false;
    m_stop = true;
    ++m_generation;
    m_wake.notify_all();
    std::thread worker = std::move(m_worker);
    m_joining = true;
    lock.unlock();
    worker.join();
    lock.lock();
    m_joining = false;
    m_workerId = std::thread::id();
    m_wake.notify_all();
}

bool PlayPort::HasWorkLocked() const {
    if (m_stop || m_flush || m_refresh)
        return true;
    const bool runnable = !m_paused || m_steps > 0;
    switch (m_source) {
    case Source::Stream:
        return runnable && !m_queue.empty();
    case Source::File:
        if (m_fileNext >= m_file->Count())
            return !m_endReported;
        // A seek decodes on, paused or not, until the picture it looks for came out.
        return runnable || m_seeking;
    case Source::None:
        break;
    }
    return false;
}

bool PlayPort::TakeUnitLocked(MediaUnit& unit, size_t& entry) {
    if (m_source == Source::Stream) {
        unit = std::move(m_queue.front());
        m_queue.pop_front();
        m_queuedBytes -= unit.bytes.size();
        if (unit.IsVideo())
            --m_queuedVideo;
        entry = 0;
        return true;
    }
    entry = m_fileNext++;
    return m_file->Read(entry, unit);
}

void PlayPort::Run() {
    VideoDecoder decoder;
    Picture work;
    MediaUnit unit;
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop) {
        if (!HasWorkLocked()) {
            m_wake.wait(lock);
            continue;
        }
        if (m_flush) {
            m_flush = false;
            m_inFlight.clear();
            decoder.Flush();
            continue;
        }
        if (m_refresh) {
            m_refresh = false;
            Deliver(lock);
            continue;
        }
        if (m_source == Source::File && m_fileNext >= m_file->Count()) {
            EndFile(lock, decoder, work);
            continue;
        }
        size_t entry = 0;
        if (!TakeUnitLocked(unit, entry))
            continue;
        // A stream's unit stays counted in its buffer until it has been shown (or passed over).
        m_inHandBytes = m_source == Source::Stream ? unit.bytes.size() : 0;
        if (unit.IsVideo())
            HandleVideo(lock, decoder, work, unit, entry);
        else
            HandleAudio(lock, unit);
        m_inHandBytes = 0;
    }
    m_inFlight.clear();
}

void PlayPort::AdvanceClockLocked(const InFlight& unit) {
    if (unit.key && unit.hasClock) {
        m_hasKeyTime = true;
        m_keyTime = unit.clock;
        m_framesSinceKey = 0;
        m_frameRate = unit.frameRate;
    } else {
        ++m_framesSinceKey;
    }
}

void PlayPort::HandleVideo(std::unique_lock<std::mutex>& lock, VideoDecoder& decoder, Picture& work,
                           const MediaUnit& unit, size_t entry) {
    if (m_waitKey && !unit.IsKey())
        return;
    m_waitKey = false;
    InFlight info;
    info.key = unit.IsKey();
    info.entry = entry;
    if (info.key && !unit.raw) {
        const int64_t seconds = FrameHeaderCodec::ToClock(unit.header.time);
        info.hasClock = seconds >= 0;
        info.clock = double(seconds);
        info.frameRate = unit.header.frameRate;
    }
    const int64_t tag = m_nextTag++;
    m_inFlight[tag] = info;
    const unsigned long long generation = m_generation;
    // A new name is handed over without the lock: the old one may still have lines to tell.
    const bool renamed = decoder.LogName() != m_logName;
    const std::string name = renamed ? m_logName : std::string();
    lock.unlock();
    if (renamed)
        decoder.SetLogName(name);
    const bool taken = decoder.Send(unit.Payload(), unit.PayloadSize(), tag);
    lock.lock();
    if (m_stop || generation != m_generation)
        return; // the flush that follows forgets what is in flight
    if (!taken) {
        m_inFlight.erase(tag);
        if (m_seeking && entry == m_showFrom)
            m_seeking = false; // the picture looked for will not come: show what follows
        ReportUndecodable(lock);
        return;
    }
    TakePictures(lock, decoder, work);
}

void PlayPort::ReportUndecodable(std::unique_lock<std::mutex>& lock) {
    if (++m_undecodable < kUndecodableRun)
        return;
    m_undecodable = 0;
    CallUnlocked(lock, m_decodeError, m_number, int(PLAYAPI_ERROR_UNDECODABLE), m_decodeErrorUser);
}

void PlayPort::TakePictures(std::unique_lock<std::mutex>& lock, VideoDecoder& decoder, Picture& work) {
    for (;;) {
        const unsigned long long generation = m_generation;
        const ColorAdjust color = m_color;
        int64_t tag = -1;
        lock.unlock();
        const VideoDecoder::Result result = decoder.Receive(work, tag);
        lock.lock();
        if (result == VideoDecoder::kNoPicture || m_stop || generation != m_generation)
            return;
        if (result == VideoDecoder::kError) {
            ReportUndecodable(lock);
            continue;
        }
        m_undecodable = 0;
        InFlight info;
        auto it = m_inFlight.find(tag);
        if (it != m_inFlight.end()) {
            info = it->second;
            m_inFlight.erase(it);
        }
        // Units far older than this picture gave none of their own (reordering reaches 16 frames back).
        m_inFlight.erase(m_inFlight.begin(), m_inFlight.lower_bound(tag - kMaxReorder));
        AdvanceClockLocked(info);
        const bool fromFile = m_source == Source::File;
        const bool target = fromFile && m_seeking && info.entry == m_showFrom;
        if (fromFile && m_seeking && !target)
            continue; // decoded on the way to the picture a seek looks for
        if (target)
            m_seeking = false;
        const bool live = m_source == Source::Stream && m_mode == PLAYAPI_STREAM_LIVE;
        if (!live && !target && m_steps == 0) {
            PaceLocked(lock, generation);
            if (m_stop || generation != m_generation)
                return;
        }
        lock.unlock();
        color.Apply(work);
        lock.lock();
        if (m_stop || generation != m_generation)
            return;
        if (m_steps > 0)
            --m_steps;
        ShowLocked(lock, work, info);
    }
}

void PlayPort::EndFile(std::unique_lock<std::mutex>& lock, VideoDecoder& decoder, Picture& work) {
    const unsigned long long generation = m_generation;
    lock.unlock();
    decoder.Drain();
    lock.lock();
    if (m_stop || generation != m_generation)
        return;
    TakePictures(lock, decoder, work);
    if (m_stop || generation != m_generation)
        return;
    m_endReported = true;
    CallUnlocked(lock, m_fileEnd, m_number, m_fileEndUser);
}

void PlayPort::PaceLocked(std::unique_lock<std::mutex>& lock, unsigned long long generation) {
    const int rate = m_frameRate > 0 ? m_frameRate : kDefaultFrameRate;
    const double speed = std::ldexp(1.0, m_speedLevel);
    const auto interval =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / (rate * speed)));
    const auto now = Clock::now();
    if (now > m_due + kMaxLag)
        m_due = now;
    m_wake.wait_until(lock, m_due, [&] { return m_stop || generation != m_generation; });
    m_due += interval;
}

void PlayPort::ShowLocked(std::unique_lock<std::mutex>& lock, Picture& work, const InFlight& unit) {
    {
        std::lock_guard<std::mutex> pictureLock(m_pictureMutex);
        std::swap(m_shown.picture, work);
        m_shown.frameNumber = ++m_frameCount;
        m_shown.key = unit.key;
        m_shown.entry = unit.entry;
        m_shown.hasTime = m_hasKeyTime;
        const int rate = m_frameRate > 0 ? m_frameRate : kDefaultFrameRate;
        m_shown.time = m_keyTime + double(m_framesSinceKey) / rate;
        m_hasShown = true;
    }
    Deliver(lock);
}

void PlayPort::Deliver(std::unique_lock<std::mutex>& lock) {
    // Only this thread writes m_shown, so it may read it without the picture lock.
    if (!m_display || m_shown.picture.Empty())
        return;
    const Picture& picture = m_shown.picture;
    CallUnlocked(lock, m_display, m_number, static_cast<const unsigned char*>(picture.Data()),
                 static_cast<int>(picture.Size()), picture.width, picture.height, static_cast<int>(m_shown.frameNumber),
                 m_shown.key ? 1 : 0, m_displayUser);
}

void PlayPort::HandleAudio(std::unique_lock<std::mutex>& lock, const MediaUnit& unit) {
    if (!m_sound || !m_sink || unit.header.kind != FrameKind::Audio)
        return;
    const unsigned volume = m_volume;
    const std::shared_ptr<SoundSink> sink = m_sink;
    lock.unlock();
    std::vector<int16_t> pcm;
    if (AudioDecoder::Decode(unit.header.audioCode, unit.Payload(), unit.PayloadSize(), volume, pcm))
        sink->Write(pcm.data(), pcm.size());
    lock.lock();
}

// ---- stream input ----

bool PlayPort::InputData(const uint8_t* data, size_t length) {
    if (!data || length == 0)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_source != Source::Stream)
        return false;
    const bool live = m_mode == PLAYAPI_STREAM_LIVE;
    if (!live && m_parser.Pending() + m_queuedBytes + length > m_capacity)
        return false; // full: the sender offers it again later
    m_parser.Feed(data, length);
    bool produced = false;
    MediaUnit unit;
    while (m_parser.Next(unit)) {
        produced = true;
        m_recorder.Write(unit);
        if (live && m_queuedBytes + unit.bytes.size() > m_capacity) {
            // The decoder cannot keep up with a live stream: drop what waits and restart at a key frame.
            m_queue.clear();
            m_queuedBytes = 0;
            m_queuedVideo = 0;
            m_waitKey = true;
        }
        m_queuedBytes += unit.bytes.size();
        if (unit.IsVideo())
            ++m_queuedVideo;
        m_queue.push_back(std::move(unit));
        unit = MediaUnit();
    }
    if (produced)
        m_wake.notify_all();
    // Taken, even when the parser found nothing usable in it and dropped it: a sender that offers refused
    // data again must not be kept offering bytes that can never be decoded.
    return true;
}

bool PlayPort::ResetSourceBuffer() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_source != Source::Stream)
        return false;
    ClearSourceLocked();
    m_wake.notify_all();
    return true;
}

int PlayPort::GetBufferValue(int kind) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_source != Source::Stream)
        return 0;
    if (kind == PLAYAPI_BUFFER_SOURCE)
        return static_cast<int>(m_parser.Pending() + m_queuedBytes + m_inHandBytes);
    if (kind == PLAYAPI_BUFFER_DECODED)
        return static_cast<int>(m_queuedVideo);
    return 0;
}

int PlayPort::GetSourceBufferRemain() {
    return GetBufferValue(PLAYAPI_BUFFER_SOURCE);
}

bool PlayPort::ResetBuffer(int kind) {
    if (kind != PLAYAPI_BUFFER_SOURCE && kind != PLAYAPI_BUFFER_DECODED)
        return false;
    return ChangeWhenOpen([&] {
        // A file keeps nothing in buffers: it is read as it plays.
        if (m_source != Source::Stream)
            return true;
        if (kind == PLAYAPI_BUFFER_SOURCE) {
            ClearSourceLocked();
        } else {
            m_flush = true;
            m_waitKey = true;
            ++m_generation;
        }
        return true;
    });
}

// ---- sound, pictures, colour ----

bool PlayPort::PlaySound() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!IsOpenLocked())
            return false;
        if (m_sound)
            return true;
    }
    std::shared_ptr<SoundSink> sink = SoundSink::OpenDefault(); // looking for the device takes a moment
    return ChangeWhenOpen([&] {
        m_sound = true;
        if (!m_sink)
            m_sink = std::move(sink);
        return true;
    });
}

bool PlayPort::StopSound() {
    std::shared_ptr<SoundSink> sink;
    const bool stopped = ChangeWhenOpen([&] {
        m_sound = false;
        sink = std::move(m_sink);
        return true;
    });
    sink.reset(); // the device closes outside the port's lock
    return stopped;
}

bool PlayPort::CatchPicture(const std::string& path, int pictureType) {
    std::lock_guard<std::mutex> lock(m_pictureMutex);
    if (!m_hasShown || path.empty())
        return false;
    return pictureType == PLAYAPI_PICTURE_JPEG ? PictureWriter::WriteJpeg(m_shown.picture, path)
                                               : PictureWriter::WriteBmp(m_shown.picture, path);
}

bool PlayPort::SetColor(const ColorAdjust& color) {
    if (!ColorAdjust::InRange(color.brightness) || !ColorAdjust::InRange(color.contrast) ||
        !ColorAdjust::InRange(color.saturation) || !ColorAdjust::InRange(color.hue))
        return false;
    return ChangeWhenOpen([&] {
        m_color = color;
        return true;
    });
}

bool PlayPort::GetColor(ColorAdjust& color) {
    return ChangeWhenOpen([&] {
        color = m_color;
        return true;
    });
}

bool PlayPort::SetVolume(unsigned short volume) {
    return ChangeWhenOpen([&] {
        m_volume = volume;
        return true;
    });
}

unsigned short PlayPort::GetVolume() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return IsOpenLocked() ? m_volume : 0;
}

bool PlayPort::SetDisplayMode(int mode) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_displayMode = mode;
    return true;
}

bool PlayPort::SetLogName(const char* name, size_t length) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_logName.assign(name, strnlen(name, length));
    return true;
}

bool PlayPort::SetDecodeKey(const char* key, size_t length) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The frame format carries no enciphered frames; the key is kept for the stream it belongs to.
    m_decodeKey.assign(key, strnlen(key, length));
    return true;
}

// ---- speed, pause, stepping, position ----

bool PlayPort::PlayFast() {
    return ChangeWhenOpen([&] {
        if (m_speedLevel >= kMaxSpeedLevel)
            return false;
        ++m_speedLevel;
        return true;
    });
}

bool PlayPort::PlaySlow() {
    return ChangeWhenOpen([&] {
        if (m_speedLevel <= -kMaxSpeedLevel)
            return false;
        --m_speedLevel;
        return true;
    });
}

bool PlayPort::PlayPause(bool pause) {
    return ChangeWhenOpen([&] {
        m_paused = pause;
        m_steps = 0;
        m_due = Clock::now();
        return true;
    });
}

bool PlayPort::StepForward() {
    return ChangeWhenOpen([&] {
        m_paused = true;
        ++m_steps;
        return true;
    });
}

bool PlayPort::StepBack() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_source != Source::File)
        return false;
    size_t shownEntry = 0;
    {
        std::lock_guard<std::mutex> pictureLock(m_pictureMutex);
        if (!m_hasShown)
            return false;
        shownEntry = m_shown.entry;
    }
    const size_t ordinal = m_file->At(shownEntry).videoOrdinal;
    if (ordinal == 0)
        return false;
    m_paused = true;
    m_steps = 0;
    const size_t target = m_file->VideoEntry(ordinal - 1);
    SeekLocked(m_file->KeyBefore(target), target);
    return true;
}

bool PlayPort::Refresh() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!IsOpenLocked() || !m_running)
        return false;
    {
        std::lock_guard<std::mutex> pictureLock(m_pictureMutex);
        if (!m_hasShown)
            return false;
    }
    m_refresh = true;
    m_wake.notify_all();
    return true;
}

void PlayPort::SeekLocked(size_t keyEntry, size_t showEntry) {
    m_fileNext = keyEntry;
    m_showFrom = showEntry;
    m_seeking = true;
    m_endReported = false;
    m_flush = true;
    m_waitKey = true;
    ++m_generation;
    m_due = Clock::now();
    m_wake.notify_all();
}

bool PlayPort::SetPlayPos(float position) {
    if (!(position >= 0.0f && position <= 1.0f))
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_source != Source::File)
        return false;
    const size_t count = m_file->VideoCount();
    const size_t ordinal = std::min(static_cast<size_t>(position * float(count)), count - 1);
    const size_t target = m_file->VideoEntry(ordinal);
    SeekLocked(m_file->KeyBefore(target), target);
    return true;
}

float PlayPort::GetPlayPos() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_source != Source::File)
        return 0.0f;
    std::lock_guard<std::mutex> pictureLock(m_pictureMutex);
    if (!m_hasShown)
        return 0.0f;
    return float(m_file->At(m_shown.entry).videoOrdinal + 1) / float(m_file->VideoCount());
}

bool PlayPort::QueryFrameTime(FrameTime& time) {
    std::lock_guard<std::mutex> lock(m_pictureMutex);
    if (!m_hasShown || !m_shown.hasTime)
        return false;
    time = FrameHeaderCodec::FromClock(static_cast<int64_t>(std::floor(m_shown.time)));
    return true;
}

// ---- recording ----

bool PlayPort::StartDataRecord(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_source != Source::Stream)
        return false;
    return m_recorder.Start(path);
}

bool PlayPort::StopDataRecord() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_recorder.Stop();
}

bool PlayPort::RecordError(int32_t* error) {
    std::lock_guard<std::mutex> lock(m_mutex);
    *error = m_recorder.Error();
    return true;
}

} // namespace velmoplay
