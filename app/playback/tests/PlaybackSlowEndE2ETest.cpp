// A recording played slowly ends when its last frame has been shown: in the client's main window
// against a simulated Dahua DVR, a listed recording played in pane 0 through its Play link, sought by
// a drag of the progress slider's handle to its last seconds and slowed to 1/4 with the toolbar's Slow
// button. The pane shows the recording's last second, goes idle soon after (not after the seconds of
// silence that a stream that never tells its end is given) and says nothing: a normal end.
#include "CDecodeChannel.h"
#include "CInitLanguage.h"
#include "COpratingCell.h"
#include "CPictureButton.h"
#include "CPlayBackDlg.h"
#include "CPlaybackHandle.h"
#include "CSearchResultFrame.h"
#include "CVideoPane.h"
#include "DecodeChannelManager.h"
#include "RecordsClient.h"
#include "RuntimeState.h"
#include "ScreenCapture.h"
#include "SliderDrag.h"
#include "TestTime.h"
#include "TipsDlg.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QStyle>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

namespace {

constexpr int kWait = 20000;
constexpr int kFirstPlaybackChannel = 64;

int PaneMode(int pane) {
    RuntimeState* state = RuntimeState::GetInstance();
    auto lock = state->LockPlayWnds();
    const CPlayWndInfo* info = state->GetPlaybackWndInfo(pane);
    return info ? info->m_nMode : -1;
}

QPoint Centre(QWidget* widget) {
    return widget->mapToGlobal(widget->rect().center());
}

// The time of the frame the pane's decoder showed last, seconds since 1970; 0 none.
qint64 ShownSecond(int pane) {
    CDecodeChannel* channel = DecodeChannelManager::GetInstance()->GetChannel(kFirstPlaybackChannel + pane);
    int32_t fields[6] = {};
    int length = 0;
    if (!channel || !channel->IsOpen() ||
        !channel->QueryInfo(0, 1, reinterpret_cast<char*>(fields), int(sizeof fields), &length) || fields[0] <= 1970)
        return 0;
    const QDateTime local(QDate(fields[0], fields[1], fields[2]), QTime(fields[3], fields[4], fields[5]),
                          Qt::LocalTime);
    return local.isValid() ? local.toSecsSinceEpoch() : 0;
}

// The period of the last playback the simulator opened in the log.
bool LastOpened(const QString& log, qint64* from, qint64* to) {
    static const QRegularExpression open(QStringLiteral(" open:\\d+:(\\d+)-(\\d+)"));
    QRegularExpressionMatchIterator it = open.globalMatch(log);
    bool found = false;
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        *from = match.captured(1).toLongLong();
        *to = match.captured(2).toLongLong();
        found = true;
    }
    return found;
}

} // namespace

class PlaybackSlowEndE2ETest : public QObject {
    Q_OBJECT

    RecordsClient m_records{true};

    QString Sim(const std::string& line) { return QString::fromStdString(m_records.client.m_sim.command(line)); }
    CVideoPane* Grid() const { return m_records.page->Grid(); }
    QWidget* Surface(int pane) const { return static_cast<QWidget*>(Grid()->GetHWND(pane)); }

private slots:
    void initTestCase() {
        TipsDlg::SetTestAnswer(1);
        QString why;
        QVERIFY2(m_records.OpenInInstalledLanguage(&why), qPrintable(why));
    }
    void cleanupTestCase() {
        CPlaybackHandle::GetInstance()->StopAllWindows();
        TipsDlg::ClearTestAnswer();
    }

    void aSlowDahuaRecordingEndsAfterItsLastFrame() {
        CPlayBackDlg* page = m_records.page;
        QString why;
        QVERIFY2(m_records.SearchYesterday(RecordsClient::kDvr, &why), qPrintable(why));
        QTRY_VERIFY_WITH_TIMEOUT(m_records.table->rowCount() > 0, 30000);
        QVERIFY(XClick(Centre(Surface(0)), 1));
        QTRY_COMPARE_WITH_TIMEOUT(Grid()->GetCurrentWnd(), 0, kWait);
        page->DevRecordPanel()->findChild<CPictureButton*>(QStringLiteral("m_btnSearchResult"))->click();
        QVERIFY(QTest::qWaitForWindowExposed(page->ResultFrame()));
        auto* cell = qobject_cast<COpratingCell*>(m_records.table->cellWidget(0, 2));
        QVERIFY(cell);
        Sim("playlog dhdvr");
        QVERIFY(XClick(Centre(cell->findChildren<QToolButton*>().value(0)), 1));
        QTRY_COMPARE_WITH_TIMEOUT(PaneMode(0), 2, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(Sim("streams dhdvr").contains(QStringLiteral("play")), kWait);
        page->ResultFrame()->hide();
        qint64 from = 0, to = 0;
        QString log;
        QTRY_VERIFY2_WITH_TIMEOUT(LastOpened(log += Sim("playlog dhdvr"), &from, &to), qPrintable(log), kWait);
        QVERIFY(to - from > 60);

        // The handle dragged to the last seconds of the recording.
        auto* slider = Grid()
                           ->findChild<QWidget*>(QStringLiteral("m_fileTypeWidget"))
                           ->findChild<QSlider*>(QStringLiteral("slider"));
        QVERIFY(slider);
        QTRY_VERIFY_WITH_TIMEOUT(slider->isVisible() && slider->isEnabled() && slider->value() < 500, kWait);
        // Where the handle's centre stands for 99.6 % of the file (its last seconds; the end itself is
        // past the last frame).
        const auto lastSeconds = [slider](const QRect& handle, const QRect& groove) {
            const int travel = QStyle::sliderPositionFromValue(slider->minimum(), slider->maximum(), 996,
                                                               groove.width() - handle.width());
            return QPoint(groove.left() + travel + handle.width() / 2, handle.center().y());
        };
        QVERIFY(DragSliderHandle(slider, lastSeconds, [&] {
            log.clear();
            Sim("playlog dhdvr");
        }));
        qint64 seekFrom = 0, seekTo = 0;
        QTRY_VERIFY2_WITH_TIMEOUT(LastOpened(log += Sim("playlog dhdvr"), &seekFrom, &seekTo), qPrintable(log), kWait);
        QCOMPARE(seekTo, to);
        QVERIFY2(seekFrom >= to - 8 && seekFrom < to,
                 qPrintable(QStringLiteral("sought to %1 of %2-%3").arg(seekFrom).arg(from).arg(to)));
        QTRY_VERIFY_WITH_TIMEOUT(ShownSecond(0) >= seekFrom, kWait);

        // Slowed to 1/4, at the device and in the pane.
        auto* slow = Grid()->findChild<QToolButton*>(QStringLiteral("m_slowBtn"));
        QVERIFY(slow && slow->isVisible());
        QVERIFY(XClick(Centre(slow), 1));
        QVERIFY(XClick(Centre(slow), 1));
        QTRY_VERIFY_WITH_TIMEOUT(Sim("streams dhdvr").contains(QStringLiteral("play:x1/4")), kWait);

        // Followed until the pane is idle: the last second is shown, and the end follows it soon.
        qint64 shown = 0;
        QElapsedTimer clock;
        clock.start();
        qint64 lastSecondAt = -1;
        while (PaneMode(0) == 2 && clock.elapsed() < velmotest::ScaledMs(120000)) {
            const qint64 now = ShownSecond(0);
            if (now > shown)
                shown = now;
            if (shown >= to - 1 && lastSecondAt < 0)
                lastSecondAt = clock.elapsed();
            QTest::qWait(10);
        }
        const qint64 idleAt = clock.elapsed();
        QCOMPARE(PaneMode(0), 0);
        QVERIFY2(shown >= to - 1, qPrintable(QStringLiteral("last shown %1, recording ends %2").arg(shown).arg(to)));
        // The last second takes 4 s at 1/4; a stream that never tells its end is given 24 s of silence.
        QVERIFY2(idleAt - lastSecondAt < velmotest::ScaledMs(12000),
                 qPrintable(QStringLiteral("idle %1 ms after the last second came").arg(idleAt - lastSecondAt)));
        // A normal end: the pane says nothing, and the device plays no more.
        QCOMPARE(Surface(0)->property("message").toString(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(!Sim("streams dhdvr").contains(QStringLiteral("play")), kWait);
        CaptureScreen(QStringLiteral("slow_end_dahua"));
    }
};

QTEST_MAIN(PlaybackSlowEndE2ETest)
#include "PlaybackSlowEndE2ETest.moc"
