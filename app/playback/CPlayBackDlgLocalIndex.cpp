// The playback page's entries in the local index: clips and snapshots of a device's recording go in
// under the time of the footage they hold, so that the local search of that time finds them.
#include "CPlayBackDlg.h"

#include "CommonHelpers.h"
#include "DataCenter.h"
#include "DeviceRef.h"
#include "RecordStorageManager.h"
#include "RuntimeState.h"

#include <QDebug>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kManualRecord = 4;     // the record type of the local index's manual recordings
constexpr int kOperatorCapture = 14; // the record type of a picture the operator took

// An index entry of a file of the device's channel, its address as the local search asks for it.
bool MakeEntry(int deviceId, int channel, qint64 start, qint64 end, const QFileInfo& file, RecordFileEntry* entry) {
    const DeviceRef device{DataCenter::GetInstance()->GetDevice(deviceId)};
    if (!device || !file.exists() || file.size() <= 0)
        return false;
    std::memset(entry, 0, sizeof *entry);
    entry->deviceId = deviceId;
    entry->channel = uint8_t(channel);
    entry->startTime = int32_t(start);
    entry->endTime = int32_t(std::max(start, end));
    entry->fileSize = int32_t(file.size() / 1024);
    CopyTextField(entry->localPath, sizeof entry->localPath, file.filePath());
    std::memcpy(entry->localAddress, device->Adress, std::min(sizeof entry->localAddress, sizeof device->Adress) - 1);
    return true;
}

} // namespace

qint64 CPlayBackDlg::FootageTime(int pane) const {
    if (pane >= 0 && pane < kPanes && m_footage[pane] > 0)
        return m_footage[pane];
    return Now().toSecsSinceEpoch();
}

void CPlayBackDlg::NoteFootageTime(int pane, qint64 time) {
    if (pane >= 0 && pane < kPanes && time > 0)
        m_footage[pane] = time;
}

void CPlayBackDlg::EndClip(int pane) {
    if (pane < 0 || pane >= kPanes || m_clips[pane].path.isEmpty())
        return;
    const ClipRecord clip = m_clips[pane];
    m_clips[pane] = ClipRecord();
    // The footage's time at the end; without progress since the start, the start and the time recorded.
    const qint64 recorded = std::max<qint64>(0, Now().toSecsSinceEpoch() - clip.start);
    const qint64 end = m_footage[pane] > clip.footageStart ? m_footage[pane] : clip.footageStart + recorded;
    RecordFileEntry entry;
    if (!MakeEntry(clip.deviceId, clip.channel, clip.footageStart, end, QFileInfo(clip.path), &entry))
        return;
    entry.recordType = kManualRecord;
    if (!RecordStorageManager::GetInstance()->AddRecord(entry))
        qWarning("the clip %s could not be indexed", qPrintable(clip.path));
}

void CPlayBackDlg::IndexSnapshot(int pane, const QString& path) {
    int deviceId = 0, channel = 0;
    {
        RuntimeState* state = RuntimeState::GetInstance();
        auto lock = state->LockPlayWnds();
        const CPlayWndInfo* info = state->GetPlaybackWndInfo(pane);
        if (!info || info->m_nMode != 2)
            return;
        deviceId = info->m_nDevID;
        channel = info->m_nChannel;
    }
    const qint64 at = FootageTime(pane);
    RecordFileEntry entry;
    if (!MakeEntry(deviceId, channel, at, at, QFileInfo(path), &entry))
        return;
    entry.typeAboveTen = 1; // a picture
    entry.recordType = kOperatorCapture;
    if (!RecordStorageManager::GetInstance()->AddRecord(entry))
        qWarning("the snapshot %s could not be indexed", qPrintable(path));
}
