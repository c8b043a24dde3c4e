// CPU per frame of the client's whole frame path: a decode channel over the real play library, the play
// windows of NewPlayer and each renderer (DirectDraw on the surface layer, QImageRender), against
// libavcodec alone decoding the same 704 x 576 stream to planar frames. (1) one stream decoded as fast as
// it goes; (2) 64 panes of one live grid fed 64 such streams in real time, with the frames dropped. The
// figures are process CPU time (see docs/BENCHMARKS.md). The panes are the video surfaces of the pane
// library, so painting is counted too, and so are the frames each surface showed. Runs under
// QT_QPA_PLATFORM=offscreen or on X.
#include "CDecodeSoftChannel.h"
#include "CWndInfo.h"
#include "DDrawRander.h"
#include "DecodeChannelManager.h"
#include "H264Decoder.h"
#include "NewPlayer.h"
#include "ProcessCpu.h"
#include "QImageRender.h"
#include "QMyLabel.h"
#include "SdkRegistry.h"
#include "TestStream.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

using namespace velmoplay::test;

namespace {

constexpr int kWidth = 704;
constexpr int kHeight = 576;
constexpr int kFrames = 100;
constexpr int kPanes = 64;

StreamShape Shape() {
    StreamShape shape(kWidth, kHeight, 25, kFrames, 25);
    shape.bFrames = 2;
    shape.bitRate = 1500000;
    return shape;
}

const std::vector<EncodedFrame>& Stream() {
    static const std::vector<EncodedFrame> frames = TestStream::Encode(Shape());
    return frames;
}

// The private-format bytes of each frame, as a device sends them.
const std::vector<std::vector<uint8_t>>& PrivateFrames() {
    static std::vector<std::vector<uint8_t>> frames = [] {
        std::vector<std::vector<uint8_t>> out;
        for (const EncodedFrame& f : Stream())
            out.push_back(TestStream::ToPrivate({f}, Shape(), 1709280309));
        return out;
    }();
    return frames;
}

// A renderer that counts the frames it draws and passes them to the real one.
std::atomic<int64_t> g_drawn{0};
class CountingRenderer : public VideoRender {
public:
    explicit CountingRenderer(VideoRender* real) : m_real(real) {}
    ~CountingRenderer() override { delete m_real; }
    int Init(int value, void* target, int width, int height, bool widget) override {
        return m_real->Init(value, target, width, height, widget);
    }
    void Release() override { m_real->Release(); }
    int RenderYUV(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height,
                  const VideoRect* zoom) override {
        const int result = m_real->RenderYUV(y, u, v, width, height, zoom);
        ++g_drawn;
        return result;
    }
    int UpdateTargetRect() override { return m_real->UpdateTargetRect(); }
    void SetDrawRect(int shown, int x1, int y1, int x2, int y2) override { m_real->SetDrawRect(shown, x1, y1, x2, y2); }
    void GetTargetSize(int* width, int* height) override { m_real->GetTargetSize(width, height); }

private:
    VideoRender* m_real;
};

// The real play library in a scratch installation, 80 channels, and a live grid of panes.
struct Client {
    QTemporaryDir base;
    std::unique_ptr<SdkRegistry> registry;
    std::unique_ptr<DecodeChannelManager> manager;
    QWidget grid;
    std::vector<QMyLabel*> panes;

    explicit Client(int paneCount) {
        QDir(base.path()).mkpath(QStringLiteral("SDK"));
        QFile::copy(QStringLiteral(VELMO_PLAY_LIBRARY), base.path() + QStringLiteral("/SDK/libVelmoPlay.so"));
        QFile catalogue(base.path() + QStringLiteral("/SDK/SDKInfo.xml"));
        catalogue.open(QIODevice::WriteOnly);
        catalogue.write("<NetSDK><Total Number=\"0\"/></NetSDK><PlaySDK><Total Number=\"1\"><PlaySDKName "
                        "path=\"libVelmoPlay.so\" fac=\"0\" Dirpath=\".\"/></Total></PlaySDK>");
        catalogue.close();
        registry = std::make_unique<SdkRegistry>(base.path().toStdString());
        registry->LoadAll();
        manager = std::make_unique<DecodeChannelManager>(registry.get());
        manager->CreateChannels(DecodeChannelManager::kChannels);
        const int columns = paneCount > 1 ? 8 : 1;
        // One pane of the frame's own size, or 64 cells of 160 x 128 with surfaces of 158 x 126.
        const QSize cell = paneCount > 1 ? QSize(160, 128) : QSize(kWidth, kHeight);
        const int margin = paneCount > 1 ? 2 : 0;
        grid.resize(columns * cell.width(), ((paneCount + columns - 1) / columns) * cell.height());
        for (int i = 0; i < paneCount; ++i) {
            auto* p = new QMyLabel(&grid);
            p->setGeometry((i % columns) * cell.width(), (i / columns) * cell.height(), cell.width() - margin,
                           cell.height() - margin);
            panes.push_back(p);
        }
        grid.show();
        QApplication::processEvents();
    }
    quint64 FramesShown() const {
        quint64 shown = 0;
        for (const QMyLabel* p : panes)
            shown += p->FramesShown();
        return shown;
    }
    CDecodeSoftChannel* Channel(int n) { return static_cast<CDecodeSoftChannel*>(manager->GetChannel(n)); }
    // Opens channel n live and binds pane n, drawn with the renderer kind.
    void Start(int n, int kind) {
        CDecodeSoftChannel* c = Channel(n);
        c->OpenStreamEx(0, 0, 1);
        c->StartPlay(0);
        CWndInfo::SetFirstRenderKind(kind);
        c->AddWindow(panes[size_t(n)], 0);
    }
    void Stop(int n) {
        Channel(n)->StopPlay(0, 0);
        Channel(n)->CloseStream(0);
    }
};

void InstallCountingRenderers() {
    CWndInfo::SetRendererFactory([](int kind, QObject* parent) -> VideoRender* {
        if (kind == CWndInfo::kQImage)
            return new CountingRenderer(new QImageRender(parent));
        return new CountingRenderer(new DDrawRander(parent));
    });
}

// Runs the GUI thread's events until done() or the time is up. The thread sleeps while it has nothing
// to do (a spinning wait would be counted as the path's CPU); a 10 ms tick looks at done().
bool RunGuiUntil(const std::function<bool()>& done, std::chrono::steady_clock::time_point end) {
    QTimer tick;
    tick.start(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Waits, letting the GUI thread run, until count frames were drawn or seconds passed.
bool WaitDrawn(int64_t count, int seconds) {
    return RunGuiUntil([count] { return g_drawn >= count; },
                       std::chrono::steady_clock::now() + std::chrono::seconds(seconds));
}

void BM_LibavcodecAlone(benchmark::State& state) {
    velmobench::H264Decoder decoder;
    double cpu = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        const double start = velmobench::ProcessCpuSeconds();
        for (const EncodedFrame& encoded : Stream())
            frames += decoder.Decode(encoded.data);
        const double spent = velmobench::ProcessCpuSeconds() - start;
        state.SetIterationTime(spent);
        cpu += spent;
    }
    state.counters["cpu_ms_per_frame"] = cpu * 1000 / double(frames);
}

// (1) One stream through the whole path, as fast as it decodes; arg: renderer kind.
void BM_FramePath(benchmark::State& state) {
    InstallCountingRenderers();
    Client client(1);
    client.Start(0, int(state.range(0)));
    g_drawn = 0;
    int64_t expected = 0;
    double cpu = 0;
    for (auto _ : state) {
        const double start = velmobench::ProcessCpuSeconds();
        for (const auto& f : PrivateFrames())
            client.Channel(0)->InputData(0, f.data(), int(f.size()), 3);
        expected += kFrames;
        // The decoder holds back the pictures B-frames could precede until the next input.
        if (!WaitDrawn(expected - 2, 60))
            state.SkipWithError("frames missing");
        const double spent = velmobench::ProcessCpuSeconds() - start;
        state.SetIterationTime(spent);
        cpu += spent;
    }
    client.Stop(0);
    QApplication::processEvents();
    state.counters["cpu_ms_per_frame"] = cpu * 1000 / double(g_drawn.load());
    CWndInfo::SetRendererFactory(nullptr);
}

// (2) 64 panes fed 64 streams at 25 frames a second for 10 seconds; arg: renderer kind.
void BM_SixtyFourPanes(benchmark::State& state) {
    InstallCountingRenderers();
    Client client(kPanes);
    for (int n = 0; n < kPanes; ++n)
        client.Start(n, int(state.range(0)));
    const int seconds = 10;
    int64_t fed = 0;
    double cpu = 0;
    g_drawn = 0;
    for (auto _ : state) {
        const double start = velmobench::ProcessCpuSeconds();
        std::atomic<bool> stop{false};
        std::thread feeder([&] {
            auto next = std::chrono::steady_clock::now();
            for (size_t i = 0; !stop; i = (i + 1) % PrivateFrames().size()) {
                for (int n = 0; n < kPanes; ++n)
                    client.Channel(n)->InputData(0, PrivateFrames()[i].data(), int(PrivateFrames()[i].size()), 3);
                fed += kPanes;
                next += std::chrono::milliseconds(40);
                std::this_thread::sleep_until(next);
            }
        });
        RunGuiUntil([] { return false; }, std::chrono::steady_clock::now() + std::chrono::seconds(seconds));
        stop = true;
        feeder.join();
        WaitDrawn(fed - 2 * kPanes, 2);
        const double spent = velmobench::ProcessCpuSeconds() - start;
        state.SetIterationTime(spent);
        cpu += spent;
    }
    for (int n = 0; n < kPanes; ++n)
        client.Stop(n);
    QApplication::processEvents();
    state.counters["cpu_ms_per_frame"] = cpu * 1000 / double(std::max<int64_t>(1, g_drawn.load()));
    state.counters["frames_fed"] = double(fed);
    // Each decoder holds back the two pictures B-frames could precede when the input ends.
    const int64_t dropped = std::max<int64_t>(0, fed - g_drawn.load() - 2 * kPanes);
    state.counters["frames_dropped_pct"] = 100.0 * double(dropped) / double(std::max<int64_t>(1, fed));
    // What the surfaces showed: each pane's own count, per pane and second.
    state.counters["shown_fps_per_pane"] = double(client.FramesShown()) / kPanes / seconds;
    CWndInfo::SetRendererFactory(nullptr);
}

// 64 decoders of libavcodec alone, each on its own thread at 25 frames a second for 10 seconds.
void BM_SixtyFourLibavcodec(benchmark::State& state) {
    double cpu = 0;
    std::atomic<int64_t> decoded{0};
    for (auto _ : state) {
        const double start = velmobench::ProcessCpuSeconds();
        std::vector<std::thread> threads;
        for (int n = 0; n < kPanes; ++n)
            threads.emplace_back([&] {
                velmobench::H264Decoder decoder;
                auto next = std::chrono::steady_clock::now();
                for (int i = 0; i < 250; ++i) {
                    decoded += decoder.Decode(Stream()[size_t(i) % Stream().size()].data);
                    next += std::chrono::milliseconds(40);
                    std::this_thread::sleep_until(next);
                }
            });
        for (std::thread& t : threads)
            t.join();
        const double spent = velmobench::ProcessCpuSeconds() - start;
        state.SetIterationTime(spent);
        cpu += spent;
    }
    state.counters["cpu_ms_per_frame"] = cpu * 1000 / double(std::max<int64_t>(1, decoded.load()));
}

} // namespace

BENCHMARK(BM_LibavcodecAlone)->MinTime(3)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_FramePath)
    ->Arg(CWndInfo::kDirectDraw)
    ->Arg(CWndInfo::kQImage)
    ->MinTime(3)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_SixtyFourLibavcodec)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_SixtyFourPanes)
    ->Arg(CWndInfo::kDirectDraw)
    ->Arg(CWndInfo::kQImage)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    NewPlayer::GetInstance();
    PrivateFrames(); // encoded once, before anything is measured
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
