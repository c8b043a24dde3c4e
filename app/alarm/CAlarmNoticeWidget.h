#pragma once

#include "KeptList.h"
#include "MainWindowCall.h"

#include <QDialog>

// The alarm notice panel as the main window sees it. Until the panel itself is built it takes each
// notice record it is told about out of the pool (keeping the record's device, channel and type, or
// the operation's text, for the tests to take) and gives the record back.
class CAlarmNoticeWidget : public QDialog {
    Q_OBJECT
public:
    explicit CAlarmNoticeWidget(QWidget* parent = nullptr);

    // Takes what was heard so far, oldest first.
    QList<MainWindowCall> TakeCalls() { return m_calls.Take(); }

public slots:
    void slot_addDevice(long deviceId);
    void slot_delDevice(long deviceId, long groupId);
    void slot_UpDateDevice(long deviceId);
    // An alarm notice record: {device, channel, type}; an id not in the pool is ignored.
    void slot_InsertOneAlarmToTalbe(long noticeId);
    // An operation notice record with its text: {device, channel, type} and the text.
    void slot_InsertOneSysInfo(long noticeId, QString text);

private:
    void TakeRecord(const QString& name, long noticeId, const QString& text);

    KeptList<MainWindowCall> m_calls;
};
