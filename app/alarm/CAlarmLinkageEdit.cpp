// The alarm-linkage editor: showing a source and its alarm types, Save and Cancel.
#include "CAlarmLinkagePage.h"

#include "AlarmLinkItem.h"
#include "AlarmLinkageConfig.h"
#include "AlarmPrompt.h"
#include "AlarmSourceLink.h"
#include "AlarmType.h"
#include "CAlarmSourceList.h"
#include "CInitLanguage.h"
#include "CPictureButton.h"
#include "DataCenter.h"
#include "RuntimeState.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QTableWidget>

namespace {

const char kRestartQuestion[] =
    "Tip.The alarmlink record configure is changed,to restart the backup progress to use the new configure?";
const char kUnsavedNewSource[] = "Tip.The new alarm source is not saved. Do you want to save it now?";

} // namespace

// Opens a source for editing. m_listSource is the list's own record, m_workSource a clone that
// takes the edits, and m_curItem the shown alarm type's item inside the clone. A flag of 0 marks a
// new source that has not been saved yet.
void CAlarmLinkagePage::slot_ShowCurrentAlarmLinkInfo(int flag, CMyListItem* entry) {
    AlarmSourceLink* source = CAlarmSourceList::SourceOf(entry);
    if (!source)
        return;
    // The offer must come before the clone is replaced, because saving copies the old clone into
    // the old record.
    if (m_newUnsaved && source != m_listSource)
        slot_offerToSaveNewSource();
    show();
    // m_curItem points into the clone, so both pointers are cleared along with it; a type change
    // meanwhile then finds no source and does nothing.
    delete m_workSource;
    m_workSource = nullptr;
    m_curItem = nullptr;
    m_sourceShown = flag;
    m_newUnsaved = flag == 0;
    // Kept as plain values so that slot_offerToSaveNewSource can look the source up without
    // reading m_listSource, whose record the list may have removed.
    m_newDevice = source->GetDeviceId();
    m_newChannel = source->GetChannel();
    m_newChannelType = source->GetChannelType();
    m_cmbAlarmType->clear();
    m_listSource = source;
    m_workSource = source->Clone();
    // A video channel can raise motion, shelter and lost alarms; an alarm input has the sensor
    // alarm only.
    if (source->GetChannelType() == 0) {
        m_cmbAlarmType->addItem(LanguageText("Alarm.Motion"), int(AlarmTypeMotion));
        m_cmbAlarmType->addItem(LanguageText("Alarm.Shelter"), int(AlarmTypeShelter));
        m_cmbAlarmType->addItem(LanguageText("Alarm.Lost"), int(AlarmTypeLost));
    } else {
        m_cmbAlarmType->addItem(LanguageText("Alarm.AlarmSensor"), int(AlarmTypeSensor));
    }
    m_cmbAlarmType->setCurrentIndex(0);
    // slot_AlarmTypeChanged does nothing while m_sourceShown is 0, so it is raised to 1 only after
    // the type list is complete and before the first type is shown.
    if (flag == 0) {
        m_curItem = nullptr;
        m_sourceShown = 1;
        ClearPolicyRows();
    }
    // Called directly because the first entry is already selected when it is added, so
    // setCurrentIndex(0) changes nothing and sends no signal.
    ShowCurrentAlarmType();
}

void CAlarmLinkagePage::slot_ShowAlarmPage(bool show) {
    if (!show)
        m_newUnsaved = false; // the list is empty
    setVisible(show);
}

void CAlarmLinkagePage::ShowCurrentAlarmType() {
    slot_AlarmTypeChanged(m_cmbAlarmType->currentIndex());
}

void CAlarmLinkagePage::slot_AlarmTypeChanged(int index) {
    const int16_t type = int16_t(m_cmbAlarmType->itemData(index).toInt());
    if (!m_workSource || m_sourceShown == 0)
        return;
    ClearPolicyRows();
    // No item means this type has no linkage yet: the rows stay empty and the boxes unchecked.
    // Looking at a type does not create one; CurrentItemOrNew does that.
    AlarmLinkItem* item = m_workSource->FindItem(type);
    if (item)
        FillPolicyRows(*item);
    m_curItem = item;
    m_btnEmap->setChecked(item && item->Emap != 0);
    m_btnAlarmCap->setChecked(item && item->Capture != 0);
    m_btnSound->setChecked(item && item->Sound != 0);
    m_ckLinkSave->setChecked(item && item->AlarmRecord != 0);
    // Without an item the page shows the time a new item is saved with.
    SelectTimeAfter(item ? item->TimeAfter : AlarmLinkItem(type).TimeAfter);
}

void CAlarmLinkagePage::slot_selectAlarmTypeChanged(int index) {
    m_groupBoxLinkSave->setVisible(index == 0);
}

void CAlarmLinkagePage::slot_stateChanged() {}

// A value that is not in the list gives index -1, so nothing is selected. ReadSeconds then reports
// -1, and a save with recording switched on is refused.
void CAlarmLinkagePage::SelectTimeAfter(int seconds) {
    m_cmbTimeAfter->setCurrentIndex(m_cmbTimeAfter->findText(QString::number(seconds)));
}

namespace {

int ReadSeconds(const QComboBox* list) {
    return list->currentIndex() < 0 ? -1 : list->currentText().toInt();
}

} // namespace

int CAlarmLinkagePage::ReadTimeAfter() const {
    return ReadSeconds(m_cmbTimeAfter);
}

int CAlarmLinkagePage::ReadTimeBefore() const {
    return ReadSeconds(m_cmbTimeBefore);
}

// Adds the missing item to the clone only, so the list's record does not see it until a save. Null
// means that no source is open or no type is selected.
AlarmLinkItem* CAlarmLinkagePage::CurrentItemOrNew() {
    if (!m_curItem && m_workSource && m_cmbAlarmType->currentIndex() >= 0)
        m_curItem = m_workSource->AddItem(int16_t(m_cmbAlarmType->currentData().toInt()));
    return m_curItem;
}

// The page's settings go into the clone's item first. Each refusal returns before Assign, so the
// list's record is still as it was.
void CAlarmLinkagePage::slot_btnSave() {
    AlarmLinkItem* item = CurrentItemOrNew();
    if (!item) {
        AlarmPrompt(this, "Tip.Please select one alarm type!");
        return;
    }
    if (m_tableAlarm->rowCount() == 0) {
        AlarmPrompt(this, "Tip.Please add at least one linkage object!");
        return;
    }
    // The field shows the selected row's stay: one the row could not take (out of range, or empty)
    // is refused, so that field and stored value never disagree.
    AlarmLinkPolicy selected;
    if (SelectedPolicy(&selected) && m_editStayTime->text() != QString::number(selected.stayTime)) {
        if (!CheckStayTime())
            return;
        slot_stayTimeChanged(m_editStayTime->text());
    }
    // Remembered before the item is overwritten, because a change in these two decides whether the
    // restart question is asked.
    const int16_t recordBefore = item->AlarmRecord;
    const int16_t timeAfterBefore = item->TimeAfter;
    item->Capture = m_btnAlarmCap->isChecked() ? 1 : 0;
    item->Emap = m_btnEmap->isChecked() ? 1 : 0;
    item->Sound = m_btnSound->isChecked() ? 1 : 0;
    item->AlarmRecord = m_ckLinkSave->isChecked() ? 1 : 0;
    // The times are read only when recording is on; otherwise the item keeps those it had.
    if (item->AlarmRecord == 1) {
        const int before = ReadTimeBefore();
        const int after = ReadTimeAfter();
        if (before == -1 || after == -1) {
            AlarmPrompt(this, "Tip.Please select the true alarm link record save time!");
            return;
        }
        item->TimeAfter = int16_t(after);
        item->TimeBefore = int16_t(before);
    }
    // The backup program reads the record linkage when it starts: it is restarted only once the
    // new configuration is in alarmlink.xml.
    bool restart = false;
    if (RuntimeState::GetInstance()->m_nBackupState != 0 &&
        (item->AlarmRecord != recordBefore || item->TimeAfter != timeAfterBefore))
        restart = AlarmPrompt(this, kRestartQuestion, true) == 1;
    // The record takes over the clone before the signal asks for the document to be written. The
    // signal returns the connected slot's answer: on false a new source stays marked as unsaved,
    // so it is offered again, and no restart is sent.
    m_listSource->Assign(m_workSource);
    const bool written = emit sig_saveAlarmSource();
    if (written)
        m_newUnsaved = false;
    if (restart && written)
        emit sig_sendBackProgressInfo(4);
}

void CAlarmLinkagePage::slot_offerToSaveNewSource() {
    if (!m_newUnsaved || !m_listSource)
        return;
    // Asked once: whatever the answer, the page is left with the list's record as it then is.
    m_newUnsaved = false;
    // A source the list has removed meanwhile has left the live document too: nothing to ask.
    DataCenter* store = DataCenter::GetInstance();
    // The lookup goes by device, channel and type under the document's lock, which is released
    // before the prompt waits for the operator.
    store->LockAlarmLink();
    const bool listed = store->GetAlarmLinkConfig()->HasSource(m_newDevice, m_newChannel, m_newChannelType);
    store->UnlockAlarmLink();
    if (!listed)
        return;
    if (AlarmPrompt(this, kUnsavedNewSource, true) == 1) {
        m_newUnsaved = true;
        slot_btnSave();
        m_newUnsaved = false;
        return;
    }
    // Dropped once the list's present change is done.
    const int device = m_newDevice;
    const int channel = m_newChannel;
    const int type = m_newChannelType;
    // The queued call runs from the event loop, after the caller has put the next source's values
    // into m_newDevice and its companions, so the lambda carries its own copies. With the page as
    // context, the call is dropped if the page is destroyed first.
    QMetaObject::invokeMethod(
        this, [this, device, channel, type] { emit sig_dropNewSource(device, channel, type); },
        Qt::QueuedConnection);
}

void CAlarmLinkagePage::slot_btnCancel() {
    if (!m_listSource || !m_workSource)
        return;
    // Copies the list's record back over the clone, which undoes the unsaved edits. m_curItem may
    // point to an item this replaced, so it is cleared and looked up again by
    // ShowCurrentAlarmType.
    m_workSource->Assign(m_listSource);
    m_curItem = nullptr;
    ShowCurrentAlarmType();
}
