#pragma once

#include "AlarmSetEntry.h"
#include "AlarmSourceLink.h"
#include "DocumentSaveGuard.h"

#include <QByteArray>

#include <cstdint>
#include <map>
#include <memory>

class TiXmlDocument;

// The alarm-linkage document of one user, alarmlink.xml: the alarm sources with their linkage
// items, keyed "<device id>:<channel>:<channel type>" and ordered by the key text byte by byte,
// and the global settings per alarm type. The document owns every record it holds; records
// handed out by Find, First and Next are borrowed. It has no lock of its own.
class AlarmLinkageConfig {
public:
    AlarmLinkageConfig() = default;
    AlarmLinkageConfig(const AlarmLinkageConfig&) = delete;
    AlarmLinkageConfig& operator=(const AlarmLinkageConfig&) = delete;

    // 0; -101 null path; -102 unreadable or malformed file (nothing changes); otherwise the
    // sources are replaced by the file's and ReadXml's -201 or -401 is returned.
    int Load(const char* path);
    // 0; -101 null path; -102 when the file cannot be written. After a load that found the file
    // damaged, a document holding nothing is not saved over it (-102), and the first save of new
    // content keeps the damaged file as "<path>.bad".
    int Save(const char* path);
    // 0; -201 no AlarmLink root; -401 a required attribute missing (what was read before stays).
    int ReadXml(const TiXmlDocument& doc);
    // Fills an empty document with the declaration and the element tree; 0.
    int WriteXml(TiXmlDocument* doc) const;
    // -1 for null (nothing changes); otherwise a deep copy of the other's sources and settings. 0.
    int Assign(const AlarmLinkageConfig* other);

    static QByteArray SourceKey(int32_t deviceId, int16_t channel, int16_t channelType);
    bool HasSource(int32_t deviceId, int16_t channel, int16_t channelType) const;
    AlarmSourceLink* FindSource(int32_t deviceId, int16_t channel, int16_t channelType);
    // A new record without items, replacing the one filed under its key before.
    AlarmSourceLink* AddSource(int32_t deviceId, int16_t channel, int16_t channelType);
    // Files the caller's record under its own key and takes ownership; null is ignored.
    void InsertSource(AlarmSourceLink* source);
    // 0 after deleting the record; -1 when none is filed under the key.
    int RemoveSource(int32_t deviceId, int16_t channel, int16_t channelType);
    // Removes the device's sources and, from every other source, the policies that name it
    // (AlarmLinkItem::RemoveDevice); how many records changed.
    int RemoveDevice(int32_t deviceId);
    void ClearSources() {
        m_sources.clear();
        m_cursorStarted = false;
    }
    // The source walk in key order. The cursor passes a record before the caller sees it, so the
    // caller may remove the record it was given and go on.
    AlarmSourceLink* FirstSource();
    AlarmSourceLink* NextSource();

    // A new entry for the type, replacing one filed there before.
    AlarmSetEntry* AddAlarmSet(int16_t alarmType);
    AlarmSetEntry* FindAlarmSet(int16_t alarmType);
    const AlarmSetEntry* FindAlarmSet(int16_t alarmType) const;
    void ClearAlarmSets() { m_alarmSets.clear(); }

private:
    std::map<QByteArray, std::unique_ptr<AlarmSourceLink>> m_sources;
    std::map<int16_t, AlarmSetEntry> m_alarmSets;
    // Key of the last record the walk returned; the walk starts over while it is unset.
    QByteArray m_cursorKey;
    bool m_cursorStarted = false;
    DocumentSaveGuard m_guard;
};
