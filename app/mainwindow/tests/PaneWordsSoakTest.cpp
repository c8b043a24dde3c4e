// The main window as the program runs it, with no watcher, over many hours' worth of a live pane's words
// changing: its stream closed because it stalled and opened again, its pictures late ("delayed"), then
// none coming ("no new picture"), in time again, and the colour values of the pane told to the side
// panel. Each word reaches the pane; the window's memory stays level however many come.
#include "DeviceTreeFixture.h"

#include "BusCodes.h"
#include "CInitLanguage.h"
#include "CMainWidget.h"
#include "CVideoPane.h"
#include "DataCenter.h"
#include "RuntimeState.h"
#include "WindowRecorder.h"

#include <QtTest>

#include <malloc.h>

#include <memory>

namespace {

constexpr int kDevice = 2; // the fixture's "Dvr South"
constexpr int kChannel = 1;
constexpr int kPane = 0;
constexpr int kOperatorKind = 1;
constexpr int kDeviceWaitsForReconnection = 3;
constexpr int kBrightness = 60; // of the rounds' colour values

// The bytes the C library's heap has handed out and not taken back.
size_t HeapInUse() {
    return mallinfo2().uordblks;
}

CommandMessage Event(int code) {
    CommandMessage event;
    event.code = code;
    event.kind = kMessageNotify;
    event.deviceId = kDevice;
    return event;
}

} // namespace

class PaneWordsSoakTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<DeviceTreeFixture> m_fixture;
    std::unique_ptr<CMainWidget> m_window;
    QString m_delayed, m_stopped;

    QWidget* Surface() const { return static_cast<QWidget*>(m_window->LiveGrid()->GetHWND(kPane)); }
    QString Note() const { return Surface()->parentWidget()->property("note").toString(); }
    QString Message() const { return Surface()->property("message").toString(); }

    // Posts one round of events for the poll thread, as the bus would: the stream stalls and is closed,
    // its reopen is answered, the pictures come late and stop coming by turns (ending with the word
    // last), and the pane's colour values are told. The pane then says last.
    static void PostRound(int turns, bool endDelayed) {
        RuntimeState* state = RuntimeState::GetInstance();
        CommandMessage closed = Event(kEventVideoClosed);
        closed.param7 = kChannel;
        closed.param1 = 1;
        closed.param2 = -2;
        closed.param3 = kVideoClosedStalled;
        state->PostEvent(closed);
        CommandMessage opened = Event(kEventOpenVideo);
        opened.param1 = kChannel;
        opened.param2 = 0;
        opened.param4 = kPane;
        opened.param7 = kOperatorKind;
        state->PostEvent(opened);
        CommandMessage colour = Event(kEventColour);
        colour.param1 = kChannel;
        colour.param2 = kBrightness;
        colour.param3 = 50;
        colour.param4 = 40;
        colour.param7 = 30;
        state->PostEvent(colour);
        CommandMessage delay = Event(kEventLiveDelay);
        delay.param1 = kChannel;
        for (int i = 0; i < turns; ++i) {
            delay.param2 = endDelayed ? kLivePicturesStopped : kLivePicturesBehind;
            state->PostEvent(delay);
            delay.param2 = endDelayed ? kLivePicturesBehind : kLivePicturesStopped;
            state->PostEvent(delay);
        }
    }
    // Runs rounds, each waiting until the pane says the round's last word; false when one never does.
    bool Rounds(int count) {
        for (int i = 0; i < count; ++i) {
            const bool endDelayed = i % 2 == 0;
            PostRound(8, endDelayed);
            const QString last = endDelayed ? m_delayed : m_stopped;
            if (!QTest::qWaitFor([&] { return Note() == last; }, 10000)) {
                qWarning("round %d: the pane says \"%s\", not \"%s\"", i, qPrintable(Note()), qPrintable(last));
                return false;
            }
        }
        return true;
    }

private slots:
    void init() {
        m_fixture = std::make_unique<DeviceTreeFixture>();
        QVERIFY(m_fixture->Install(kDeviceTreeData));
        // The device counts as waiting for its reconnection, so that the grid's own reconnect pass, which
        // would open the stalled stream again through a bus that is not there, leaves the pane to the
        // rounds' events.
        DataCenter* store = DataCenter::GetInstance();
        store->SetDeviceLoginHandle(kDevice, 100);
        store->SetDeviceStatus(kDevice, kDeviceWaitsForReconnection);
        m_window = std::make_unique<CMainWidget>();
        QCoreApplication::processEvents();
        // The pane as an answered open leaves it, the current one.
        RuntimeState* state = RuntimeState::GetInstance();
        {
            auto lock = state->LockPlayWnds();
            CPlayWndInfo* record = state->GetPreviewWndInfo(kPane);
            record->Reset();
            record->m_nDevID = kDevice;
            record->m_nChannel = kChannel;
            record->m_nStreamType = 1;
            record->m_nPlayStatus = 1;
            record->m_nMode = 1;
            record->m_nLiveGridKind = kOperatorKind;
            record->m_strTitle = QStringLiteral("Dvr South:2");
        }
        state->m_nActiveLiveWnd = kPane;
        m_delayed = CInitLanguage::GetInstance()->GetText(QStringLiteral("Tip.delayed"));
        m_stopped = CInitLanguage::GetInstance()->GetText(QStringLiteral("Tip.no new picture"));
        QVERIFY(!m_delayed.isEmpty() && !m_stopped.isEmpty() && m_delayed != m_stopped);
    }
    void cleanup() {
        m_window.reset();
        m_fixture.reset();
    }

    // The words reach the pane round after round, and what the window holds does not grow with them:
    // nothing of the relays is kept when no watcher is on the window.
    void theWindowsMemoryStaysLevelAsThePaneWordsChange() {
        QVERIFY(Rounds(100)); // caches and pools reach their size
        QCOMPARE(Message(), QString()); // the reopen's answer took the close's text away
        const size_t before = HeapInUse();
        constexpr int kRounds = 600; // each of 22 relays and a side-panel event
        QVERIFY(Rounds(kRounds));
        const size_t after = HeapInUse();
        qInfo("heap in use after 100 rounds: %zu bytes; after %d more: %zu bytes (%+lld)", before, kRounds, after,
              static_cast<long long>(after) - static_cast<long long>(before));
        // Keeping the relays' records would take about 2 MB.
        QVERIFY2(after < before + 256 * 1024, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(after)));
    }

    // A watcher put on the window hears the same rounds' relays and side-panel events; taken off, it hears
    // no more, and the rounds go on as before.
    void aWatcherHearsTheRoundsWhileItIsOn() {
        WindowRecorder heard(m_window.get());
        QVERIFY(Rounds(2));
        int notes = 0;
        for (const MainWindowCall& call : heard.TakeCalls())
            notes += call.name == QLatin1String("SetWndNote") && call.args == QList<qint64>{kPane, 0} ? 1 : 0;
        QCOMPARE(notes, 2 * 2 * 8 + 2); // the turns' words, and the reopen's answer clearing each round's
        int colours = 0;
        for (const CommandMessage& event : heard.TakeNotified())
            colours += event.code == kEventColour && event.param2 == kBrightness ? 1 : 0;
        QCOMPARE(colours, 2); // the rounds' own (the reopened pane's colour values are told as well)
        heard.Watch(nullptr);
        QVERIFY(Rounds(2));
        QVERIFY(heard.TakeCalls().isEmpty());
        QVERIFY(heard.TakeNotified().isEmpty());
    }
};

QTEST_MAIN(PaneWordsSoakTest)
#include "PaneWordsSoakTest.moc"
