// The control half of the playback page: the toolbar, selections from the result window, playback by
// time and its seek, the progress slider, the bus's answers, the emitters the facade uses, and the
// names of snapshots and clips. The bus's playback events are in CPlayBackDlgEvents.cpp.
#include "CPlayBackDlg.h"

#include "BusCodes.h"
#include "CDevRecordSearchWidget.h"
#include "CDownloadList.h"
#include "CInitLanguage.h"
#include "CMyToolBox.h"
#include "CPlayBackMdl.h"
#include "CPlaybackHandle.h"
#include "CVideoPane.h"
#include "CommonHelpers.h"
#include "DataCenter.h"
#include "DeviceCountLimits.h"
#include "DeviceRef.h"
#include "DownloadFailure.h"
#include "IPlaybackListener.h"
#include "LiveViewHandle.h"
#include "PlaybackFailureText.h"
#include "PlaybackPaneLook.h"
#include "PlaybackStore.h"
#include "RecordFailureNotice.h"
#include "RecordQueryFields.h"
#include "RuntimeState.h"
#include "SafePathComponent.h"
#include "StoragePathLimit.h"
#include "StorageSettings.h"
#include "ThreadHandOver.h"
#include "TipsDlg.h"

#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>

using namespace PlaybackPaneLook;

// ---- emitters and small slots ----

void CPlayBackDlg::ShowWndMessage(int pane, const QString& text) {
    const PaneLook look = LookAt(pane);
    emit sig_SetWndMessage(pane, look.exists && look.mode != 0 ? text : QString());
}

void CPlayBackDlg::EmitResetWndBtnStatus(int pane) {
    if (pane >= 0 && pane < kPanes)
        OnGuiThread([this, pane] { emit sig_ResetWndBtnStatus(pane); });
}

void CPlayBackDlg::EmitFlushDownLoadStatus(int sessionId, int state, const QString& text) {
    OnGuiThread([this, sessionId, state, text] {
        emit sig_FlushDownLoadStatus(static_cast<unsigned long>(static_cast<uint32_t>(sessionId)), state, text);
    });
}

void CPlayBackDlg::EmitDownloadPose(int sessionId, int position) {
    OnGuiThread([this, sessionId, position] {
        emit m_pDownloadList->sig_downLoadPose(static_cast<unsigned long>(static_cast<uint32_t>(sessionId)), position);
    });
}

void CPlayBackDlg::slot_SetWndPose(int pane, unsigned long value, bool isTime) {
    if (!isTime) {
        int position = int(qMin<unsigned long>(value, kProgressDone));
        if (pane >= 0 && pane < kPanes && m_sought[pane] >= 0) {
            // Positions from before a seek still come: the slider stays at the point sought until the
            // playback has passed it.
            if (position < m_sought[pane] && position != kProgressDone)
                position = m_sought[pane];
            else
                m_sought[pane] = -1;
        }
        // The whole file shown: the slider at its end.
        m_pVideoPane->SetProgressValue(pane, position == kProgressDone ? kSliderEnd : position);
        return;
    }
    const QTime time = QDateTime::fromSecsSinceEpoch(qint64(value)).time();
    m_pVideoPane->SetTimerSliderPose(short(time.hour()), short(time.minute()), short(time.second()));
}

void CPlayBackDlg::slot_Messagebox(QString title, QString text) {
    TipsDlg tip(this);
    tip.ShowTip(text, title, true, 0);
}

void CPlayBackDlg::Prompt(const char* key) {
    slot_Messagebox(LanguageText("System.Prompt"), LanguageText(key));
}

void CPlayBackDlg::ResetPaneLook(int pane) {
    m_pVideoPane->ResetWnd(pane);
    // The reset greys the toolbar's time bar: it keeps the colours of the last search.
    if (pane == m_pVideoPane->GetCurrentWnd())
        m_pVideoPane->SetTimerPeriod(m_dayColors.data());
    if (pane >= 0 && pane < kPanes && !m_lostText[pane].isEmpty())
        emit sig_SetWndMessage(pane, m_lostText[pane]);
}

QDateTime CPlayBackDlg::Now() const {
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

void CPlayBackDlg::slot_ResetWndBtnStatus(int pane) {
    ResetPaneLook(pane);
    // The pane's playback is over, and with it any clip it recorded.
    if (LookAt(pane).mode == 0) {
        EndClip(pane);
        if (pane >= 0 && pane < kPanes)
            m_footage[pane] = 0;
    }
    PutGridBackWhenIdle(pane);
}

void CPlayBackDlg::PutGridBackWhenIdle(int pane) {
    // The grid a time playback replaced comes back once every pane it played in is idle again.
    const auto idle = [](int p) { return LookAt(p).mode == 0; };
    if (m_nGridBefore > 0 && std::find(m_gridPanes.begin(), m_gridPanes.end(), pane) != m_gridPanes.end() &&
        std::all_of(m_gridPanes.begin(), m_gridPanes.end(), idle)) {
        const int grid = m_nGridBefore;
        m_nGridBefore = 0;
        m_gridPanes.clear();
        ShowPanes(grid);
    }
}

QString CPlayBackDlg::BeingDownloadedText(int deviceId, int channel) {
    return LanguageText("Tip.%1: channel %2 is being downloaded")
        .arg(PlaybackFailureText::DeviceName(deviceId), QString::number(channel + 1));
}

bool CPlayBackDlg::RefuseWhileDownloaded(int deviceId, int channel) {
    if (!m_pDownloadList->Downloads(deviceId, channel))
        return false;
    const QString text = BeingDownloadedText(deviceId, channel);
    qInfo().noquote() << "Playback refused:" << text;
    slot_Messagebox(LanguageText("System.Prompt"), text);
    return true;
}

void CPlayBackDlg::ClearLostText(int pane) {
    if (pane < 0 || pane >= kPanes)
        return;
    m_ended[pane] = EndedPlayback();
    m_lostDevice[pane] = 0;
    m_brokeText[pane].clear();
    m_sought[pane] = -1;
    if (m_lostText[pane].isEmpty())
        return;
    m_lostText[pane].clear();
    emit sig_SetWndMessage(pane, QString());
}

void CPlayBackDlg::TellBrokeOffLater(int pane) {
    // The pane's link, device and channel are read before its stop undoes them.
    const PaneLook look = LookAt(pane);
    const PlaybackFailureText::Cause cause = PlaybackFailureText::CauseOfLoss(look.deviceId);
    const QString text = PlaybackFailureText::PlaybackBrokeOff(look.deviceId, look.channel, cause);
    qInfo().noquote() << QStringLiteral("the playback of %1 channel %2 in pane %3 broke off: %4")
                                .arg(PlaybackFailureText::DeviceName(look.deviceId))
                                .arg(look.channel + 1)
                                .arg(pane + 1)
                                .arg(QLatin1String(PlaybackFailureText::CauseLogText(cause)));
    const int linked = look.linked;
    OnGuiThread([this, pane, linked, text] { TellBrokeOff(pane, linked, text); });
}

void CPlayBackDlg::TellBrokeOff(int pane, int linked, const QString& text) {
    for (int p : {pane, linked}) {
        if (p < 0 || p >= kPanes)
            continue;
        m_lostText[p] = text;
        m_brokeText[p] = text;
        m_lostDevice[p] = 0;
        emit sig_SetWndMessage(p, text);
    }
}

void CPlayBackDlg::ClearLossOf(int deviceId) {
    for (int pane = 0; pane < kPanes; ++pane) {
        if (m_lostDevice[pane] != deviceId || LookAt(pane).mode != 0)
            continue;
        if (m_brokeText[pane].isEmpty()) {
            ClearLostText(pane);
            continue;
        }
        // The loss goes; that the pane's playback broke off stays until the pane is used again.
        m_lostText[pane] = m_brokeText[pane];
        m_lostDevice[pane] = 0;
        emit sig_SetWndMessage(pane, m_lostText[pane]);
    }
}

void CPlayBackDlg::OnDeviceState(int deviceId) {
    if (DataCenter::GetInstance()->GetDeviceStatus(deviceId) == kDeviceOnline) {
        OnGuiThread([this, deviceId] { ClearLossOf(deviceId); });
        return;
    }
    OnGuiThread([this, deviceId] {
        StopPlaybacksOfDevice(deviceId, true);
        m_pDownloadList->DeviceLost(deviceId);
    });
}

void CPlayBackDlg::NoteEndedPlayback(int pane, int deviceId) {
    if (pane < 0 || pane >= kPanes)
        return;
    OnGuiThread([this, pane, deviceId] {
        m_ended[pane].deviceId = deviceId;
        m_ended[pane].since.start();
        // A device known lost already is told at once.
        if (DataCenter::GetInstance()->GetDeviceStatus(deviceId) != kDeviceOnline)
            StopPlaybacksOfDevice(deviceId, true);
    });
}

void CPlayBackDlg::StopPlaybacksOfDevice(int deviceId, bool lost) {
    std::vector<int> owners;  // the panes whose sessions stop
    std::vector<int> stopped; // the panes whose look goes back to idle
    std::vector<int> told;    // the panes the loss is told in
    std::vector<int> cut;     // the panes whose playback the loss breaks off
    PaneLook played[kPanes];  // what each pane played before the stops
    for (int pane = 0; pane < kPanes; ++pane) {
        const PaneLook look = LookAt(pane);
        played[pane] = look;
        if (look.exists && look.mode != 0)
            cut.push_back(pane);
        // The pane that owns a linked pair's session stops both.
        if (look.exists && look.mode == 2 && look.deviceId == deviceId && (look.linked < 0 || look.primary)) {
            owners.push_back(pane);
            stopped.push_back(pane);
            told.push_back(pane);
            if (look.linked >= 0 && look.linked < kPanes) {
                stopped.push_back(look.linked);
                told.push_back(look.linked);
            }
        } else if (lost && look.exists && look.mode == 0 && m_ended[pane].deviceId == deviceId &&
                   m_ended[pane].since.isValid() && !m_ended[pane].since.hasExpired(kLossAfterEndMs)) {
            // Its playback ended on its own just before the loss was known: the loss is why.
            told.push_back(pane);
        }
    }
    if (told.empty())
        return;
    if (!owners.empty() && m_facade->IsSynchronised()) {
        // Every pane stops with it: those of other devices say why.
        for (int pane = 0; pane < kPanes; ++pane) {
            if (LookAt(pane).mode != 0 && std::find(told.begin(), told.end(), pane) == told.end())
                told.push_back(pane);
        }
        m_facade->StopAllWindows();
        stopped.clear();
        for (int pane = 0; pane < kPanes; ++pane)
            stopped.push_back(pane);
    } else {
        for (int pane : owners)
            m_facade->StopWindow(pane);
    }
    if (lost) {
        QString text = LanguageText("Alarm.Disconnect");
        {
            const DeviceRef device{DataCenter::GetInstance()->GetDevice(deviceId)};
            if (device)
                text = DeviceTitleName(*device) + QLatin1Char(' ') + text;
        }
        for (int pane : told) {
            if (std::find(cut.begin(), cut.end(), pane) != cut.end() &&
                std::find(stopped.begin(), stopped.end(), pane) != stopped.end()) {
                // A pane of another device stopped with the synchronised ones: its playback was cut.
                const PaneLook& look = played[pane];
                const auto cause = look.deviceId == deviceId ? PlaybackFailureText::kOffline
                                                             : PlaybackFailureText::kLinkCut;
                m_brokeText[pane] = PlaybackFailureText::PlaybackBrokeOff(look.deviceId, look.channel, cause);
                qInfo().noquote() << QStringLiteral("the playback of %1 channel %2 in pane %3 broke off: %4")
                                            .arg(PlaybackFailureText::DeviceName(look.deviceId))
                                            .arg(look.channel + 1)
                                            .arg(pane + 1)
                                            .arg(QLatin1String(PlaybackFailureText::CauseLogText(cause)));
            }
            m_lostText[pane] = text;
            m_lostDevice[pane] = deviceId;
            m_ended[pane] = EndedPlayback();
            if (std::find(stopped.begin(), stopped.end(), pane) == stopped.end())
                emit sig_SetWndMessage(pane, text);
        }
    }
    for (int pane : stopped)
        EmitResetWndBtnStatus(pane);
}

void CPlayBackDlg::ShowPanes(int count) {
    m_nShownPanes = count;
    m_pVideoPane->SetShowWndNo(count);
    emit sig_ShowwndNo(count);
}

void CPlayBackDlg::slot_SetWndBtnStatus(int pane, Btn_type_EX button, int state) {
    m_pVideoPane->SetWndBtnState(pane, button, state);
}

void CPlayBackDlg::slot_SetWndMessage(int pane, QString text) {
    m_pVideoPane->SetMessage(pane, text);
}

void CPlayBackDlg::slot_SetSpeedInfo(int pane, int speed) {
    m_pVideoPane->SetSpeedInfo(pane, speed);
}

void CPlayBackDlg::slot_VoiceChange(int pane, int level) {
    m_facade->SetVolume(pane, level);
}

void CPlayBackDlg::slot_chanelListChange(long, int, QDateTime begin, QDateTime, int queryId) {
    RQ_Record_Result_Info result;
    if (m_store->GetRecordResult(queryId, &result) != 0)
        result = RQ_Record_Result_Info();
    ShowRecords(result, begin.isValid() ? int(begin.toSecsSinceEpoch()) : 0);
}

// ---- toolbar ----

void CPlayBackDlg::TargetOf(int pane, int* target, int* partner) const {
    const PaneLook look = LookAt(pane);
    *target = pane;
    *partner = -1;
    if (look.linked >= 0) {
        *partner = look.linked;
        *target = look.primary ? pane : look.linked;
    }
}

void CPlayBackDlg::slot_BtnClicked(int pane, Btn_type_EX button) {
    if (button == BTN_LAYOUT4 || button == BTN_LAYOUT8) {
        m_nGridBefore = 0; // the operator chose a grid
        m_gridPanes.clear();
        ShowPanes(button == BTN_LAYOUT4 ? 4 : 8);
        return;
    }
    const PaneLook look = LookAt(pane);
    if (!look.exists || look.mode == 0)
        ResetPaneLook(pane);
    if (button == BTN_OPENFILE) {
        if (look.exists) {
            ClearLostText(pane);
            OpenLocalFile(pane);
        }
        return;
    }
    if (!look.exists || !Plays(look))
        return;
    const bool synchronised = m_facade->IsSynchronised();
    switch (button) {
    case BTN_STOP:
        if (synchronised) {
            m_facade->StopAllWindows();
            for (int i = 0; i < kPanes; ++i)
                EmitResetWndBtnStatus(i);
        } else {
            int target = pane, partner = -1;
            TargetOf(pane, &target, &partner);
            m_facade->StopWindow(target);
            EmitResetWndBtnStatus(pane);
            EmitResetWndBtnStatus(partner);
        }
        break;
    case BTN_RECORD: {
        StorageSettings storage;
        DataCenter::GetInstance()->GetStorageSettings(&storage);
        if (look.recording) {
            m_facade->SetClipRecording(pane, QString(), 0, false);
            ChangePane(pane, [](CPlayWndInfo& p) { p.m_bRecording = 0; });
            SetPaneButtonState(pane, BTN_RECORD, 0);
            EndClip(pane);
            break;
        }
        QString path;
        if (!MakeLocalFileName(kClip, pane, &path, storage.RecordType))
            break;
        if (!StoragePathLimit::PathFits(path)) {
            TellClipFailure(ENAMETOOLONG);
            break;
        }
        if (!m_facade->SetClipRecording(pane, path, storage.RecordType, true)) {
            TellClipFailure(m_facade->ClipRecordError(pane));
            break;
        }
        ChangePane(pane, [](CPlayWndInfo& p) { p.m_bRecording = 1; });
        SetPaneButtonState(pane, BTN_RECORD, 1);
        if (look.mode == 2) // a clip of a device's recording
            m_clips[pane] = {path, look.deviceId, look.channel, Now().toSecsSinceEpoch(), FootageTime(pane)};
        m_clipWatch->start();
        break;
    }
    case BTN_CAPTURE: {
        StorageSettings storage;
        DataCenter::GetInstance()->GetStorageSettings(&storage);
        QString path;
        if (MakeLocalFileName(kSnapshot, pane, &path, storage.PictureFormat) &&
            m_facade->CapturePicture(pane, path, storage.PictureFormat) != 0 && look.mode == 2)
            IndexSnapshot(pane, path);
        break;
    }
    case BTN_AUDIO: {
        m_facade->SetSound(pane, !look.sound);
        const bool on = LookAt(pane).sound;
        SetPaneButtonState(pane, BTN_AUDIO, on ? 1 : 0);
        if (on)
            m_pVideoPane->SetVoiceValue(pane, m_facade->GetVolume(pane));
        break;
    }
    case BTN_PLAY:
        if (synchronised) {
            for (int i = 0; i < kPanes; ++i) {
                m_facade->TogglePause(i);
                const PaneLook after = LookAt(i);
                if (after.exists && after.mode != 0)
                    SetPaneButtonState(i, BTN_PLAY, after.state != 1 ? 1 : 0);
            }
        } else {
            SetPaneButtonState(pane, BTN_PLAY, look.state == 1 ? 1 : 0);
            m_facade->TogglePause(pane);
        }
        break;
    case BTN_FAST:
    case BTN_SLOW: {
        const bool faster = button == BTN_FAST;
        auto change = [this, faster](int i) { return faster ? m_facade->PlayFaster(i) : m_facade->PlaySlower(i); };
        if (synchronised) {
            for (int i = 0; i < kPanes; ++i) {
                if (change(i))
                    emit sig_SetSpeedInfo(i, LookAt(i).speed);
            }
            break;
        }
        int target = pane, partner = -1;
        TargetOf(pane, &target, &partner);
        if (!change(target))
            break;
        const int speed = LookAt(target).speed;
        emit sig_SetSpeedInfo(pane, speed);
        if (partner >= 0)
            emit sig_SetSpeedInfo(partner, speed);
        break;
    }
    default:
        break;
    }
}

void CPlayBackDlg::OpenLocalFile(int pane) {
    if (m_facade->IsSynchronised()) {
        Prompt("Tip.Multiplaying now,please first close multiplay!");
        return;
    }
    const QString caption = LanguageText("Select Files");
    const QString filter = QStringLiteral("records (*.dav *.h264 *.264 *.avi)");
    const QString file = m_fileAsker ? m_fileAsker(this, caption, QDir::currentPath(), filter)
                                     : QFileDialog::getOpenFileName(this, caption, QDir::currentPath(), filter);
    if (file.isEmpty())
        return;
    const QByteArray utf8 = file.toUtf8();
    if (utf8.size() > kMaxLocalPathBytes) {
        Prompt("Tip.Open file failed!");
        return;
    }
    RecordFileEntry entry;
    std::memset(&entry, 0, sizeof entry);
    std::memcpy(entry.localPath, utf8.constData(), size_t(utf8.size()));
    const PaneLook look = LookAt(pane);
    Series_Play_Info_t selection;
    selection.vecFiles = {entry};
    selection.nWndNo = pane;
    selection.pPlayWnd = look.widget;
    selection.hPlayWnd = WId(look.window);
    selection.nReserved2 = 0;
    m_facade->PlayLocalFile(selection, true);
}

// ---- selections, playback by time, seeking ----

QString CPlayBackDlg::ViewPictureFolder() {
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/velmo-view-XXXXXX"));
    return folder.isValid() ? folder.path() : QString();
}

void CPlayBackDlg::slot_StartFilePlayback(Series_Play_Info_t selection) {
    if (m_facade->IsSynchronised())
        m_facade->StopAllWindows();
    const int pane = RuntimeState::GetInstance()->m_nActivePlaybackWnd.load();
    const PaneLook look = LookAt(pane);
    if (!look.exists) {
        Prompt("Tip.Please select one Window!");
        return;
    }
    selection.pPlayWnd = look.widget;
    selection.nWndNo = pane;
    selection.hPlayWnd = WId(look.window);
    ClearLostText(pane);
    if (selection.nSource != 0) {
        if (!selection.bPic) {
            m_facade->PlayLocalFile(selection, true);
        } else if (!selection.vecFiles.empty()) {
            const RecordFileEntry& first = selection.vecFiles.front();
            const QString name =
                QString::fromUtf8(first.localPath, int(qstrnlen(first.localPath, sizeof first.localPath)));
            const QUrl url = QUrl::fromLocalFile(name);
            if (m_urlOpener)
                m_urlOpener(url);
            else
                QDesktopServices::openUrl(url);
        }
        return;
    }
    // A download of the channel runs: the playback waits for it, the operator told why.
    if (RefuseWhileDownloaded(selection.nDevId, selection.nChannel))
        return;
    if (!selection.bPic) {
        m_facade->PlayByFile(selection);
        return;
    }
    const QString folder = ViewPictureFolder();
    if (folder.isEmpty())
        return;
    const int session = RuntimeState::GetInstance()->NextRequestId();
    m_facade->DownloadFile(selection, QStringLiteral("%1/%2.jpg").arg(folder).arg(session), session);
}

void CPlayBackDlg::slot_StartTimePlayback() {
    const int pane = RuntimeState::GetInstance()->m_nActivePlaybackWnd.load();
    const PaneLook look = LookAt(pane);
    if (!look.exists) {
        Prompt("Tip.Please select one Window!");
        return;
    }
    if (look.mode == 2 || look.byTime) {
        slot_SeekTimePlayback(pane);
        return;
    }
    if (m_facade->IsSynchronised()) {
        m_facade->StopAllWindows();
        return;
    }
    if (m_pToolBox->CurrentWidget() != m_pDevRecord)
        return;
    short hour = 0, minute = 0, second = 0, endHour = 0, endMinute = 0, endSecond = 0;
    m_pVideoPane->GetSelectedTime(hour, minute, second, endHour, endMinute, endSecond);
    TimePlaybackEntry entries[kPanes];
    bool several = false;
    const int count = m_pDevRecord->BuildTimePlaybackList(entries, hour, minute, second, &several);
    if (count < 1)
        return;
    // A channel being downloaded: nothing starts and the grid stays as it is.
    for (int i = 0; i < (several ? std::min(count, int(kPanes)) : 1); ++i)
        if (RefuseWhileDownloaded(entries[i].nDevId, entries[i].nChannel))
            return;
    if (!several) {
        entries[0].nWndNo = pane;
        ClearLostText(pane);
        entries[0].pPlayWnd = look.widget;
        entries[0].hPlayWnd = WId(look.window);
        if (!m_facade->PlayByTime(entries[0]))
            return;
        ShowTimePlaybackGrid(1, {pane});
        return;
    }
    std::vector<TimePlaybackEntry> list;
    std::vector<int> panes;
    for (int i = 0; i < count && i < kPanes; ++i) {
        const PaneLook target = LookAt(i);
        entries[i].nWndNo = i;
        ClearLostText(i);
        entries[i].pPlayWnd = target.widget;
        entries[i].hPlayWnd = WId(target.window);
        list.push_back(entries[i]);
        panes.push_back(i);
    }
    ShowTimePlaybackGrid(count < 4 ? 4 : count == 5 ? 6 : count, std::move(panes));
    m_facade->PlayByTimeList(list);
}

void CPlayBackDlg::ShowTimePlaybackGrid(int count, std::vector<int> panes) {
    // A playback that follows another keeps the grid the first one replaced.
    if (m_nGridBefore == 0)
        m_nGridBefore = m_nShownPanes;
    m_gridPanes = std::move(panes);
    if (count != 1 || m_gridPanes.size() != 1) {
        ShowPanes(count);
        return;
    }
    // One channel plays in the pane chosen, whichever it is: that pane alone fills the grid.
    m_nShownPanes = 1;
    m_pVideoPane->ShowSinglePane(m_gridPanes.front());
    emit sig_ShowwndNo(1);
}

void CPlayBackDlg::slot_SeekTimePlayback(int pane) {
    const PaneLook look = LookAt(pane);
    TimePlaybackEntry entry;
    if (look.mode != 2 || !m_store->GetTimePlaybackCopy(look.session, &entry))
        return;
    short hour = 0, minute = 0, second = 0, endHour = 0, endMinute = 0, endSecond = 0;
    m_pVideoPane->GetSelectedTime(hour, minute, second, endHour, endMinute, endSecond);
    // The day the time bar shows: the one the playback started on, also once it runs past midnight.
    const QDate day = QDateTime::fromSecsSinceEpoch(entry.tStart).date();
    entry.tPlayFrom = int32_t(QDateTime(day, QTime(hour, minute, second)).toSecsSinceEpoch());
    m_store->SetTimePlaybackFrom(look.session, entry.tPlayFrom);
    m_facade->SeekSynchronized(entry);
}

void CPlayBackDlg::slot_SliderMoved(int pane, int position) {
    const auto seek = [this, position](int p) {
        if (p >= 0 && p < kPanes && LookAt(p).mode == 2)
            m_sought[p] = position;
        m_facade->SeekPlayback(p, position);
    };
    if (!m_facade->IsSynchronised()) {
        seek(pane);
        return;
    }
    for (int i = 0; i < kPanes; ++i)
        seek(i);
}

// ---- answers ----

void CPlayBackDlg::OnRequestResult(const CommandMessage& request, const CommandMessage& response) {
    switch (request.code) {
    case CPlayBackMdl::kCodeQueryRecords:
        // The panel, the day colours and the time bar belong to the GUI thread.
        OnGuiThread([this, request, response] { OnQueryResult(request, response); });
        break;
    case CPlayBackMdl::kCodeStart: {
        int deviceId = 0, channel = -1;
        const int refused = RefusedPane(request, response, &deviceId, &channel);
        m_facade->OnResponse(request, response);
        // A playback the device or the client refused leaves the pane idle: it says why.
        if (refused >= 0) {
            const QString text = GetOpenRecordErrorText(403, response.result);
            const int result = response.result;
            OnGuiThread([this, refused, text, deviceId, channel, result] {
                // A refused start leaves the grid as it was before it.
                PutGridBackWhenIdle(refused);
                // The device was lost while the playback opened: the loss, told on the pane meanwhile,
                // is the cause, and its text stays.
                if (m_lostDevice[refused] == deviceId && !m_lostText[refused].isEmpty() &&
                    DataCenter::GetInstance()->GetDeviceStatus(deviceId) != kDeviceOnline)
                    return;
                // The channel runs already: a download of it is the cause when one runs.
                TellBrokeOff(refused, -1,
                             result == CPlaybackHandle::kDownloadRefused && channel >= 0 &&
                                     m_pDownloadList->Downloads(deviceId, channel)
                                 ? BeingDownloadedText(deviceId, channel)
                                 : text);
                // The connection may have gone during the open, its loss not known yet: when it comes,
                // the loss is why, as for a playback that ended on its own just before.
                NoteEndedPlayback(refused, deviceId);
            });
        }
        break;
    }
    case CPlayBackMdl::kCodeStop:
        m_facade->OnResponse(request, response);
        break;
    case CPlayBackMdl::kCodeSeek:
        OnSeekDone(request);
        break;
    default:
        break;
    }
}

int CPlayBackDlg::RefusedPane(const CommandMessage& request, const CommandMessage& response, int* deviceId,
                              int* channel) const {
    if (response.result == 0)
        return -1;
    const int session = request.param1;
    int pane = -1;
    Series_Play_Info_t file;
    TimePlaybackEntry time;
    if (request.param2 == kFilePlayback && m_store->GetFilePlaybackCopy(session, &file)) {
        pane = file.nWndNo;
        *deviceId = file.nDevId;
        *channel = file.nChannel;
    } else if (request.param2 == kTimePlayback && m_store->GetTimePlaybackCopy(session, &time)) {
        pane = time.nWndNo;
        *deviceId = time.nDevId;
        *channel = time.nChannel;
    }
    return pane >= 0 && pane < kPanes && LookAt(pane).session == session ? pane : -1;
}

void CPlayBackDlg::OnGuiThread(std::function<void()> work) {
    if (QThread::currentThread() == thread())
        work();
    else
        m_handOver->Post(std::move(work));
}

void CPlayBackDlg::OnSeekDone(const CommandMessage& request) {
    // A synchronised seek names only the session: the pane is the one that plays it.
    const int session = request.param1;
    int pane = -1;
    if (request.param8 >= 0 && request.param8 < kPanes && LookAt(request.param8).session == session)
        pane = request.param8;
    for (int i = 0; i < kPanes && pane < 0; ++i) {
        const PaneLook look = LookAt(i);
        if (look.mode != 0 && look.session == session && (look.linked < 0 || look.primary))
            pane = i;
    }
    if (pane < 0)
        return;
    // The playback goes on from the point sought at the speed it had (the module steps the re-opened
    // stream back to it); the toolbar shows that speed.
    const int linked = LookAt(pane).linked;
    int speed = CPlaybackHandle::kNormalSpeed;
    ChangePane(pane, [&speed](CPlayWndInfo& p) {
        if (p.m_nSpeed > 0)
            speed = p.m_nSpeed;
        p.m_nPlayStatus = 1;
        p.m_bTimePlaybackPending = 0;
    });
    if (linked >= 0)
        ChangePane(linked, [speed](CPlayWndInfo& p) { p.m_nSpeed = speed; });
    OnGuiThread([this, pane, linked, speed] {
        emit sig_SetSpeedInfo(pane, speed);
        emit sig_SetWndBtnStatus(pane, BTN_PLAY, 0);
        if (linked >= 0)
            emit sig_SetSpeedInfo(linked, speed);
    });
}

void CPlayBackDlg::OnQueryResult(const CommandMessage& request, const CommandMessage& response) {
    const int id = request.param1;
    RecordQueryInfo query;
    if (m_store->GetRecordQuery(id, &query) != 0) {
        m_pDevRecord->PostNextQuery();
        return;
    }
    m_nLastQueryDevice = query.deviceId;
    m_nLastQueryChannel = query.channel;
    auto drop = [this, id] {
        m_store->RemoveRecordQuery(id);
        m_store->RemoveRecordResult(id);
    };
    if (id != m_pDevRecord->CurrentRequestId()) {
        drop();
        m_pDevRecord->EnableSearch(true);
        return;
    }
    // The result window lists the search's first query: its labels, rows and the time bar change
    // together, whatever the answer, so that they never show another search's records.
    const bool listed = m_pDevRecord->GetQueryId(0, false) == id;
    auto show = [this, listed, id, &query](const RQ_Record_Result_Info& records) {
        if (!listed)
            return;
        m_pDevRecord->AnnounceAnswer(id);
        ShowRecords(records, query.startTime);
    };
    RQ_Record_Result_Info result;
    if (response.result != 0 || m_store->GetRecordResult(id, &result) != 0) {
        const bool served = response.result != CPlayBackMdl::kQueryNotServed;
        drop();
        show(RQ_Record_Result_Info());
        emit sig_Messagebox(LanguageText("System.Prompt"),
                            served ? SearchFailureText(query, response.result)
                                   : LanguageText("Tip.Record search not supported"));
        m_pDevRecord->PostNextQuery();
        return;
    }
    if (result.nCount > 0 && ContinueQuery(id, query, result))
        return;
    show(result);
    if (result.nCount <= 0)
        emit sig_Messagebox(LanguageText("System.Prompt"),
                            LanguageText(RecordQueryFields::IsPicture(query) ? "Tip.No Picture" : "Tip.No record"));
    m_pDevRecord->PostNextQuery();
}

QString CPlayBackDlg::SearchFailureText(const RecordQueryInfo& query, int result) {
    // Not logged in at the start: offline. Lost since: the connection was cut. Else the device did
    // not give the answer.
    using namespace PlaybackFailureText;
    const Cause cause = result == CPlayBackMdl::kQueryDeviceOffline ? kOffline
                        : CauseOfLoss(query.deviceId) == kOffline  ? kLinkCut
                                                                   : kNoAnswer;
    qInfo().noquote() << QStringLiteral("the record search of %1 channel %2 failed: %3")
                                .arg(DeviceName(query.deviceId))
                                .arg(query.channel + 1)
                                .arg(QLatin1String(CauseLogText(cause)));
    return SearchFailed(query.deviceId, query.channel, cause);
}

bool CPlayBackDlg::ContinueQuery(int id, const RecordQueryInfo& query, const RQ_Record_Result_Info& result) {
    // An answer that filled the query's maximum need not be the device's last: the same query is asked
    // again from the end of the latest record it brought, and the answers join under the one id.
    if (query.maxResults <= 0 || result.nNewCount < query.maxResults || result.nNewCount > result.nCount ||
        !result.pRecords)
        return false;
    // A device that always has more is asked no further once the next answer would pass the bound
    // of one search's entries: what came is shown.
    if (int64_t(result.nCount) + query.maxResults > DeviceCountLimits::kMaxRecordEntries) {
        qDebug("record search %d of device %d channel %d ends at %d records: the device still lists more", id,
               query.deviceId, query.channel + 1, result.nCount);
        return false;
    }
    int32_t lastEnd = 0;
    for (int i = result.nCount - result.nNewCount; i < result.nCount; ++i)
        lastEnd = std::max(lastEnd, result.pRecords[i].endTime);
    if (lastEnd <= query.startTime || lastEnd >= query.endTime)
        return false;
    if (m_store->SetRecordQueryStart(id, lastEnd) != 0)
        return false;
    m_facade->QueryRecords(id);
    return true;
}

void CPlayBackDlg::ShowRecords(const RQ_Record_Result_Info& result, int day) {
    if (result.nCount > 0)
        emit sig_ShowDevRecords(result);
    else
        emit sig_ClearSearchResult();
    const int pane = RuntimeState::GetInstance()->m_nActivePlaybackWnd.load();
    const PaneLook look = LookAt(pane);
    bool matched = false;
    if (look.exists && look.mode == 2 && look.byTime) {
        if (look.deviceId != m_nLastQueryDevice || look.channel != m_nLastQueryChannel)
            return; // the time bar keeps the colours of the channel the pane plays
        matched = true;
    }
    ClearTimeline();
    CPlaybackHandle::FillRecordTimeline(m_dayColors.data(), result.nCount, day, result.pRecords);
    if (matched)
        ChangePane(pane, [this](CPlayWndInfo& p) { p.SaveLastFrame(m_dayColors.data()); });
    m_pVideoPane->SetTimerPeriod(m_dayColors.data());
}

void CPlayBackDlg::ClearTimeline() {
    m_dayColors.fill(qRgb(128, 128, 128));
}

// ---- clip recording ----

void CPlayBackDlg::TellClipFailure(int error) {
    StorageSettings storage;
    DataCenter::GetInstance()->GetStorageSettings(&storage);
    slot_Messagebox(
        LanguageText("System.Prompt"),
        RecordFailureNotice::Prompt(LanguageText(RecordFailureNotice::KeyOf(error)), storage.HandleRecordPath));
}

void CPlayBackDlg::EndFailedClips() {
    bool recording = false;
    int failure = 0;
    for (int pane = 0; pane < kPanes; ++pane) {
        if (!LookAt(pane).recording)
            continue;
        const int error = m_facade->ClipRecordError(pane);
        if (error == 0) {
            recording = true;
            continue;
        }
        qDebug("clip recording of playback pane %d ended: the file takes no more data (%s)", pane,
               std::strerror(error));
        m_facade->SetClipRecording(pane, QString(), 0, false);
        ChangePane(pane, [](CPlayWndInfo& p) { p.m_bRecording = 0; });
        SetPaneButtonState(pane, BTN_RECORD, 0);
        EndClip(pane);
        failure = error;
    }
    if (!recording)
        m_clipWatch->stop();
    // Clips that end in one pass end for one cause: told once.
    if (failure != 0)
        TellClipFailure(failure);
}

// ---- names ----

bool CPlayBackDlg::MakeLocalFileName(int kind, int pane, QString* path, int format) {
    const QString stamp = Now().toString(QStringLiteral("yyyyMMdd_hhmmss"));
    const PaneLook look = LookAt(pane);
    const bool remote = look.mode == 2;
    QString device;
    if (remote) {
        bool known = false;
        {
            RuntimeState* state = RuntimeState::GetInstance();
            auto lock = state->LockPlayWnds();
            const CPlayWndInfo* info = state->GetPlaybackWndInfo(pane);
            known = info && info->GetDeviceName(&device);
        }
        if (!known)
            return false;
        device = SafePathComponent(device);
    }
    StorageSettings storage;
    DataCenter::GetInstance()->GetStorageSettings(&storage);
    const QString folder = kind == kSnapshot ? storage.PicturePath : storage.HandleRecordPath;
    QDir().mkpath(folder);
    // Joined, not formatted: a device name may hold "%1" and the like.
    const QString channel = QString::number(look.channel + 1);
    const QString number = QString::number(pane);
    // A clip is the stream as the play library records it, whatever the record type: it is named so.
    const QString tail =
        QLatin1Char('.') +
        (kind == kSnapshot ? (format != 0 ? QStringLiteral("bmp") : QStringLiteral("jpg")) : QStringLiteral("h264"));
    const QString where = device + QLatin1Char('_') + channel + QLatin1Char('_') + number;
    QString name;
    if (kind == kSnapshot) {
        name = (remote ? where : QStringLiteral("WndNo_") + number) + QStringLiteral("CapTime_") + stamp + tail;
    } else {
        Series_Play_Info_t selection;
        QString prefix;
        if (m_store->GetFilePlaybackCopy(look.session, &selection))
            prefix = QString::number(selection.nReserved2) + QLatin1Char('_');
        name = prefix + (remote ? QStringLiteral("Net_") + where : QStringLiteral("Local_WndNo_") + number) +
               QStringLiteral("_StartTime_") + stamp + tail;
    }
    *path = folder + QLatin1Char('/') + name;
    return true;
}
