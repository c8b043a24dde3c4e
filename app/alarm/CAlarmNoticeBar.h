#pragma once

#include "CRollingSubtitles.h"

#include <QString>

// The main window's status-bar line of alarm and operation notices: it rolls the latest entry's
// text. A press on it asks for the alarm notice panel (sig_mousePress).
class CAlarmNoticeBar : public CRollingSubtitles {
    Q_OBJECT
public:
    explicit CAlarmNoticeBar(QWidget* parent = nullptr);

    QString LatestText() const { return m_latest; }

public slots:
    // An alarm entry of the notice pool: its time, device and channel.
    void slot_InsertOneAlarmToTalbe(long noticeId);
    // An operation entry with its text.
    void slot_InsertOneOperatetoTalbe(long noticeId, QString text);
    void slot_nextItem() override;

private:
    void ShowLatest(const QString& text);

    QString m_latest;
};
