#include "CAlarmNoticeWidget.h"

#include "RuntimeState.h"

CAlarmNoticeWidget::CAlarmNoticeWidget(QWidget* parent) : QDialog(parent, Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("CAlarmNoticeWidget"));
}

void CAlarmNoticeWidget::slot_addDevice(long deviceId) {
    m_calls.Add({QStringLiteral("slot_addDevice"), {deviceId}, {}});
}

void CAlarmNoticeWidget::slot_delDevice(long deviceId, long groupId) {
    m_calls.Add({QStringLiteral("slot_delDevice"), {deviceId, groupId}, {}});
}

void CAlarmNoticeWidget::slot_UpDateDevice(long deviceId) {
    m_calls.Add({QStringLiteral("slot_UpDateDevice"), {deviceId}, {}});
}

void CAlarmNoticeWidget::slot_InsertOneAlarmToTalbe(long noticeId) {
    TakeRecord(QStringLiteral("slot_InsertOneAlarmToTalbe"), noticeId, {});
}

void CAlarmNoticeWidget::slot_InsertOneSysInfo(long noticeId, QString text) {
    TakeRecord(QStringLiteral("slot_InsertOneSysInfo"), noticeId, text);
}

void CAlarmNoticeWidget::TakeRecord(const QString& name, long noticeId, const QString& text) {
    RuntimeState* state = RuntimeState::GetInstance();
    const NoticeRecord* record = state->FindNoticeRecord(uint32_t(noticeId));
    if (!record)
        return;
    m_calls.Add({name, {record->deviceId, record->channel, record->noticeType}, text});
    state->FreeNoticeRecord(uint32_t(noticeId));
}
