// A live stream that breaks right after each open, in the whole client on an X server against the
// simulator: the DVR closes the stream's connection as soon as it is seen open, for 40 s. The client
// opens it again less and less often (not once a second), the pane says the channel is offline and
// reconnecting meanwhile, and the log tells the run of breaks in a few lines, the count with the line of
// its recovery; once the DVR lets the stream run, the pane shows it again without the operator.
#include "ClientE2EFixture.h"

#include "CPlayWndInfo.h"
#include "CVideoPane.h"
#include "DebugLineCounter.h"
#include "DeviceRef.h"
#include "LiveViewHandle.h"
#include "RuntimeState.h"

#include <QElapsedTimer>

namespace {

constexpr int kPane = 0;

template <class Read> auto ReadPane(Read read) {
    RuntimeState* state = RuntimeState::GetInstance();
    auto lock = state->LockPlayWnds();
    return read(state->GetPreviewWndInfo(kPane));
}

bool PanePlays() {
    return ReadPane([](CPlayWndInfo* r) {
        return r->IsChannel(ClientE2EFixture::kDvr, 0) && r->m_nMode == 1 && r->m_bAwaitReconnect == 0;
    });
}

} // namespace

class StreamBackOffClientE2E : public QObject {
    Q_OBJECT
private:
    ClientE2EFixture m_client;

    QString Message() const {
        return static_cast<QWidget*>(m_client.window->LiveGrid()->GetHWND(kPane))->property("message").toString();
    }
    // Whether the DVR's first channel is streamed now.
    bool Streamed() const {
        const std::string streams = m_client.m_sim.command("streams dvr");
        return streams.find(" 0:") != std::string::npos;
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(m_client.StartOnScreen(&error), qPrintable(error));
        LiveViewHandle::GetInstance()->OpenVideo(ClientE2EFixture::kDvr, 0, 1, kPane, 1);
        QVERIFY2(QTest::qWaitFor(PanePlays, 30000), "the DVR's first channel plays");
    }

    void aStreamThatKeepsBreakingIsOpenedLessAndLessOften() {
        const QString dvr = DeviceLogName(ClientE2EFixture::kDvr);
        DebugLineCounter lines({dvr}, true);
        QElapsedTimer clock;
        clock.start();
        int opens = 0;
        bool toldOffline = false;
        const QString offline = LiveViewHandle::OfflineText(ClientE2EFixture::kDvr, 0);
        while (clock.elapsed() < 40000) {
            if (Streamed()) {
                ++opens;
                QCOMPARE(m_client.m_sim.command("dropmedia dvr"), std::string("OK"));
            }
            toldOffline = toldOffline || Message() == offline;
            QTest::qWait(100);
        }
        qInfo("the stream was opened %d times in 40 s; the lines naming the DVR:\n%s", opens,
              qPrintable(lines.Lines().join(QLatin1Char('\n'))));
        QVERIFY2(opens >= 2, "the stream is opened again");
        QVERIFY2(opens <= 6, qPrintable(QStringLiteral("opened %1 times in 40 s").arg(opens)));
        QVERIFY2(toldOffline, "the pane says the channel is offline");
        QVERIFY2(lines.Lines().size() <= 6, qPrintable(lines.Lines().join(QLatin1Char('\n'))));

        // Let it run: the pane shows it again, and the log tells the count once.
        QVERIFY2(QTest::qWaitFor(PanePlays, 90000), qPrintable(Message()));
        const QString recovered = QStringLiteral("live stream of %1 channel 1 runs again after").arg(dvr);
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         return lines.Lines().filter(recovered).size() == 1;
                     },
                     20000),
                 qPrintable(lines.Lines().join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(StreamBackOffClientE2E)
#include "StreamBackOffClientE2E.moc"
