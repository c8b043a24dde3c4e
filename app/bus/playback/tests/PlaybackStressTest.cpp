// Many playbacks and downloads started, sought, paused, sped up and stopped for a while (a minute unless
// VELMO_PLAYBACK_STRESS_SECONDS says otherwise) while the test adapter's threads call back at a fast
// pace and the sessions' monitors run; meant for the address and thread sanitizer builds above all.
#include "PlaybackFixture.h"
#include "PlaybackSession.h"

#include <QtTest>

#include <random>
#include <thread>

namespace {

QtMessageHandler g_testHandler = nullptr;

// Every progress callback of a download writes a debug line; at this pace they would be most of the work.
void DropDebug(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtDebugMsg && g_testHandler)
        g_testHandler(type, context, text);
}

} // namespace

class PlaybackStressTest : public QObject {
    Q_OBJECT

    std::unique_ptr<PlaybackFixture> m_f;

    static int Seconds() {
        const QByteArray text = qgetenv("VELMO_PLAYBACK_STRESS_SECONDS");
        return text.isEmpty() ? 60 : std::max(1, text.toInt());
    }

private slots:
    void initTestCase() {
        g_testHandler = qInstallMessageHandler(DropDebug);
        m_f = std::make_unique<PlaybackFixture>();
        QVERIFY(m_f->Valid());
        m_f->Renew();
    }
    void cleanupTestCase() {
        m_f.reset();
        DataCenter::ReleaseInstance();
        qInstallMessageHandler(g_testHandler);
    }

    void manySessions() {
        PlaybackFixture& f = *m_f;
        constexpr int kDevices = 3;
        constexpr int kChannels = 3; // nine device channels, each shown in a pane of its own
        const int t0 = PlaybackFixture::kNow;
        struct Slot {
            int device = 0;
            int channel = 0;
            int pane = 0;
            int session = 0; // the entry that last started here (0: none)
            int mode = 0;
        };
        std::vector<Slot> places;
        for (int d = 0; d < kDevices; ++d) {
            const int device = f.AddDevice();
            for (int c = 0; c < kChannels; ++c)
                places.push_back(Slot{device, c, int(places.size()), 0, 0});
        }
        QTemporaryDir dir;
        f.Adapter().SetPlaybackPace(1);

        // The clock and the decoded times move on another thread, so the monitors report all along.
        std::atomic<bool> stop{false};
        std::thread ticker([&] {
            for (int64_t n = 1; !stop; ++n) {
                f.SetNow(t0 + n);
                for (int pane = 0; pane < int(places.size()); ++pane)
                    f.Play().SetDecodedTime(PlaybackSession::kFirstPlaybackChannel + pane, t0 + (n * 7 + pane) % 600);
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
            }
        });

        std::mt19937 random(38);
        QElapsedTimer timer;
        timer.start();
        int requests = 0;
        int started = 0;
        const qint64 limit = qint64(Seconds()) * 1000;
        while (timer.elapsed() < limit) {
            Slot& slot = places[random() % places.size()];
            const int op = int(random() % 6);
            int result = 0;
            if (op == 0 || !slot.session) {
                slot.mode = int(random() % 4);
                const RecordFileEntry record = PlaybackFixture::Record(slot.channel, t0, t0 + 600, 100000);
                slot.session = slot.mode == 0 || slot.mode == 2
                                   ? f.AddFileEntry(slot.device, slot.channel, record, slot.pane)
                                   : f.AddTimeEntry(slot.device, slot.channel, t0, t0 + 600, slot.pane);
                const QByteArray path = dir.filePath(QStringLiteral("d%1.dav").arg(slot.session)).toUtf8();
                result = f.Request(CPlayBackMdl::kCodeStart, slot.session, slot.mode, int(random() % 2), 0,
                                   path.constData());
                QVERIFY2(result == 0 || result == -10, qPrintable(QString::number(result)));
                if (result == 0)
                    ++started;
            } else if (op == 1) {
                result = f.Request(CPlayBackMdl::kCodeSeek, slot.session, slot.mode, 1, int(random() % 1000));
                QVERIFY(result == 0 || result == -1);
            } else if (op == 2) {
                result = f.Request(CPlayBackMdl::kCodePause, slot.session, slot.mode);
                QVERIFY(result == 0 || result == 1 || result == -1);
            } else if (op == 3) {
                result = f.Request(CPlayBackMdl::kCodeSpeed, slot.session, slot.mode == 0 || slot.mode == 2 ? 0 : 1, 0,
                                   int(random() % 3));
                QVERIFY(result == 0 || result == -1);
            } else {
                result = f.Request(CPlayBackMdl::kCodeStop, slot.session, slot.mode);
                QVERIFY(result == 0 || result == -1);
                slot.session = 0;
            }
            ++requests;
            if (requests % 200 == 0) {
                // Keeps what the doubles and the fixture collect small.
                f.Adapter().ClearCalls();
                f.Play().ClearCalls();
                f.ClearEvents();
            }
        }
        for (Slot& slot : places)
            if (slot.session)
                f.Request(CPlayBackMdl::kCodeStop, slot.session, slot.mode);
        stop = true;
        ticker.join();
        qInfo() << requests << "requests," << started << "starts";
        QVERIFY(started > 0);
        for (const Slot& slot : places) {
            QCOMPARE(f.HandleOf(slot.device, slot.channel), 0);
            QVERIFY(!f.Channels().GetChannel(PlaybackSession::kFirstPlaybackChannel + slot.pane)->IsOpen());
        }
        f.EndModule(); // deletes the idle sessions left by stops of other entries
    }
};

QTEST_MAIN(PlaybackStressTest)
#include "PlaybackStressTest.moc"
