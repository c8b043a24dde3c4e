/*
 * Turns what a playback page asks for into requests to the playback module and into calls on the
 * panes' decode channels. Before a start is posted, its entry is in the playback store; the
 * answers come back through OnResponse, which resets panes and drops entries. Pane mode 2 is a
 * session the module runs, mode 3 a local file the decoder plays from here. Pane records are
 * reached through WithPane, which holds their lock. Local-file work that arises on other threads
 * is queued to this object's own thread.
 */
#include "CPlaybackHandle.h"

#include "BusCodes.h"
#include "CDecodeChannel.h"
#include "CInitLanguage.h"
#include "CPlayBackMdl.h"
#include "CommonHelpers.h"
#include "DataCenter.h"
#include "DecodeChannelManager.h"
#include "DeviceRef.h"
#include "DownloadFailure.h"
#include "IPlaybackPage.h"
#include "MainWindowHost.h"
#include "PlaybackStore.h"
#include "RuntimeState.h"

#include <QDateTime>
#include <QFile>
#include <QMetaObject>

#include <algorithm>
#include <cstring>
#include <ctime>

namespace {

// These travel in param2 and must equal the modes CPlayBackMdl.cpp tests for.
constexpr int kModeFile = 0;
constexpr int kModeTime = 1;
constexpr int kModeDownloadFile = 2;
constexpr int kModeDownloadTime = 3;

CPlaybackHandle* g_instance = nullptr;

// A request to the playback module about one session (param1) in one mode (param2).
CommandMessage SessionRequest(int code, int sessionId, int mode, int deviceId = 0) {
    CommandMessage m;
    m.code = code;
    m.param1 = sessionId;
    m.param2 = mode;
    m.deviceId = deviceId;
    return m;
}

// Request 407 carries a new speed as a control code and a value.
struct SpeedStep {
    int speed;
    int code;
    int value;
};
// Code 0 with value n is 1024 halved n times, code 1 with value n is 1024 doubled n times: 256 is
// sent as 0 and 2, 8192 as 1 and 3.
constexpr SpeedStep kSpeedSteps[] = {{128, 0, 3},  {256, 0, 2},  {512, 0, 1}, {1024, 1, 0},
                                     {2048, 1, 1}, {4096, 1, 2}, {8192, 1, 3}};

const SpeedStep* StepOf(int speed) {
    for (const SpeedStep& step : kSpeedSteps)
        if (step.speed == speed)
            return &step;
    return nullptr;
}

// Counts by the wall clock: on a day the clock is changed this differs from the seconds passed
// since midnight.
int SecondOfDay(const struct tm& t) {
    return t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec;
}

// Local midnight of the day a moment falls in.
bool DayStartOf(time_t moment, time_t* dayStart) {
    struct tm t {};
    if (!localtime_r(&moment, &t))
        return false;
    t.tm_hour = t.tm_min = t.tm_sec = 0;
    // Leaves it to mktime whether summer time holds at midnight; on a changeover day that may
    // differ from the moment given.
    t.tm_isdst = -1;
    *dayStart = mktime(&t);
    return *dayStart != time_t(-1);
}

// The file that plays now, or null when the index is outside the list.
const RecordFileEntry* CurrentFile(const Series_Play_Info_t& record) {
    if (record.nFileIndex < 0 || size_t(record.nFileIndex) >= record.vecFiles.size())
        return nullptr;
    return &record.vecFiles[size_t(record.nFileIndex)];
}

// Copies a file's data into a pane record: size, record byte and its period.
void TakeFile(CPlayWndInfo& pane, const RecordFileEntry& file) {
    pane.m_nFileSize = file.fileSize;
    pane.m_nFileType = file.localFlag;
    // The play position goes back to the beginning of the file as well.
    pane.m_tStart = pane.m_tPlayPos = file.startTime;
    pane.m_tEnd = file.endTime;
}

} // namespace

// Indexed by a record's type byte; entry 0 also serves the types beyond the table.
const uint32_t CPlaybackHandle::RecordTypeColors[kRecordTypes] = {0xFF00FF00u, 0xFFFF0000u, 0xFFFFFF00u, 0xFF00FF00u,
                                                                  0xFF0000FFu};

CPlaybackHandle* CPlaybackHandle::GetInstance() {
    if (!g_instance)
        g_instance = new CPlaybackHandle;
    return g_instance;
}

void CPlaybackHandle::ReleaseInstance() {
    delete g_instance;
    g_instance = nullptr;
}

CPlaybackHandle::CPlaybackHandle(SdkRegistry* registry, DecodeChannelManager* channels, PlaybackStore* store,
                                 QObject* parent)
    : QObject(parent), m_registry(registry), m_channels(channels), m_store(store) {}

CPlaybackHandle::~CPlaybackHandle() = default;

// ---- helpers ----

PlaybackStore* CPlaybackHandle::Store() const {
    return m_store ? m_store : PlaybackStore::GetInstance();
}

SdkRegistry* CPlaybackHandle::Registry() const {
    return m_registry; // null: StopSoundAllPlaySdks takes the program's
}

CDecodeChannel* CPlaybackHandle::Channel(int pane) const {
    if (!ValidPane(pane))
        return nullptr;
    DecodeChannelManager* channels = m_channels ? m_channels : DecodeChannelManager::GetInstance();
    // Panes count from 0 and the decode channels for them from kFirstChannel; LocalFileEndCallback
    // subtracts the same shift to get from a port back to its pane.
    return channels->GetChannel(kFirstChannel + pane);
}

// Copies out what the callers need, so they can post and call decoders without the pane lock. The
// copy may be out of date by the time it is used, so work that runs later has to compare the
// session again. linked is -1 when no pane is linked.
bool CPlaybackHandle::ViewPane(int pane, PaneView* view) const {
    return WithPane(pane, [view](CPlayWndInfo& p, CPlayWndInfo* linked) {
        view->mode = p.m_nMode;
        view->state = p.m_nPlayStatus;
        view->session = p.m_nSessionId;
        view->speed = p.m_nSpeed;
        view->playbackKind = p.m_nPlaybackKind;
        view->timePlayback = p.m_bTimePlayback != 0;
        view->linked = linked ? linked->nWndNo : -1;
        view->ownDecoder = p.m_bLinked != 0;
        view->widget = p.m_pRenderWnd;
        view->window = p.m_hWnd;
    });
}

// f runs with the pane lock held. The functions handed in here touch only pane records and their
// caller's variables; posts, store access and decoder calls stay outside, and calling WithPane or
// ViewPane from f would take the lock a second time. False means that f did not run.
bool CPlaybackHandle::WithPane(int pane, const std::function<void(CPlayWndInfo&, CPlayWndInfo*)>& f) const {
    if (!ValidPane(pane))
        return false;
    RuntimeState* state = RuntimeState::GetInstance();
    auto lock = state->LockPlayWnds();
    CPlayWndInfo* info = state->GetPlaybackWndInfo(pane);
    if (!info)
        return false;
    f(*info, info->m_pLinked);
    return true;
}

void CPlaybackHandle::ResetPane(int pane) {
    WithPane(pane, [](CPlayWndInfo& p, CPlayWndInfo* linked) {
        if (linked)
            linked->Reset();
        p.Reset();
    });
}

void CPlaybackHandle::ResetPaneOfSession(int pane, int sessionId) {
    WithPane(pane, [sessionId](CPlayWndInfo& p, CPlayWndInfo* linked) {
        if (p.m_nSessionId != sessionId)
            return; // the pane shows a newer session by now
        // The linked pane is tested by itself, as it may show another session than this one.
        if (linked && linked->m_nSessionId == sessionId)
            linked->Reset();
        p.Reset();
    });
}

CDecodeChannel* CPlaybackHandle::DecoderOf(int pane) const {
    PaneView view;
    if (!ViewPane(pane, &view))
        return nullptr;
    // A linked pane without a decoder of its own is served by its partner's: pane 2 linked to pane
    // 5 gives the channel of pane 5.
    return Channel(view.linked != -1 && !view.ownDecoder ? view.linked : pane);
}

int CPlaybackHandle::AudioChannelsOf(int deviceId) const {
    DeviceRef device(DataCenter::GetInstance()->GetDevice(deviceId));
    // An unknown device counts as having no audio channels, so the pane is then marked as without
    // audio.
    return device ? device->AudioChannel : 0;
}

void CPlaybackHandle::Post(CommandMessage message) {
    message.kind = kMessageRequest;
    MainWindowHost::Get()->Post(&message);
}

// Posts a stop only while the pane still shows the session, so a late call cannot stop a newer
// one. Part of the request is meant for OnStopAnswer, which gets it back with the answer: deviceId
// tells whether a file entry is to go, param4 and param8 name the linked pane and the pane, and
// param7 is a local entry to play afterwards.
bool CPlaybackHandle::PostStop(int sessionId, int mode, int pane, bool onlyStop, int localEntryId, bool suppress) {
    PaneView view;
    if (!ViewPane(pane, &view) || view.session != sessionId)
        return false;
    CommandMessage m = SessionRequest(CPlayBackMdl::kCodeStop, sessionId, mode, onlyStop ? 1 : 0);
    m.param3 = suppress ? 1 : 0;
    m.param4 = view.linked;
    m.param7 = localEntryId;
    m.param8 = pane;
    Post(m);
    return true;
}

void CPlaybackHandle::EmitActiveIfCurrent(int pane) {
    if (pane == RuntimeState::GetInstance()->m_nActivePlaybackWnd.load())
        emit sig_activeWnd(pane);
}

// ---- remote playback and download ----

bool CPlaybackHandle::QueryRecords(int queryId) {
    CommandMessage m;
    m.code = CPlayBackMdl::kCodeQueryRecords;
    m.param1 = queryId;
    Post(m);
    return true;
}

bool CPlaybackHandle::PlayByFile(Series_Play_Info_t& record) {
    const int pane = record.nWndNo;
    if (!ValidPane(pane) || !CurrentFile(record))
        return false;
    // The device is looked up before WithPane, so no device reference is taken under the pane
    // lock.
    const int audioChannels = AudioChannelsOf(record.nDevId);
    // Must come before the pane gets the new session id: the stop is posted only if the pane still
    // carries the old one.
    StopWindow(pane);
    record.nPlayId = uint32_t(RuntimeState::GetInstance()->NextRequestId());
    const int session = int(record.nPlayId);
    Store()->AddFilePlayback(session, record);
    const RecordFileEntry file = *CurrentFile(record);
    WithPane(pane, [&](CPlayWndInfo& p, CPlayWndInfo*) {
        p.m_nDevID = record.nDevId;
        p.m_nChannel = record.nChannel;
        TakeFile(p, file);
        p.m_nSessionId = session;
        p.m_nMode = 2;
        // Status 1 is playing and 2 is paused, as TogglePause switches between them.
        p.m_nPlayStatus = 1;
        p.m_nPlaybackKind = 0;
        p.m_bAudioChannel = record.nChannel < audioChannels ? 1 : 0;
    });
    Post(SessionRequest(CPlayBackMdl::kCodeStart, session, kModeFile, 1)); // the file plays by its time range
    return true;
}

bool CPlaybackHandle::PostDownload(int sessionId, int mode, const QString& target) {
    const QByteArray path = target.toUtf8();
    CommandMessage m = SessionRequest(CPlayBackMdl::kCodeStart, sessionId, mode);
    // Both callers have checked the length against kMaxPathBytes. The copy brings no terminator,
    // and the module refuses a text field without one.
    std::memcpy(m.text, path.constData(), size_t(path.size()));
    if (!QFile::exists(target)) {
        // Noted before the request goes out, because the answer looks it up. Only a target that
        // did not exist before may be deleted after a failed start.
        std::lock_guard<std::mutex> guard(m_targetLock);
        m_newTargets.insert(sessionId);
    }
    Post(m);
    return true;
}

bool CPlaybackHandle::DownloadFile(Series_Play_Info_t& record, const QString& target, int sessionId) {
    // The limit counts UTF-8 bytes, not characters: 100 characters of three bytes each count as
    // 300.
    if (target.toUtf8().size() > kMaxPathBytes)
        return false;
    // A caller's non-zero id is kept, which lets a download start again under the same id; 0 draws
    // a new one.
    record.nPlayId = uint32_t(sessionId != 0 ? sessionId : RuntimeState::GetInstance()->NextRequestId());
    Store()->AddFilePlayback(int(record.nPlayId), record);
    return PostDownload(int(record.nPlayId), kModeDownloadFile, target);
}

bool CPlaybackHandle::DownloadByTime(TimePlaybackEntry& entry, const QString& target) {
    if (target.toUtf8().size() > kMaxPathBytes)
        return false;
    entry.nPlayId = RuntimeState::GetInstance()->NextRequestId();
    Store()->AddTimePlayback(entry.nPlayId, entry);
    return PostDownload(entry.nPlayId, kModeDownloadTime, target);
}

// Does one of two things. With onlyStop the session ends and its pane goes idle. Otherwise the
// session lives on with another file of its list: a stop, a new index in the store, and a start
// under the same id, in this order, because the module reads the index from the store when it
// handles the start.
bool CPlaybackHandle::StopFilePlayback(int sessionId, bool onlyStop, int nextIndex, int localEntryId, bool suppress) {
    Series_Play_Info_t entry;
    if (!Store()->GetFilePlaybackCopy(sessionId, &entry))
        return false;
    const int pane = entry.nWndNo;
    if (!PostStop(sessionId, kModeFile, pane, onlyStop, localEntryId, suppress))
        return false;
    if (onlyStop) {
        ResetPane(pane);
        return true;
    }
    if (nextIndex != -1) {
        Store()->SetFilePlaybackIndex(sessionId, nextIndex);
    } else {
        // An index of -1 stands for the following file, so 2 becomes 3. In this branch the pane
        // and its linked pane take over the new file's size and period at once and go back to
        // normal speed.
        entry.nFileIndex += 1;
        Store()->SetFilePlaybackIndex(sessionId, entry.nFileIndex);
        if (const RecordFileEntry* file = CurrentFile(entry)) {
            WithPane(pane, [file](CPlayWndInfo& p, CPlayWndInfo* linked) {
                for (CPlayWndInfo* info : {&p, linked}) {
                    if (!info)
                        continue;
                    info->m_nSpeed = kNormalSpeed;
                    TakeFile(*info, *file);
                }
            });
        }
    }
    Post(SessionRequest(CPlayBackMdl::kCodeStart, sessionId, kModeFile, 1));
    return true;
}

bool CPlaybackHandle::StopDownload(int sessionId, bool failed) {
    // A download has no pane, so PostStop with its pane check is passed by. deviceId stays 0, and
    // OnStopAnswer therefore leaves the file entry in the store.
    CommandMessage m = SessionRequest(CPlayBackMdl::kCodeStop, sessionId, kModeDownloadFile);
    m.param3 = failed ? 1 : 0;
    Post(m);
    return true;
}

bool CPlaybackHandle::PlayByTime(TimePlaybackEntry& entry) {
    const int pane = entry.nWndNo;
    if (!ValidPane(pane))
        return false;
    const int audioChannels = AudioChannelsOf(entry.nDevId);
    StopWindow(pane);
    entry.nPlayId = RuntimeState::GetInstance()->NextRequestId();
    // The entry takes its window from the pane while the pane takes its period and session from
    // the entry, all under one lock.
    const bool found = WithPane(pane, [&](CPlayWndInfo& p, CPlayWndInfo*) {
        entry.nWndNo = p.nWndNo;
        entry.pPlayWnd = p.m_pRenderWnd;
        entry.hPlayWnd = WId(p.m_hWnd);
        p.m_nDevID = entry.nDevId;
        p.m_nChannel = entry.nChannel;
        p.m_tStart = entry.tStart;
        p.m_tEnd = entry.tEnd;
        p.m_nSessionId = entry.nPlayId;
        p.m_bAudioChannel = entry.nChannel < audioChannels ? 1 : 0;
        p.m_nMode = 2;
        p.m_bTimePlayback = 1;
        p.m_nPlayStatus = 1;
        p.m_nPlaybackKind = 1;
        // Stays set until the start is answered; OnStartAnswer clears it.
        p.m_bTimePlaybackPending = 1;
    });
    if (!found)
        return false;
    // Stored only now, since the step above has put the pane's window into the entry.
    Store()->AddTimePlayback(entry.nPlayId, entry);

    std::vector<RecordFileEntry> records;
    Store()->CopyRecordsFor(entry.nDevId, entry.nChannel, &records);
    DayTimeline timeline;
    ClearDayTimeline(&timeline);
    // Painted into a local timeline outside the pane lock and handed to the pane when complete.
    // With no records data() may be null, which counts as nothing to paint.
    FillRecordTimeline(timeline.data(), int(records.size()), int(entry.tStart), records.data());
    WithPane(pane, [&timeline](CPlayWndInfo& p, CPlayWndInfo*) { p.SaveLastFrame(timeline.data()); });

    Post(SessionRequest(CPlayBackMdl::kCodeStart, entry.nPlayId, kModeTime));
    return true;
}

bool CPlaybackHandle::StopTimePlayback(int sessionId, int localEntryId, bool suppress) {
    TimePlaybackEntry entry;
    if (!Store()->GetTimePlaybackCopy(sessionId, &entry))
        return false;
    const int pane = entry.nWndNo;
    // onlyStop may be false here: for a time session OnStopAnswer drops the entry in either case.
    if (!PostStop(sessionId, kModeTime, pane, false, localEntryId, suppress))
        return false;
    // Reset only after PostStop, which still needs the session id and the linked pane from the
    // record.
    ResetPane(pane);
    return true;
}

bool CPlaybackHandle::StopDownloadByTime(int sessionId, bool failed) {
    CommandMessage m = SessionRequest(CPlayBackMdl::kCodeStop, sessionId, kModeDownloadTime);
    m.param3 = failed ? 1 : 0;
    Post(m);
    return true;
}

bool CPlaybackHandle::SeekPlayback(int pane, int perMille) {
    PaneView view;
    if (!ViewPane(pane, &view))
        return false;
    if (view.mode == 2) {
        CommandMessage m =
            SessionRequest(CPlayBackMdl::kCodeSeek, view.session, view.timePlayback ? kModeTime : kModeFile, 1);
        m.param7 = perMille;
        m.param8 = pane;
        m.param4 = -1;
        Post(m);
    } else if (view.mode == 3) {
        // A local file is moved in the decoder itself, which takes a fraction: 250 per mille
        // becomes 0.25.
        if (CDecodeChannel* channel = Channel(pane))
            channel->SetPlayPos(0, float(perMille / 1000.0));
    }
    // A pane that plays nothing also gives true; false is kept for a pane that does not exist.
    return true;
}

bool CPlaybackHandle::SeekSynchronized(const TimePlaybackEntry& entry) {
    std::vector<int> sessions;
    if (m_synchronised) {
        for (int pane = 0; pane < kPanes; ++pane) {
            PaneView view;
            TimePlaybackEntry stored;
            // A pane that plays by file has no time entry under its session and drops out here.
            if (ViewPane(pane, &view) && view.mode == 2 && Store()->GetTimePlaybackCopy(view.session, &stored))
                sessions.push_back(view.session);
        }
    } else {
        sessions.push_back(entry.nPlayId);
    }
    for (int session : sessions) {
        // The caller may hand a copy: the stored entry gets the new time in either case.
        Store()->SetTimePlaybackFrom(session, entry.tPlayFrom);
        Post(SessionRequest(CPlayBackMdl::kCodeSeek, session, kModeTime, 1));
    }
    // False when the panes are synchronised but none of them plays by time.
    return !sessions.empty();
}

bool CPlaybackHandle::TogglePause(int pane) {
    PaneView view;
    if (!ViewPane(pane, &view))
        return false;
    const bool pausing = view.state != 2;
    if (view.mode == 2) {
        // The pane shows the new state at once, before the module has answered.
        WithPane(pane, [pausing](CPlayWndInfo& p, CPlayWndInfo* linked) {
            p.m_nPlayStatus = pausing ? 2 : 1;
            if (linked)
                linked->CopyFrom(p);
        });
        CommandMessage m = SessionRequest(CPlayBackMdl::kCodePause, view.session,
                                          view.timePlayback ? kModeTime : kModeFile, pausing ? 1 : 0);
        m.param8 = pane;
        m.param4 = view.linked;
        Post(m);
    } else if (view.mode == 3) {
        CDecodeChannel* decoder = DecoderOf(pane);
        // Here only a playing pane pauses and any other state resumes, while for a device session
        // any state but paused pauses.
        const bool pause = view.state == 1;
        // The decoder is asked first and without the pane lock; the status changes only if it
        // agreed.
        if (decoder && decoder->PlayPause(0, pause ? 1 : 0)) {
            WithPane(pane, [pause](CPlayWndInfo& p, CPlayWndInfo* linked) {
                p.m_nPlayStatus = pause ? 2 : 1;
                if (linked)
                    linked->CopyFrom(p);
            });
        }
    }
    return true;
}

bool CPlaybackHandle::ChangeSpeed(int pane, bool faster) {
    PaneView view;
    if (!ViewPane(pane, &view) || (view.mode != 2 && view.mode != 3))
        return false;
    // Refuses a step beyond either end of the range, and any step while the pane is paused.
    if (view.speed == (faster ? kMaxSpeed : kMinSpeed) || view.state == 2)
        return false;
    // Each step doubles or halves: faster from 1024 gives 2048, which goes out as code 1 and value
    // 1.
    const int speed = faster ? view.speed * 2 : view.speed / 2;
    const SpeedStep* step = StepOf(speed);
    if (!step)
        return false; // a speed off the table has no code to send
    if (view.mode == 2) {
        // The playback kind fits as the mode here, as its 0 and 1 are those of file and time.
        CommandMessage m = SessionRequest(CPlayBackMdl::kCodeSpeed, view.session, view.playbackKind);
        m.param3 = step->code;
        m.param7 = step->value;
        Post(m);
    }
    CDecodeChannel* channel = Channel(pane);
    if (!channel)
        return false;
    // The pane's decoder changes pace in both modes; for a device session this comes on top of the
    // request above.
    if (faster)
        channel->PlayFast(0);
    else
        channel->PlaySlow(0);
    WithPane(pane, [speed](CPlayWndInfo& p, CPlayWndInfo* linked) {
        p.m_nSpeed = speed;
        if (linked)
            linked->m_nSpeed = speed;
    });
    return true;
}

bool CPlaybackHandle::PlayFaster(int pane) {
    return ChangeSpeed(pane, true);
}

bool CPlaybackHandle::PlaySlower(int pane) {
    return ChangeSpeed(pane, false);
}

// ---- sound, volume, pictures ----

bool CPlaybackHandle::SetSound(int pane, bool on) {
    PaneView view;
    if (!ViewPane(pane, &view))
        return false;
    CDecodeChannel* channel = Channel(pane);
    if ((view.mode != 2 && view.mode != 3) || !channel) {
        if (!on)
            StopSoundAllPlaySdks(Registry());
        return false;
    }
    // Switching off gives false as well: the result tells whether sound was started, not whether
    // the call worked.
    if (!on) {
        StopSoundAllPlaySdks(Registry());
        WithPane(pane, [](CPlayWndInfo& p, CPlayWndInfo*) { p.m_bSoundOn = 0; });
        return false;
    }
    // While m_nTalkingDevice is set no playback sound is switched on, and what sounds now is left
    // alone.
    if (RuntimeState::GetInstance()->m_nTalkingDevice.load() != 0)
        return false;
    // Everything else falls silent first, so that no second pane sounds along with this one.
    StopSoundAllPlaySdks(Registry());
    WithPane(pane, [](CPlayWndInfo& p, CPlayWndInfo*) { p.m_bSoundOn = 1; });
    return channel->PlaySound(0);
}

bool CPlaybackHandle::SetVolume(int pane, int level) {
    PaneView view;
    if (level < 0 || level > 10 || !ViewPane(pane, &view) || (view.mode != 2 && view.mode != 3))
        return false;
    CDecodeChannel* channel = Channel(pane);
    // Spreads 0 to 10 over 16 bits: 5 becomes 32765 and 10 becomes 65530, which still fits an
    // unsigned short.
    return channel && channel->SetVolume(0, static_cast<unsigned short>(level * 6553));
}

int CPlaybackHandle::GetVolume(int pane) {
    PaneView view;
    CDecodeChannel* channel = Channel(pane);
    if (!ViewPane(pane, &view) || (view.mode != 2 && view.mode != 3) || !channel)
        return 1;
    // The division rounds down, so the 32765 set for level 5 gives 4.
    const int level = (channel->GetVolume(0) & 0xFFFF) * 10 / 65535;
    // Adds back the step lost above, 4 becoming 5 again, and holds a full 65535 at 10. The lowest
    // level returned is thus 1, also for a volume of 0.
    return level < 10 ? level + 1 : 10;
}

int CPlaybackHandle::CapturePicture(int pane, const QString& path, int pictureType) {
    // A linked pane without its own decoder takes the picture from its partner's; 0 means there
    // was no decoder at all.
    CDecodeChannel* decoder = DecoderOf(pane);
    return decoder ? int(decoder->CatchPic(0, path.toUtf8().constData(), pictureType)) : 0;
}

int CPlaybackHandle::SetClipRecording(int pane, const QString& path, int recordMode, bool on) {
    CDecodeChannel* decoder = DecoderOf(pane);
    if (!decoder)
        return 0;
    if (on) {
        // The flag keeps whether the recording began; StopWindow reads it to end a clip still
        // running when a local file stops.
        decoder->m_bClipRecording = decoder->StartDataRecord(0, path.toUtf8().constData(), recordMode);
        return int(decoder->m_bClipRecording);
    }
    decoder->m_bClipRecording = false;
    return int(decoder->StopDataRecord(0));
}

int CPlaybackHandle::ClipRecordError(int pane) {
    CDecodeChannel* decoder = DecoderOf(pane);
    return decoder ? decoder->RecordError() : 0;
}

// ---- stopping ----

bool CPlaybackHandle::StopWindow(int pane) {
    PaneView view;
    if (!ViewPane(pane, &view))
        return false;
    // For a device session the stop is only posted and the pane reset at once; the store entry
    // goes later, with the stop's answer.
    if (view.mode == 2) {
        if (view.timePlayback)
            StopTimePlayback(view.session, 0, false);
        else
            StopFilePlayback(view.session, true, -1, 0, false);
    } else if (view.mode == 3) {
        if (CDecodeChannel* channel = Channel(pane)) {
            // The clip ends first, then the play, then the file, in the reverse order of their
            // start.
            if (channel->m_bClipRecording) {
                channel->StopDataRecord(0);
                channel->m_bClipRecording = false;
            }
            channel->StopPlay(0, 0);
            channel->CloseFile(0);
        }
        // The store entry of a local session is left in place, so that HandleLocalFileEnd can go
        // on to the next file under the same id.
        ResetPane(pane);
    }
    return true;
}

bool CPlaybackHandle::PlayByTimeList(std::vector<TimePlaybackEntry>& entries) {
    for (TimePlaybackEntry& entry : entries)
        PlayByTime(entry);
    // From here on SeekSynchronized moves all panes that play by time, until StopAllWindows ends
    // it.
    m_synchronised = true;
    return true;
}

bool CPlaybackHandle::StopAllWindows() {
    for (int pane = 0; pane < kPanes; ++pane)
        StopWindow(pane);
    m_synchronised = false;
    return true;
}

// ---- local files ----

bool CPlaybackHandle::PlayLocalFile(Series_Play_Info_t record, bool newSession) {
    const int pane = record.nWndNo;
    PaneView view;
    bool started = false;
    if (ViewPane(pane, &view)) {
        // Without newSession the record's id and its store entry are used again, as when the next
        // file of a list follows.
        if (newSession) {
            record.nPlayId = uint32_t(RuntimeState::GetInstance()->NextRequestId());
            Store()->AddFilePlayback(int(record.nPlayId), record);
        }
        StopWindow(pane);
        // A record without a window gets the one the pane had before StopWindow reset it.
        if (!record.pPlayWnd) {
            record.pPlayWnd = view.widget;
            record.hPlayWnd = WId(view.window);
        }
        CDecodeChannel* channel = Channel(pane);
        const RecordFileEntry* file = CurrentFile(record);
        if (channel && file) {
            // The path may fill its field without a terminator, so its length is bounded by the
            // field; the QByteArray supplies the terminator for OpenFileEx.
            const QByteArray path(file->localPath, int(strnlen(file->localPath, sizeof file->localPath)));
            if (channel->OpenFileEx(0, 0, path.constData())) {
                // The play type is asked for only once the file is open, and is kept with the
                // session in the store.
                Store()->SetFilePlaybackPlayType(int(record.nPlayId), channel->PlayType());
                channel->AddWindow(record.pPlayWnd, uint64_t(record.hPlayWnd));
                started = channel->StartPlay(uint64_t(record.hPlayWnd));
                if (started) {
                    channel->SetFileEndCallBack(0, &CPlaybackHandle::LocalFileEndCallback, this);
                    const int session = int(record.nPlayId);
                    // Only a file that really started marks the pane as mode 3; after a failed
                    // open the pane stays as StopWindow left it.
                    WithPane(pane, [session](CPlayWndInfo& p, CPlayWndInfo*) {
                        p.m_bSoundOn = 1;
                        p.m_bAudioChannel = 1;
                        p.m_nMode = 3;
                        p.m_nSessionId = session;
                        p.m_nPlayStatus = 1;
                    });
                }
            }
        }
    }
    // Sent whether or not the file started, because StopWindow may have emptied the pane in either
    // case.
    EmitActiveIfCurrent(pane);
    return started;
}

void CPlaybackHandle::LocalFileEndCallback(int port, void* user) {
    auto* facade = static_cast<CPlaybackHandle*>(user);
    const int pane = port - kFirstChannel;
    // The library's own thread: no decoder call from here (stopping the port waits for this very
    // callback to return), and the store and the panes' decoders belong to the facade's thread.
    // Only the session that plays now is noted, so a later playback of the pane is left alone.
    PaneView view;
    if (!facade || !facade->ViewPane(pane, &view) || view.mode != 3)
        return;
    const int session = view.session;
    facade->RunOnOwnThread([facade, pane, session] { facade->HandleLocalFileEnd(pane, session); });
}

void CPlaybackHandle::RunOnOwnThread(std::function<void()> work) {
    bool post;
    {
        std::lock_guard<std::mutex> guard(m_localWorkLock);
        // Only work that meets an empty queue posts a wake-up; what comes later is taken along by
        // the same run. Test and push happen under one lock, so no work is left without a run to
        // come.
        post = m_localWork.empty();
        m_localWork.push_back(std::move(work));
    }
    // The method is found by its name at run time: it must stay invokable through Qt's
    // meta-object, and a renaming has to change this string too.
    if (post)
        QMetaObject::invokeMethod(this, "RunLocalWork", Qt::QueuedConnection);
}

void CPlaybackHandle::RunLocalWork() {
    std::vector<std::function<void()>> work;
    {
        std::lock_guard<std::mutex> guard(m_localWorkLock);
        // Swapped out so that the steps run without the lock: a step may itself call
        // RunOnOwnThread, which then finds an empty queue and posts a new run.
        work.swap(m_localWork);
    }
    for (const std::function<void()>& step : work)
        step();
}

void CPlaybackHandle::HandleLocalFileEnd(int pane, int sessionId) {
    PaneView view;
    Series_Play_Info_t entry;
    // Time has passed since the end was noted. If the pane was stopped or plays another session by
    // now, this end no longer concerns it.
    if (!ViewPane(pane, &view) || view.mode != 3 || view.session != sessionId ||
        !Store()->GetFilePlaybackCopy(sessionId, &entry))
        return;
    const int current = entry.nFileIndex;
    entry.nFileIndex = current + 1;
    // The new index is stored before anything stops, so the entry already points to the file that
    // follows.
    Store()->SetFilePlaybackIndex(sessionId, entry.nFileIndex);
    StopWindow(pane);
    ResetPane(pane); // the linked pane goes idle with it
    if (IPlaybackPage* page = m_page.load()) {
        page->EmitResetWndBtnStatus(pane);
        page->EmitResetWndBtnStatus(view.linked);
    }
    // In a list of three files the end of index 1 starts index 2, and the end of index 2 leaves
    // the pane idle.
    if (size_t(current + 1) < entry.vecFiles.size())
        PlayLocalFile(entry, false);
}

// ---- answers ----

int CPlaybackHandle::OnResponse(const CommandMessage& request, const CommandMessage& response) {
    // Answers to searches, pauses, seeks and speed changes need nothing done here.
    if (response.code == CPlayBackMdl::kCodeStart)
        OnStartAnswer(request, response);
    else if (response.code == CPlayBackMdl::kCodeStop)
        OnStopAnswer(request);
    return 0;
}

int CPlaybackHandle::OnEvent(const CommandMessage& event) {
    // Progress (event 7) needs nothing of the facade: the page shows it.
    Q_UNUSED(event);
    return 0;
}

void CPlaybackHandle::OnStartAnswer(const CommandMessage& request, const CommandMessage& response) {
    const int session = request.param1;
    const int mode = request.param2;
    const int result = response.result;
    if (mode == kModeDownloadFile || mode == kModeDownloadTime) {
        bool created;
        {
            std::lock_guard<std::mutex> guard(m_targetLock);
            // Taken out on success too, so that a later attempt under the same id is judged by
            // whether the file exists then.
            created = m_newTargets.erase(session) != 0;
        }
        IPlaybackPage* page = m_page.load();
        if (result == 0) {
            if (page)
                page->EmitFlushDownLoadStatus(
                    session, 1, CInitLanguage::GetInstance()->GetText(QStringLiteral("Playback.Down Loading")));
            return;
        }
        // The entry goes after any failed start, so another attempt has to store it again, as
        // DownloadFile and DownloadByTime do.
        if (mode == kModeDownloadFile)
            Store()->RemoveFilePlayback(session);
        else
            Store()->RemoveTimePlayback(session);
        // Only a device that is offline lets the download wait (the list limits the wait); every
        // other reason, the folder's above all, fails it at once and says why.
        if (page && result < 0)
            page->EmitFlushDownLoadStatus(session, result == DownloadFailure::kDeviceOffline ? 0 : 4,
                                          GetResultMessage(response));
        // -10: another download of the channel runs, perhaps into this very file. A file that
        // was there before the start is not this attempt's to delete either.
        if (result != kDownloadRefused && created)
            QFile::remove(QString::fromUtf8(request.text, int(strnlen(request.text, sizeof request.text))));
        return;
    }
    int pane;
    if (mode == kModeTime) {
        TimePlaybackEntry entry;
        // Without an entry the session was dropped while the start was under way, and the pane is
        // left alone.
        if (!Store()->GetTimePlaybackCopy(session, &entry))
            return;
        pane = entry.nWndNo;
        WithPane(pane, [](CPlayWndInfo& p, CPlayWndInfo*) {
            p.m_bPlaybackAnswered = 1;
            p.m_bTimePlaybackPending = 0;
        });
        if (result != 0) {
            // The pane may have gone on to a newer session in the meantime, so it is reset only if
            // it still shows this one.
            ResetPaneOfSession(pane, session);
            Store()->RemoveTimePlayback(session);
        }
    } else if (mode == kModeFile) {
        Series_Play_Info_t entry;
        if (!Store()->GetFilePlaybackCopy(session, &entry))
            return;
        pane = entry.nWndNo;
        WithPane(pane, [](CPlayWndInfo& p, CPlayWndInfo*) { p.m_bPlaybackAnswered = 1; });
        if (result != 0) {
            ResetPaneOfSession(pane, session);
            Store()->RemoveFilePlayback(session);
        }
    } else {
        return;
    }
    EmitActiveIfCurrent(pane);
}

void CPlaybackHandle::OnStopAnswer(const CommandMessage& request) {
    const int session = request.param1;
    const int mode = request.param2;
    const bool suppress = request.param3 != 0;
    const int localEntryId = request.param7;
    IPlaybackPage* page = m_page.load();
    // Both panes were written into the request when the stop was posted; the linked one is -1 when
    // there was none.
    if ((mode == kModeFile || mode == kModeTime) && page) {
        page->EmitResetWndBtnStatus(request.param8);
        page->EmitResetWndBtnStatus(request.param4);
    }
    if (mode == kModeFile || mode == kModeDownloadFile) {
        // deviceId 0 comes with the stop that goes before a change to another file: the start that
        // follows still needs the entry. Time entries below go without this test.
        if (request.deviceId == 0)
            return;
        Store()->RemoveFilePlayback(session);
    } else if (mode == kModeTime || mode == kModeDownloadTime) {
        Store()->RemoveTimePlayback(session);
    } else {
        return;
    }
    // Reached only when the entry was dropped, so a local file waiting for the pane plays after
    // the stop is through.
    ReplayLocalEntry(localEntryId, suppress);
}

void CPlaybackHandle::ReplayLocalEntry(int localEntryId, bool suppress) {
    // An id of 0 means that no local entry was handed along with the stop.
    if (localEntryId == 0 || suppress)
        return;
    Series_Play_Info_t entry;
    if (!Store()->GetFilePlaybackCopy(localEntryId, &entry))
        return;
    // Local files play on the facade's thread, as every other local-file operation does.
    RunOnOwnThread([this, entry] { PlayLocalFile(entry, false); });
}

// ---- timeline ----

void CPlaybackHandle::FillRecordTimeline(uint32_t* timeline, int count, int day, const RecordFileEntry* records, int,
                                         int) {
    if (!timeline || !records)
        return;
    time_t dayStart = 0;
    // With day 0 there is no common day, and the loop takes each record's own.
    if (day != 0 && !DayStartOf(day, &dayStart))
        return;
    for (int i = 0; i < count; ++i) {
        const RecordFileEntry& r = records[i];
        // The day shown: the one given, or the record's own.
        time_t shown = dayStart;
        if (day == 0 && !DayStartOf(r.startTime, &shown))
            continue;
        // A record from the evening before is cut to midnight: 23:00 to 01:00 shown on the second
        // day paints entries 0 to 3599.
        time_t startTime = std::max<time_t>(r.startTime, shown);
        const time_t endTime = r.endTime;
        struct tm start {};
        struct tm end {};
        struct tm first {};
        if (!localtime_r(&startTime, &start) || !localtime_r(&endTime, &end) || !localtime_r(&shown, &first))
            continue;
        if (start.tm_year != first.tm_year || start.tm_yday != first.tm_yday)
            continue; // starts after the day shown
        // A type byte from the device without an entry of its own paints as a plain recording.
        const uint32_t colour = RecordTypeColors[r.recordType < kRecordTypes ? r.recordType : 0];
        const int from = SecondOfDay(start);
        int to;
        // An end on a later day is cut to the end of this one. A record that was over before the
        // day began now ends before its cut start and is passed over.
        if (end.tm_year > start.tm_year || (end.tm_year == start.tm_year && end.tm_yday > start.tm_yday))
            to = CPlayWndInfo::kTimelineEntries - 1;
        else if (endTime < startTime)
            continue;
        else
            to = SecondOfDay(end);
        // One entry stands for one second and the end is left out: 08:00:00 to 08:00:10 paints
        // 28800 to 28809. Where records overlap, the later one in the list stays visible.
        for (int s = from; s < to; ++s)
            timeline[s] = colour;
    }
}
