/*
 * Resets, copies and compares the play state of one video pane and keeps its day timeline. The
 * object owns the timeline buffer: SaveDayTimeline allocates it on first use, and Reset and the
 * destructor free it. No method locks, so threads that share a pane must lock around these calls.
 */
#include "CPlayWndInfo.h"

#include "CInitLanguage.h"
#include "DataCenter.h"

#include <cstring>

CPlayWndInfo::CPlayWndInfo(int wndNo) : nWndNo(wndNo) {
    Reset();
}

CPlayWndInfo::~CPlayWndInfo() {
    delete[] m_pDayTimeline;
}

// Idle means zero except for speed 1024 and function mode -1. Pointers obtained from DayTimeline
// end here, because the buffer is freed.
void CPlayWndInfo::Reset() {
    m_nPlayStatus = m_nMode = m_nLiveGridKind = m_nStreamType = 0;
    m_nDevID = m_nChannel = m_nFileType = m_nFileSize = m_nSessionId = 0;
    m_tStart = m_tEnd = m_tPlayPos = m_tAlarmOpen = 0;
    m_nAlarmDuration = 0;
    m_pLinked = nullptr;
    m_bAwaitReconnect = m_bTimePlayback = m_bPlaybackAnswered = m_bRecording = m_bSoundOn = 0;
    m_bAudioChannel = m_bListening = m_bTimePlaybackPending = m_bLinked = 0;
    m_nSpeed = 1024;
    m_nFunctionMode = -1;
    delete[] m_pDayTimeline;
    m_pDayTimeline = nullptr;
    m_strTitle.clear();
}

void CPlayWndInfo::CopyFrom(const CPlayWndInfo& other) {
    if (&other == this)
        return;
    m_nPlayStatus = other.m_nPlayStatus;
    m_nMode = other.m_nMode;
    m_nLiveGridKind = other.m_nLiveGridKind;
    m_nStreamType = other.m_nStreamType;
    m_bAwaitReconnect = other.m_bAwaitReconnect;
    m_nDevID = other.m_nDevID;
    m_nChannel = other.m_nChannel;
    m_nSpeed = other.m_nSpeed;
    m_nFileType = other.m_nFileType;
    m_nFileSize = other.m_nFileSize;
    m_nSessionId = other.m_nSessionId;
    m_tStart = other.m_tStart;
    m_tEnd = other.m_tEnd;
    m_tPlayPos = other.m_tPlayPos;
    m_bTimePlayback = other.m_bTimePlayback;
    m_bPlaybackAnswered = other.m_bPlaybackAnswered;
    m_bRecording = other.m_bRecording;
    m_bAudioChannel = other.m_bAudioChannel;
    m_bListening = other.m_bListening;
    m_tAlarmOpen = other.m_tAlarmOpen;
    m_nAlarmDuration = other.m_nAlarmDuration;
    m_strTitle = other.m_strTitle;
}

// Two reset panes count as the same stream, since all three fields are 0 in both.
bool CPlayWndInfo::IsSameStream(const CPlayWndInfo& other) const {
    return m_nStreamType == other.m_nStreamType && m_nDevID == other.m_nDevID && m_nChannel == other.m_nChannel;
}

bool CPlayWndInfo::IsChannel(int deviceId, int channel) const {
    return m_nDevID == deviceId && m_nChannel == channel;
}

bool CPlayWndInfo::GetDeviceName(QString* name) const {
    // A device obtained from the store is given back with ReleaseDevice, so the text is built
    // before that. On false, name stays untouched.
    DEVICE_INFO* device = DataCenter::GetInstance()->GetDevice(m_nDevID);
    if (!device)
        return false;
    *name = device->DevName[0] ? CInitLanguage::GetInstance()->GetText(QString::fromUtf8(device->DevName))
                               : QString::fromUtf8(device->Adress);
    DataCenter::ReleaseDevice(device);
    return true;
}

void CPlayWndInfo::SaveDayTimeline(const uint32_t* source) {
    // Later calls overwrite the same buffer; source must hold all 86400 entries, 345600 bytes.
    if (!m_pDayTimeline)
        m_pDayTimeline = new uint32_t[kTimelineEntries];
    std::memcpy(m_pDayTimeline, source, sizeof(uint32_t) * kTimelineEntries);
}
