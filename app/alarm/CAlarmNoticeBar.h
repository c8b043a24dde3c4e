#pragma once

#include "NoticeRecord.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>

class CRollingSubtitles;
class QLabel;

// The one-line notice strip of the main window: an icon, a caption and a rolling area in which up
// to five recent notices take turns. An alarm keeps its turn until it is acknowledged in the notice
// panel or is more than two minutes old, an operation entry until it is more than two minutes old.
// A left press on the caption or the rolling area asks for the notice panel (sig_mousePress).
class CAlarmNoticeBar : public QWidget {
    Q_OBJECT
public:
    // Seconds since 1970; tests put their own clock in.
    using Clock = std::function<int64_t()>;

    explicit CAlarmNoticeBar(QWidget* parent = nullptr);
    ~CAlarmNoticeBar() override;

    // Starts the rolling; the main window calls it once, after the notice panel exists.
    void Start();

    void SetClock(Clock clock);
    // The text of the notice added last (empty before any).
    QString LatestText() const { return m_latest; }
    CRollingSubtitles* RollingArea() const { return m_rolling; }

signals:
    void sig_mousePress();

public slots:
    void slot_InsertOneAlarmToTalbe(long noticeId);
    void slot_InsertOneOperatetoTalbe(long noticeId, QString text);
    void slot_nextItem();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // One slot of the ring. The notice's time, type, device and channel are kept beside its id: a
    // released id handed out again names another notice, and the slot must not follow it.
    struct NoticeRingItem {
        char text[256] = {};
        NoticeRecord notice;
        uint8_t pending = 0;
    };
    struct NoticeRing {
        QList<NoticeRingItem*> items;
        int readPosition = 0;
        int capacity = 5;
    };

    void AddNotice(const NoticeRecord& notice, const QString& text);
    // The next slot whose turn it is, or null when every slot is done.
    const NoticeRingItem* NextNotice();
    QString FormatAlarmNotice(const NoticeRecord& notice) const;
    static QString AlarmTypeTag(int kind);

    QLabel* m_icon;
    QLabel* m_caption;
    CRollingSubtitles* m_rolling;
    NoticeRing m_ring;
    Clock m_clock;
    QString m_latest;
};
