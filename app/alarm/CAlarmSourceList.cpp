/*
 * Shows one list entry per alarm source and edits a private copy of the alarm-linkage document.
 * FillList takes that copy from the live document under its lock and ties each entry to its record
 * through the entry's user value. Adding runs from newItem through slot_setAlarmSource, which
 * files the record in both documents but writes no file. Removing and saving end in WriteBack,
 * which replaces the live document and saves it. m_current and m_addPending hold the selection in
 * place while an add is unfinished.
 */
#include "CAlarmSourceList.h"

#include "AlarmLinkageConfig.h"
#include "AlarmPrompt.h"
#include "CAddAlarmSourceDlg.h"
#include "CInitLanguage.h"
#include "CMyListItem.h"
#include "DataCenter.h"
#include "DeviceRef.h"

CAlarmSourceList::CAlarmSourceList(QWidget* parent)
    : CListManageBase(parent), m_work(std::make_unique<AlarmLinkageConfig>()) {
    connect(this, QOverload<CMyListItem*>::of(&CMyCtrlList::currentItemChanged), this,
            &CAlarmSourceList::slot_currentitemChanged);
}

CAlarmSourceList::~CAlarmSourceList() = default;

AlarmSourceLink* CAlarmSourceList::SourceOf(const CMyListItem* entry) {
    return entry ? reinterpret_cast<AlarmSourceLink*>(static_cast<intptr_t>(entry->UserValue())) : nullptr;
}

// Channels count from 0 in the records and from 1 on screen: device "Gate" with channel 2 and type
// 0 gives "Gate:", the text of "Alarm.Channel" and 3.
QString CAlarmSourceList::EntryText(const DEVICE_INFO& device, int channel, int channelType) {
    const char* kind = channelType == 0 ? "Alarm.Channel" : "Alarm.Alarm Channel";
    return QStringLiteral("%1:%2%3").arg(DeviceTitleName(device), LanguageText(kind)).arg(channel + 1);
}

bool CAlarmSourceList::AddFinished() {
    if (!m_addPending)
        return true;
    AlarmPrompt(this, "Tip.Please first complete the last add item!");
    return false;
}

// The caller clears the old entries first, because this only appends. The lock covers just the
// copying; the loop below runs on the private copy.
void CAlarmSourceList::FillList() {
    m_addPending = false;
    m_current = nullptr;
    DataCenter* store = DataCenter::GetInstance();
    store->LockAlarmLink();
    m_work->Assign(store->GetAlarmLinkConfig());
    store->UnlockAlarmLink();
    for (AlarmSourceLink* source = m_work->FirstSource(); source; source = m_work->NextSource()) {
        DeviceRef device(store->GetDevice(source->GetDeviceId()));
        if (!device) {
            // A source whose device can't be found gets no entry and leaves the working copy; the
            // live document keeps it until the next WriteBack copies the working copy over it.
            m_work->RemoveSource(source->GetDeviceId(), source->GetChannel(), source->GetChannelType());
            continue;
        }
        CMyListItem* entry = CreateItem(EntryText(*device, source->GetChannel(), source->GetChannelType()));
        entry->SetUserValue(static_cast<qint64>(reinterpret_cast<intptr_t>(source)));
    }
}

void CAlarmSourceList::slot_refreshAllAlarmList() {
    ClearItems();
    FillList();
}

void CAlarmSourceList::slot_currentitemChanged(CMyListItem* entry) {
    // During an unfinished add the selection goes back to the entry being added, so
    // slot_setAlarmSource, which works on m_current, still names and files the right one.
    if (m_addPending && entry != m_current) {
        AlarmPrompt(this, "Tip.Please first complete the last add item!");
        SetCurrentItem(m_current, false);
        return;
    }
    // An entry whose user value is still 0 has nothing to show, so m_current stays as it was.
    if (!SourceOf(entry))
        return;
    m_current = entry;
    emit sig_ShowCurrentAlarmLinkInfo(1, entry);
}

void CAlarmSourceList::newItem() {
    if (!AddFinished())
        return;
    int32_t deviceId = 0;
    int16_t channel = 0;
    int16_t channelType = 0;
    {
        CAddAlarmSourceDlg dialog(this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        deviceId = dialog.DeviceId();
        channel = dialog.Channel();
        channelType = dialog.ChannelType();
    }
    // The device is looked up after the dialog closes and before an entry is made, so an unknown
    // device leaves the list unchanged.
    DeviceRef device(DataCenter::GetInstance()->GetDevice(deviceId));
    if (!device)
        return;
    CListManageBase::newItem();
    CMyListItem* entry = CurrentItem();
    if (!entry)
        return;
    m_addPending = true;
    entry->SetUserValue(
        static_cast<qint64>(reinterpret_cast<intptr_t>(new AlarmSourceLink(deviceId, channel, channelType))));
    // slot_setAlarmSource reads the record through m_current, so the user value and m_current must
    // both be set before the call.
    m_current = entry;
    slot_setAlarmSource(EntryText(*device, channel, channelType));
    emit sig_ShowCurrentAlarmLinkInfo(0, entry);
}

void CAlarmSourceList::slot_setAlarmSource(QString text) {
    AlarmSourceLink* source = SourceOf(m_current);
    if (m_current)
        m_current->SetText(text);
    if (source) {
        // The working copy gets the entry's own record and the live document a clone, so later
        // edits to the record reach the live document only through WriteBack.
        m_work->InsertSource(source);
        AlarmSourceLink* clone = source->Clone();
        DataCenter* store = DataCenter::GetInstance();
        store->LockAlarmLink();
        store->GetAlarmLinkConfig()->InsertSource(clone);
        store->UnlockAlarmLink();
    }
    m_addPending = false;
}

void CAlarmSourceList::slot_removeItem(CMyListItem* entry) {
    AlarmSourceLink* source = SourceOf(entry);
    if (!source)
        return;
    // The user value is cleared before the record goes, so SourceOf can't return a dead pointer
    // for this entry. A result of -1 means the working copy did not have the record, which then
    // has to be deleted here.
    entry->SetUserValue(0);
    if (m_work->RemoveSource(source->GetDeviceId(), source->GetChannel(), source->GetChannelType()) == -1)
        delete source;
    WriteBack();
}

void CAlarmSourceList::RemoveItem(int index) {
    CMyListItem* entry = Item(index);
    if (!entry)
        return;
    if (m_addPending) {
        // With an add pending and four entries, only index 3 may be removed, which also cancels
        // the add; any other index brings the prompt.
        if (index != Count() - 1) {
            AddFinished();
            return;
        }
        m_addPending = false;
    }
    if (entry == m_current)
        m_current = nullptr;
    // The record is taken out while the entry still exists, since the entry is the only way to
    // find it here.
    slot_removeItem(entry);
    CMyCtrlList::RemoveItem(index);
    if (Count() == 0)
        emit sig_ShowAlarmPage(false);
}

void CAlarmSourceList::slot_dropSource(int deviceId, int channel, int channelType) {
    for (int index = 0; index < Count(); ++index) {
        const AlarmSourceLink* source = SourceOf(Item(index));
        if (source && source->GetDeviceId() == deviceId && source->GetChannel() == channel &&
            source->GetChannelType() == channelType) {
            RemoveItem(index);
            return;
        }
    }
}

bool CAlarmSourceList::slot_saveAlarmSource() {
    return WriteBack();
}

bool CAlarmSourceList::WriteBack() {
    DataCenter* store = DataCenter::GetInstance();
    // Copy and save share one lock, so no other holder can change the live document between them.
    // A failed save does not undo the copy.
    store->LockAlarmLink();
    store->GetAlarmLinkConfig()->Assign(m_work.get());
    const int result = store->SaveAlarmLinkage();
    store->UnlockAlarmLink();
    if (result != 0)
        AlarmPrompt(this, "Tip.Save failed!");
    return result == 0;
}
