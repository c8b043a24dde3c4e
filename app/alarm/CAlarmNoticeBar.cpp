#include "CAlarmNoticeBar.h"

#include "DataCenter.h"
#include "DeviceRef.h"
#include "RuntimeState.h"

#include <QDateTime>
#include <QLabel>

CAlarmNoticeBar::CAlarmNoticeBar(QWidget* parent) : CRollingSubtitles(parent) {}

void CAlarmNoticeBar::slot_InsertOneAlarmToTalbe(long noticeId) {
    // The record stays in the pool: the notice panel gives it back.
    NoticeRecord* record = RuntimeState::GetInstance()->FindNoticeRecord(uint32_t(noticeId));
    if (!record)
        return;
    const NoticeRecord entry = *record;
    QString device = QString::number(entry.deviceId);
    if (const DeviceRef info{DataCenter::GetInstance()->GetDevice(entry.deviceId)})
        device = QString::fromUtf8(info->DevName);
    const QString time = QDateTime::fromSecsSinceEpoch(entry.time).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    ShowLatest(QStringLiteral("%1 %2:%3 (%4)").arg(time, device).arg(entry.channel + 1).arg(entry.noticeType));
}

void CAlarmNoticeBar::slot_InsertOneOperatetoTalbe(long, QString text) {
    ShowLatest(text);
}

void CAlarmNoticeBar::slot_nextItem() {
    m_label->setText(m_latest);
}

void CAlarmNoticeBar::ShowLatest(const QString& text) {
    m_latest = text;
    m_label->setText(text);
    m_label->adjustSize();
}
