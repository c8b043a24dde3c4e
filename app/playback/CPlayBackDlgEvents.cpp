// The playback page's handling of the bus's playback events: progress of playbacks and downloads,
// their failures, a playback's pictures stopping and coming again, and the device states.
#include "CPlayBackDlg.h"

#include "BusCodes.h"
#include "CDownloadList.h"
#include "CInitLanguage.h"
#include "CPlaybackHandle.h"
#include "CVideoPane.h"
#include "CommonHelpers.h"
#include "DataCenter.h"
#include "DownloadFailure.h"
#include "IPlaybackListener.h"
#include "LiveViewHandle.h"
#include "PlaybackPaneLook.h"
#include "PlaybackStore.h"
#include "RuntimeState.h"

#include <QDateTime>

#include <algorithm>
#include <cstring>

using namespace PlaybackPaneLook;

// ---- events ----

void CPlayBackDlg::OnPlaybackEvent(const CommandMessage& event) {
    // Device state events end here. For them deviceId names a device, while the playback progress
    // events below carry the session number in the same field, so the two codes must be told apart
    // before session is read.
    if (event.code == kEventDeviceState) {
        OnDeviceState(event.deviceId);
        return;
    }
    if (event.code != kEventPlaybackProgress)
        return;
    // The session number is the key to the store's entries in each branch below. An event whose
    // session the store does not hold stops nothing and tells nothing, but still reaches the
    // facade at the end.
    const int session = event.deviceId;
    if (event.param1 == kSubKindProgress) {
        HandleProgressEvent(event);
    } else if (event.param1 == kSubKindFailed) {
        Series_Play_Info_t file;
        TimePlaybackEntry time;
        switch (event.param2) {
        case kFilePlayback:
            // The store's entry is copied out because the pane and the device are still needed
            // after the stop, for NoteEndedPlayback.
            if (m_store->GetFilePlaybackCopy(session, &file)) {
                TellBrokeOffLater(file.nWndNo);
                m_facade->StopFilePlayback(session, true, -1, 0, false);
                NoteEndedPlayback(file.nWndNo, file.nDevId);
            }
            break;
        case kTimePlayback:
            if (m_store->GetTimePlaybackCopy(session, &time)) {
                TellBrokeOffLater(time.nWndNo);
                m_facade->StopTimePlayback(session, 0, false);
                NoteEndedPlayback(time.nWndNo, time.nDevId);
            }
            break;
        case kFileDownload:
            if (m_store->GetFilePlaybackCopy(session, &file)) {
                // A full disk is handled before the failure is told, so the hold is handed to the
                // GUI thread ahead of the failed status. Both calls come before the stop, while
                // the session still runs.
                HoldDownloadsIfNoSpace(session, event.result);
                TellDownloadFailed(session, event);
                m_facade->StopDownload(session, true);
            }
            break;
        case kTimeDownload:
            if (m_store->GetTimePlaybackCopy(session, &time)) {
                HoldDownloadsIfNoSpace(session, event.result);
                TellDownloadFailed(session, event);
                m_facade->StopDownloadByTime(session, true);
            }
            break;
        default:
            break;
        }
    } else if (event.param1 == IPlaybackListener::kPicturesEvent) {
        TellPictures(event);
    } else if (event.param1 == kSubKindSaved) {
        // strnlen looks no further than the field's own size, so a path that fills the field
        // without a terminating zero is not read past its end.
        const QString path = QString::fromUtf8(event.text, int(strnlen(event.text, sizeof event.text)));
        OnGuiThread([this, session, path] { m_pDownloadList->ShowSavedFile(uint32_t(session), path); });
    }
    // The facade gets each progress event after the page has acted on it, also those of a kind not
    // handled above. A failed session has then already been told to stop.
    m_facade->OnEvent(event);
    // The values are copied out because event is only a reference, which need not outlive this
    // call when the GUI thread runs the lambda.
    const int kind = event.param1, value = event.param7;
    OnGuiThread([this, session, kind, value] { emit sig_PlaybackProgress(session, kind, value); });
}

// Finds the session's pane by asking the store for a file or a time playback, as param2 says.
// Downloads have no pane: for them it stays -1 and the event is dropped.
void CPlayBackDlg::TellPictures(const CommandMessage& event) {
    const int session = event.deviceId;
    int pane = -1;
    Series_Play_Info_t file;
    TimePlaybackEntry time;
    if (event.param2 == kFilePlayback && m_store->GetFilePlaybackCopy(session, &file))
        pane = file.nWndNo;
    else if (event.param2 == kTimePlayback && m_store->GetTimePlaybackCopy(session, &time))
        pane = time.nWndNo;
    if (pane < 0 || pane >= kPanes)
        return;
    const PaneLook look = LookAt(pane);
    // The pane may have gone to another session since the event was sent. Without this check a
    // late event would write its note over the newer playback.
    if (look.session != session || !Plays(look))
        return;
    // The same word as a live pane's whose pictures stopped, on the picture; the playback goes on.
    const QString note = LiveViewHandle::PicturesNote(event.param7);
    // The linked pane gets the same note. A pane without a link needs no case of its own, since
    // the loop skips numbers outside 0 to kPanes - 1, such as -1.
    const int linked = look.linked;
    OnGuiThread([this, pane, linked, note] {
        for (int p : {pane, linked}) {
            if (p >= 0 && p < kPanes)
                m_pVideoPane->SetNote(p, note);
        }
    });
}

// True only for an entry that ends at 23:59:59 local time while a record of its channel runs up to
// that second or beyond. A record from 23:30:00 to 23:59:59 counts, one that ends at 23:59:58 does
// not, nor does one that starts at the end itself.
bool CPlayBackDlg::DayEndsInsideARecording(const TimePlaybackEntry& entry) {
    const QDateTime end = QDateTime::fromSecsSinceEpoch(entry.tEnd);
    if (end.time() != QTime(23, 59, 59))
        return false;
    std::vector<RecordFileEntry> records;
    m_store->CopyRecordsFor(entry.nDevId, entry.nChannel, &records);
    return std::any_of(records.begin(), records.end(), [&entry](const RecordFileEntry& record) {
        return record.startTime < entry.tEnd && record.endTime >= entry.tEnd;
    });
}

void CPlayBackDlg::TellDownloadFailed(int sessionId, const CommandMessage& event) {
    const QString text = GetResultMessage(event);
    // A transfer that broke off, or that the device stopped feeding, is started again (a lost device
    // awaited); the other reasons fail the download.
    if (event.result == DownloadFailure::kBrokeOff || event.result == DownloadFailure::kNoData) {
        // A download no row of the list holds has nothing to start it again: it fails.
        OnGuiThread([this, sessionId, text] {
            if (!m_pDownloadList->BrokeOff(uint32_t(sessionId), text))
                EmitFlushDownLoadStatus(sessionId, kDownloadFailed, text);
        });
        // Whether the transfer is started again or fails is decided in the lambda, so the failed
        // status must not be sent here as well.
        return;
    }
    EmitFlushDownLoadStatus(sessionId, kDownloadFailed, text);
}

void CPlayBackDlg::HoldDownloadsIfNoSpace(int sessionId, int reason) {
    // Both reasons mean that the folder's disk had no room left for the data.
    if (reason != DownloadFailure::kDiskFull && reason != DownloadFailure::kWriteFailed)
        return;
    OnGuiThread([this, sessionId] { m_pDownloadList->HoldForSpace(uint32_t(sessionId)); });
}

// The meaning of param7 depends on the kind: for a file playback it is a share of kProgressDone,
// for a time playback the footage's time in seconds since the epoch.
void CPlayBackDlg::HandleProgressEvent(const CommandMessage& event) {
    const int session = event.deviceId;
    const int value = event.param7;
    Series_Play_Info_t file;
    TimePlaybackEntry time;
    switch (event.param2) {
    case kFilePlayback:
        if (m_store->GetFilePlaybackCopy(session, &file) && LookAt(file.nWndNo).session == session) {
            const int pane = file.nWndNo;
            // The footage's time: as far into the file played as the progress says.
            qint64 footage = 0;
            if (file.nFileIndex >= 0 && size_t(file.nFileIndex) < file.vecFiles.size()) {
                const RecordFileEntry& played = file.vecFiles[size_t(file.nFileIndex)];
                // A record whose end lies before its start counts as having no length, so its
                // footage time stays at the start.
                const qint64 length = std::max<qint64>(0, qint64(played.endTime) - played.startTime);
                footage = played.startTime + length * qBound(0, value, kProgressDone) / kProgressDone;
            }
            OnGuiThread([this, pane, value, footage] {
                // Footage is still 0 when nFileIndex points at no file of the list; the pane then
                // keeps the time it had.
                if (footage > 0)
                    NoteFootageTime(pane, footage);
                emit sig_wndPose(pane, static_cast<unsigned long>(value), false);
            });
            if (value == kProgressDone) {
                // With three files, index 2 is the last, as 2 + 1 reaches 3. Only then is the pane
                // noted as ended; after an earlier file the stop is told that more follow.
                const bool last = file.nFileIndex + 1 >= int(file.vecFiles.size());
                m_facade->StopFilePlayback(session, last, -1, 0, false);
                if (last)
                    NoteEndedPlayback(pane, file.nDevId);
            }
        }
        break;
    case kFileDownload:
        if (!m_store->GetFilePlaybackCopy(session, &file))
            break;
        // A download made for viewing reports no progress and is stopped once it is complete.
        if (!file.bForView)
            EmitDownloadPose(session, value);
        else if (value >= kProgressDone)
            m_facade->StopDownload(session);
        break;
    case kTimePlayback: {
        if (!m_store->GetTimePlaybackCopy(session, &time))
            break;
        const PaneLook look = LookAt(time.nWndNo);
        if (look.session != session)
            break;
        // While the pane is pending, reported times move neither its footage time nor its
        // position. The test for the end further down applies all the same.
        if (!look.pending) {
            const int pane = time.nWndNo;
            // Seconds above 2147483647 arrive as a negative int. The step through uint32_t makes
            // -2147483648 into 2147483648 again, which NoteFootageTime would otherwise ignore as
            // not above 0.
            OnGuiThread([this, pane, value] { NoteFootageTime(pane, qint64(uint32_t(value))); });
        }
        // Only the active pane's position is sent for a time playback, whereas a file playback
        // sends it for its own pane. The signal's last argument is true for a time and false for a
        // share of the file.
        if (time.nWndNo == RuntimeState::GetInstance()->m_nActivePlaybackWnd.load() && !look.pending) {
            const int pane = time.nWndNo;
            OnGuiThread([this, pane, value] {
                emit sig_wndPose(pane, static_cast<unsigned long>(static_cast<uint32_t>(value)), true);
            });
        }
        // Above normal speed the reported time can step over the end.
        if (value >= time.tEnd) {
            const bool dayEnded = DayEndsInsideARecording(time);
            m_facade->StopTimePlayback(session, 0, false);
            NoteEndedPlayback(time.nWndNo, time.nDevId);
            if (dayEnded) {
                // The recording goes on in the next day, which the search did not cover: the pane says so.
                const int pane = time.nWndNo;
                const QString text = LanguageText("Tip.The day ended, search the next day to play on!");
                OnGuiThread([this, pane, text] { TellBrokeOff(pane, -1, text); });
            }
        }
        break;
    }
    case kTimeDownload:
        if (m_store->GetTimePlaybackCopy(session, &time))
            EmitDownloadPose(session, value);
        break;
    default:
        break;
    }
}

