/*
 * Shows recent notices one after another in a rolling line. An insert slot brings a notice id; the
 * record is copied from the shared pool, turned into text and put into a small ring at the read
 * position, so that it is shown next. Each time the rolling area asks for more through
 * sig_nextItem, NextNotice walks the ring from that position, retires finished slots and hands
 * over the next pending text. Left presses on the caption or the rolling area are passed on as
 * sig_mousePress.
 */
#include "CAlarmNoticeBar.h"

#include "CRollingSubtitles.h"
#include "CommonHelpers.h"
#include "DeviceRef.h"
#include "NoticeTexts.h"
#include "RuntimeState.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>

namespace {

// A notice stays pending while its time is at most this many seconds in the past.
constexpr int64_t kPendingSeconds = 120;
// Pixels kept free between the caption and the rolling text.
constexpr int kCaptionGap = 10;

} // namespace

CAlarmNoticeBar::CAlarmNoticeBar(QWidget* parent)
    : QWidget(parent), m_clock([] { return QDateTime::currentSecsSinceEpoch(); }) {
    // An empty slot from the start keeps the ring from having size zero, which indexing at
    // readPosition and the modulo by items.size() rely on. It is not pending, so NextNotice passes
    // over it.
    m_ring.items.append(new NoticeRingItem());
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_icon = new QLabel(this);
    m_caption = new QLabel(this);
    m_rolling = new CRollingSubtitles(this);
    m_rolling->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    layout->addWidget(m_icon);
    layout->addWidget(m_caption);
    layout->addWidget(m_rolling);
    m_caption->installEventFilter(this);
    m_rolling->installEventFilter(this);
    m_icon->setPixmap(
        QPixmap(RuntimeState::GetInstance()->GetIconPath(QStringLiteral("alarmNotify"), QStringLiteral("MainWnd"))));
    m_caption->setText(Tr("Sys.NoticeInfo:"));
    // A gap after the caption, so that the rolling text never runs into it.
    m_caption->setContentsMargins(0, 0, kCaptionGap, 0);
    connect(m_rolling, &CRollingSubtitles::sig_nextItem, this, &CAlarmNoticeBar::slot_nextItem);
}

CAlarmNoticeBar::~CAlarmNoticeBar() {
    qDeleteAll(m_ring.items);
}

void CAlarmNoticeBar::Start() {
    m_rolling->Start();
}

// NextNotice calls the clock without testing it, so it must not be an empty function.
void CAlarmNoticeBar::SetClock(Clock clock) {
    m_clock = std::move(clock);
}

void CAlarmNoticeBar::slot_InsertOneAlarmToTalbe(long noticeId) {
    NoticeRecord notice;
    if (RuntimeState::GetInstance()->ReadNoticeRecord(uint32_t(noticeId), &notice))
        AddNotice(notice, QString());
}

// The text counts only for a record of kOperationNoticeKind; AddNotice formats any other kind from
// the record itself.
void CAlarmNoticeBar::slot_InsertOneOperatetoTalbe(long noticeId, QString text) {
    NoticeRecord notice;
    if (RuntimeState::GetInstance()->ReadNoticeRecord(uint32_t(noticeId), &notice))
        AddNotice(notice, text);
}

void CAlarmNoticeBar::AddNotice(const NoticeRecord& notice, const QString& text) {
    const QString shown = notice.noticeType == kOperationNoticeKind ? text : FormatAlarmNotice(notice);
    QList<NoticeRingItem*>& items = m_ring.items;
    NoticeRingItem* item = nullptr;
    // While the ring grows, the new slot goes in front of the one due next: A and then B, added
    // before a turn, are shown as B, A.
    if (items.size() < m_ring.capacity) {
        item = new NoticeRingItem();
        items.insert(m_ring.readPosition, item);
    } else {
        // Over a pending slot the one shown last gives way, so the pending one still gets its turn.
        if (items[m_ring.readPosition]->pending)
            m_ring.readPosition = (m_ring.readPosition + items.size() - 1) % items.size();
        // With five slots and a pending slot at position 0, the position becomes (0 + 4) % 5 = 4:
        // slot 4 is overwritten and shown next, and slot 0 follows it.
        item = items[m_ring.readPosition];
    }
    CopyTextField(item->text, sizeof item->text, shown);
    item->notice = notice;
    item->pending = 1;
    m_latest = QString::fromUtf8(item->text);
}

// Returns the first pending slot from readPosition on and moves the position past it. Age and read
// flag are tested only after the slot was picked, so a notice just acknowledged or grown too old
// is still returned this one time.
const CAlarmNoticeBar::NoticeRingItem* CAlarmNoticeBar::NextNotice() {
    const QList<NoticeRingItem*>& items = m_ring.items;
    NoticeRingItem* item = nullptr;
    for (int looked = 0; looked < items.size(); ++looked) {
        NoticeRingItem* candidate = items[m_ring.readPosition];
        // A notice about a device that has been deleted meanwhile has no more turns.
        if (candidate->pending && candidate->notice.deviceId != 0 &&
            !DeviceRef(DataCenter::GetInstance()->GetDevice(candidate->notice.deviceId)))
            candidate->pending = 0;
        if (candidate->pending) {
            item = candidate;
            break;
        }
        m_ring.readPosition = (m_ring.readPosition + 1) % items.size();
    }
    if (!item)
        return nullptr;
    NoticeRecord now;
    const bool held =
        RuntimeState::GetInstance()->ReadNoticeRecord(item->notice.noticeId, &now) && SameNotice(now, item->notice);
    // A released record, or one handed out again for a later notice, ends the slot's turns.
    if (!held || now.readFlag != 0 || m_clock() - now.time > kPendingSeconds)
        item->pending = 0;
    m_ring.readPosition = (m_ring.readPosition + 1) % items.size();
    return item;
}

void CAlarmNoticeBar::slot_nextItem() {
    const NoticeRingItem* item = NextNotice();
    QLabel* label = m_rolling->m_label;
    if (!item) {
        label->setText(QString());
        return;
    }
    m_rolling->SetText(QString::fromUtf8(item->text));
}

QString CAlarmNoticeBar::FormatAlarmNotice(const NoticeRecord& notice) const {
    const QString time = QDateTime::fromSecsSinceEpoch(notice.time).toString(QStringLiteral("hh:mm:ss"));
    const DeviceRef device{DataCenter::GetInstance()->GetDevice(notice.deviceId)};
    if (!device)
        return QStringLiteral(" %1 ").arg(time);
    // The three values go in with one arg call, so a percent sign in a device name is not taken
    // for a placeholder.
    QString text = QStringLiteral("%1 %2 %3").arg(AlarmTypeTag(notice.noticeType), time, DeviceText(*device));
    const char* channelKey = nullptr;
    switch (notice.noticeType) {
    case 0:
        channelKey = "Alarm.Alarm Channel";
        break;
    case 1:
    case 2:
    case 3:
        channelKey = "Alarm.ChannelNo";
        break;
    default:
        break;
    }
    if (channelKey)
        text += QStringLiteral("_%1%2").arg(Tr(channelKey)).arg(notice.channel + 1);
    return text + StartsText(notice.starts);
}

QString CAlarmNoticeBar::AlarmTypeTag(int kind) {
    const QString name = AlarmTypeText(kind);
    return name.isEmpty() ? QString() : QStringLiteral("[%1]").arg(name);
}

// The base class returns false here, so the watched widget still receives the press.
bool CAlarmNoticeBar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        emit sig_mousePress();
    return QWidget::eventFilter(watched, event);
}
