// The frame path under load: 16 channels of the test play library deliver frames from their own threads
// into real renderers while the GUI thread binds, unbinds, pauses and stops windows and a module thread
// opens, starts and stops streams. Run under VELMO_ASAN and VELMO_TSAN; every stop with frames in flight
// returns, and nothing calls the library from inside its callbacks.
#include "CDecodeSoftChannel.h"
#include "DecodeChannelManager.h"
#include "NewPlayer.h"
#include "PlayInstallation.h"

#include <QElapsedTimer>
#include <QWidget>
#include <QtTest>

#include <atomic>
#include <random>
#include <thread>

namespace {
constexpr int kChannels = 16;
constexpr int kSurfaces = 24;
constexpr int kWidth = 176;
constexpr int kHeight = 144;
} // namespace

class FramePathLoadTest : public QObject {
    Q_OBJECT

private slots:
    void channelsAndWindowsUnderLoad() {
        const int seconds =
            qEnvironmentVariableIsSet("VELMO_LOAD_SECONDS") ? qEnvironmentVariableIntValue("VELMO_LOAD_SECONDS") : 60;
        NewPlayer::GetInstance(); // on the GUI thread, as the main window does
        PlayInstallation install({0}, {});
        TestPlayControl& play = install.Play(0);
        DecodeChannelManager manager(install.Registry());
        QVERIFY(manager.CreateChannels(kChannels));

        QWidget top;
        top.resize(6 * 80, 4 * 60);
        std::vector<QWidget*> surfaces;
        for (int i = 0; i < kSurfaces; ++i) {
            auto* s = new QWidget(&top);
            s->setGeometry((i % 6) * 80, (i / 6) * 60, 78, 58);
            surfaces.push_back(s);
        }
        top.show();
        QVERIFY(QTest::qWaitForWindowExposed(&top));

        const auto channel = [&](int n) { return static_cast<CDecodeSoftChannel*>(manager.GetChannel(n)); };
        const auto start = [&](int n) {
            CDecodeSoftChannel* c = channel(n);
            if (c->OpenStreamEx(0, 0, 1) && c->StartPlay(0))
                play.DeliverFrames(n, kWidth, kHeight, kWidth * kHeight * 3 / 2, -1, 5);
        };
        std::atomic<int> stops{0};
        const auto stop = [&](int n) {
            channel(n)->StopPlay(0, 0);
            channel(n)->CloseStream(0);
            ++stops;
        };
        for (int n = 0; n < kChannels; ++n)
            start(n);

        // A module thread restarts the upper half of the channels.
        std::atomic<bool> done{false};
        std::thread module([&] {
            std::mt19937 random(7);
            while (!done) {
                const int n = kChannels / 2 + int(random() % (kChannels / 2));
                stop(n);
                start(n);
                std::this_thread::sleep_for(std::chrono::milliseconds(15));
            }
        });

        std::mt19937 random(11);
        QElapsedTimer clock;
        clock.start();
        int operations = 0;
        while (clock.elapsed() < seconds * 1000) {
            const int n = int(random() % kChannels);
            void* surface = surfaces[random() % kSurfaces];
            switch (random() % 6) {
            case 0:
            case 1:
                channel(n)->AddWindow(surface, 0);
                break;
            case 2:
                channel(n)->RemoveWindow(surface, 0);
                break;
            case 3:
                channel(n)->PlayPause(0, 1);
                break;
            case 4:
                if (n < kChannels / 2) {
                    stop(n);
                    start(n);
                }
                break;
            default:
                channel(n)->DrawRect(surface, QPoint(2, 2), QPoint(30, 20));
                channel(n)->SetZoomRegion(surface, QPoint(0, 0), QPoint(40, 30), random() % 2);
                break;
            }
            ++operations;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        done = true;
        module.join();
        for (int n = 0; n < kChannels; ++n)
            stop(n);
        QCoreApplication::processEvents();
        QTRY_COMPARE(NewPlayer::GetInstance()->WindowCount(), 0);

        int frames = 0;
        for (int n = 0; n < kChannels; ++n)
            frames += play.DeliveredFrames(n);
        qInfo("%d operations, %d stops, %d frames delivered", operations, stops.load(), frames);
        QVERIFY(frames > kChannels * 10);
        QVERIFY(stops > kChannels);
        QCOMPARE(play.CallsFromCallback(), 0);
    }
};

QTEST_MAIN(FramePathLoadTest)
#include "FramePathLoadTest.moc"
