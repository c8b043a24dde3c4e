// The whole frame path on an X server (Xvfb): a live main stream recorded from the device simulator
// through the Corvane client is fed in real time into two decode channels of the real play library, bound
// to two panes of a live CVideoPane grid, one drawn through the DirectDraw surface layer and one with
// QImageRender (forced by the layer's switch). Captures of the X screen one second apart show the moving
// picture in both panes; after a pause the picture stays.
#include "CDecodeSoftChannel.h"
#include "CVideoPane.h"
#include "Corvane.h"
#include "DecodeChannelManager.h"
#include "DevsimFixture.h"
#include "LayerSwitches.h"
#include "NewPlayer.h"
#include "PaneTestEnv.h"
#include "ScreenSamples.h"
#include "SdkRegistry.h"
#include "TestTime.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The stream's frames from its first key frame up to (not including) a later one: three seconds and
// at least kRecordedFrames frames (a simulator slowed down by a sanitizer sends fewer frames a second,
// and then more seconds are recorded).
constexpr size_t kRecordedFrames = 50;

struct Recording {
    std::mutex mutex;
    std::condition_variable done;
    std::vector<std::vector<uint8_t>> frames;
    int keys = 0;
    bool full = false;
};

int OnStream(int, const CorvaneDataBlock* block, void* user) {
    auto* r = static_cast<Recording*>(user);
    std::lock_guard<std::mutex> lock(r->mutex);
    if (r->full || block->dataType != CORVANE_DATA_VIDEO || block->length < 4)
        return 1;
    const bool key = block->data[3] == 0xFD;
    if (key && r->keys >= 3 && r->frames.size() >= kRecordedFrames) {
        r->full = true;
        r->done.notify_all();
        return 1;
    }
    if (key)
        ++r->keys;
    if (r->keys > 0)
        r->frames.emplace_back(block->data, block->data + block->length);
    return 1;
}

} // namespace

class FramePathE2E : public QObject {
    Q_OBJECT

    QImage Capture(const QString& name) { return ScreenSamples::CaptureScreen(QStringLiteral("frame-path-") + name); }

private slots:
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        PaneTestEnv::Install(QStringLiteral(VELMO_INSTALLTREE_RESOURCES));
    }

    void recordedStreamPlaysInPanes() {
        // Three seconds of the DVR's live main stream.
        devsim::DevsimOptions options;
        options.mainBitrate = 1500;
        devsim::DevsimFixture sim(devsim::DevsimFixture::defaultDevices(), options);
        std::string error;
        QVERIFY2(sim.start(&error), error.c_str());
        Corvane_SetSimulatorPorts(sim.searchPort(), sim.controlPort());
        QVERIFY(Corvane_Init(nullptr, nullptr) > 0);
        CorvaneDeviceInfo info{};
        int code = 0;
        const int dvr =
            Corvane_Login("127.0.0.1", uint16_t(sim.devicePort("dvr")), "admin", "admin", &info, 0, &code, 5000, 0);
        QVERIFY(dvr > 0);
        CorvaneLiveRequest request{2, 0, {0, 0}};
        const int stream = Corvane_StartRealStream(dvr, &request, 5000);
        QVERIFY(stream > 0);
        Recording rec;
        QVERIFY(Corvane_SetStreamCallback(stream, OnStream, &rec));
        {
            std::unique_lock<std::mutex> lock(rec.mutex);
            QVERIFY(rec.done.wait_for(lock, velmotest::Scaled(std::chrono::seconds(30)), [&] { return rec.full; }));
        }
        Corvane_StopRealStream(stream);
        Corvane_Cleanup();
        sim.stop();

        // An installation with the real play library as maker 0.
        QTemporaryDir base;
        QDir(base.path()).mkpath(QStringLiteral("SDK"));
        QVERIFY(QFile::copy(QStringLiteral(VELMO_PLAY_LIBRARY), base.path() + QStringLiteral("/SDK/libVelmoPlay.so")));
        QFile catalogue(base.path() + QStringLiteral("/SDK/SDKInfo.xml"));
        QVERIFY(catalogue.open(QIODevice::WriteOnly));
        catalogue.write("<NetSDK><Total Number=\"0\"/></NetSDK><PlaySDK><Total Number=\"1\"><PlaySDKName "
                        "path=\"libVelmoPlay.so\" fac=\"0\" Dirpath=\".\"/></Total></PlaySDK>");
        catalogue.close();
        SdkRegistry registry(base.path().toStdString());
        registry.LoadAll();
        QVERIFY(registry.GetPlaySdk(0));
        DecodeChannelManager manager(&registry);
        QVERIFY(manager.CreateChannels(DecodeChannelManager::kChannels));

        // A live grid of four panes.
        NewPlayer::GetInstance();
        CVideoPane grid(nullptr, WND_TYPE_MONITOR, 64);
        grid.setGeometry(20, 20, 1000, 720);
        grid.SetShowWndNo(4);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QTest::qWait(200);
        auto* ddrawSurface = static_cast<QWidget*>(grid.GetHWND(0));
        auto* qimageSurface = static_cast<QWidget*>(grid.GetHWND(1));
        QVERIFY(ddrawSurface && qimageSurface);
        const QImage idle = Capture(QStringLiteral("idle"));

        // Channel 1 into pane 1 with DirectDraw refused, channel 0 into pane 0 through the surface layer.
        auto* qimageChannel = static_cast<CDecodeSoftChannel*>(manager.GetChannel(1));
        auto* ddrawChannel = static_cast<CDecodeSoftChannel*>(manager.GetChannel(0));
        for (CDecodeSoftChannel* c : {qimageChannel, ddrawChannel}) {
            QVERIFY(c->OpenStreamEx(0, 0, 1));
            QVERIFY(c->StartPlay(0));
        }
        CWndInfo::SetFirstRenderKind(CWndInfo::kDirectDraw);
        ddlayer::LayerSwitches::SetFailure(ddlayer::SetupFailure::CreateObject);
        qimageChannel->AddWindow(qimageSurface, qimageSurface->winId());
        ddlayer::LayerSwitches::SetFailure(ddlayer::SetupFailure::None);
        ddrawChannel->AddWindow(ddrawSurface, ddrawSurface->winId());
        QSet<int> kinds;
        for (CWndInfo* w : NewPlayer::GetInstance()->findChildren<CWndInfo*>())
            kinds << w->Take().renderKind;
        QCOMPARE(kinds, (QSet<int>{CWndInfo::kDirectDraw, CWndInfo::kQImage}));

        // The device's pace: 25 frames a second, over and over.
        std::atomic<bool> stop{false};
        std::thread feeder([&] {
            auto next = std::chrono::steady_clock::now();
            for (size_t i = 0; !stop; i = (i + 1) % rec.frames.size()) {
                for (CDecodeSoftChannel* c : {qimageChannel, ddrawChannel})
                    c->InputData(0, rec.frames[i].data(), int(rec.frames[i].size()), 3);
                next += std::chrono::milliseconds(40);
                std::this_thread::sleep_until(next);
            }
        });

        const auto showsVideo = [&](const QImage& screen, QWidget* surface) {
            return ScreenSamples::ShowsVideo(screen, idle, surface);
        };
        QImage first;
        const bool shown = QTest::qWaitFor(
            [&] {
                first = Capture(QStringLiteral("first"));
                return showsVideo(first, ddrawSurface) && showsVideo(first, qimageSurface);
            },
            20000);
        QTest::qWait(1000);
        const QImage second = Capture(QStringLiteral("second"));
        QVERIFY2(shown, "both panes show the stream");
        for (QWidget* surface : {ddrawSurface, qimageSurface}) {
            QVERIFY(showsVideo(second, surface));
            QVERIFY2(ScreenSamples::Moved(first, second, surface), "the picture moves");
        }

        // Paused, the picture stays.
        for (CDecodeSoftChannel* c : {qimageChannel, ddrawChannel})
            QVERIFY(c->PlayPause(0, 1));
        QTest::qWait(1500);
        const QImage paused = Capture(QStringLiteral("paused"));
        for (QWidget* surface : {ddrawSurface, qimageSurface})
            QVERIFY(showsVideo(paused, surface));

        stop = true;
        feeder.join();
        for (CDecodeSoftChannel* c : {qimageChannel, ddrawChannel}) {
            QVERIFY(c->StopPlay(0, 0));
            QVERIFY(c->CloseStream(0));
        }
        QTRY_COMPARE(NewPlayer::GetInstance()->WindowCount(), 0);
        ddlayer::LayerSwitches::Reset();
    }
};

QTEST_MAIN(FramePathE2E)
#include "FramePathE2E.moc"
