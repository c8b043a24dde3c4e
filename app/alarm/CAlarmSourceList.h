#pragma once

#include "CListManageBase.h"

#include <cstdint>
#include <memory>

class AlarmLinkageConfig;
class AlarmSourceLink;
struct DEVICE_INFO;

// The alarm sources of the alarm-linkage page, one entry per source. The list works on its own copy
// of the live alarm-linkage document: it is rebuilt from the live copy on every refresh, and every
// removal and every save copies it whole into the live copy and alarmlink.xml. Each entry's user
// value holds its record in the working copy (0 while it has none); the linkage editor edits that
// record and asks the list to save.
class CAlarmSourceList : public CListManageBase {
    Q_OBJECT
public:
    explicit CAlarmSourceList(QWidget* parent = nullptr);
    ~CAlarmSourceList() override;

    // Removes the entry at index together with its source, then writes the file.
    void RemoveItem(int index) override;

    // The record an entry carries, or null.
    static AlarmSourceLink* SourceOf(const CMyListItem* entry);
    // "<device name or address>:<kind text><channel + 1>".
    static QString EntryText(const DEVICE_INFO& device, int channel, int channelType);

signals:
    // The editor is to show the entry's source: 0 when it has just been added, 1 when chosen.
    void sig_ShowCurrentAlarmLinkInfo(int flag, CMyListItem* entry);
    // False when the last entry has been removed.
    void sig_ShowAlarmPage(bool show);

public slots:
    void slot_currentitemChanged(CMyListItem* entry);
    // Names the current entry and files its new record in the working and the live copy.
    void slot_setAlarmSource(QString text);
    void slot_removeItem(CMyListItem* entry);
    // Copies the working copy into the live copy and writes alarmlink.xml; true when it was written.
    bool slot_saveAlarmSource();
    void slot_refreshAllAlarmList();
    // Adds a source through CAddAlarmSourceDlg.
    void newItem() override;
    // Removes the entry of the source with that key, as RemoveItem does; nothing when none has it.
    void slot_dropSource(int deviceId, int channel, int channelType);

private:
    void FillList();
    // The copy back into the live copy and the write, under the alarm-link lock; a failed write is
    // reported once the lock is released. True when the file was written.
    bool WriteBack();
    // While a new source is still being added only the last entry may change; false (after the
    // prompt) when the action must wait.
    bool AddFinished();

    std::unique_ptr<AlarmLinkageConfig> m_work;
    CMyListItem* m_current = nullptr;
    bool m_addPending = false;
};
