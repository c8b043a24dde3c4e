// The whole client showing N live panes (1, 16, 64) of camera-like streams, against N libavcodec
// decoders of the same streams in the same run. The simulator serves native DVRs of up to 32 channels,
// 704 x 576 at 25 frames/s and 2 Mbit/s; a scratch copy of the installation runs the test client (the
// program's own entry plus its test switches) with automatic sign-in and a saved live layout of N
// panes, so the panes open at start. Over 20 s the client's process CPU (from /proc) and the frames each
// pane showed (the surfaces' own counts, VELMO_FRAME_COUNTS) are taken; then N decoders, each fed one
// channel's live stream by the simulator's client library on its own thread, are measured over 20 s
// (this process's CPU). Then N GStreamer viewers of the same streams (decode, scale to the pane's size,
// convert, show in a window of their own) and N GStreamer decoders alone are measured the same way, so
// that each program's display cost (its CPU per shown frame beyond its own decoders) is set beside the
// other's in one run; VELMO_BENCH_NO_GST=1 leaves GStreamer out. With 0 panes only the client's CPU is taken: what it costs with its devices
// online and no video. BM_BarePanes is the floor under the client's drawing: a bare window of N panes
// the size of the client's, each painting a ready picture 25 times a second, with no stream, decoder or
// scaler behind it. Run under an X server: xvfb-run -a -s "-noreset -screen 0 1920x1080x24" <program>.
#include "ClientInstallation.h"
#include "H264Decoder.h"
#include "ProcessCpu.h"

#include "DevsimClient.h"
#include "DevsimFixture.h"
#include "DevsimWire.h"
#include "StreamParser.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGridLayout>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <numeric>
#include <string>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int kChannelsPerDevice = 32;
constexpr int kMeasureSeconds = 20;
constexpr int kFirstDeviceId = 2;
// The area the client's live grid takes in its window as the benchmark opens it (panes of 186 x 127 at
// 16); GStreamer's viewers scale to the pane's size, made even.
constexpr int kGridWidth = 744;
constexpr int kGridHeight = 508;

// Native DVRs for n channels: 32 to a device.
std::vector<devsim::DevsimDeviceSpec> Devices(int n) {
    std::vector<devsim::DevsimDeviceSpec> devices;
    for (int left = n, i = 0; left > 0; left -= kChannelsPerDevice, ++i) {
        devsim::DevsimDeviceSpec d;
        d.key = "dvr" + std::to_string(i);
        d.name = "Bench DVR " + std::to_string(i);
        d.channels = std::min(left, kChannelsPerDevice);
        d.alarmInputs = 0;
        d.alarmOutputs = 0;
        devices.push_back(d);
    }
    return devices;
}

devsim::DevsimOptions CameraStreams() {
    devsim::DevsimOptions options;
    options.mainBitrate = 2000;
    options.subBitrate = 512;
    return options;
}

void Sleep(int ms) {
    QThread::msleep(ulong(ms));
}

// The simulator's devices in data.xml, and a live layout of n panes of their channels.
QByteArray DataXml(const devsim::DevsimFixture& sim) {
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<GlobalID ID=\"100\" />\n<DeviceInfo>\n";
    int id = kFirstDeviceId;
    for (const devsim::DevsimDeviceSpec& d : sim.devices())
        xml += QStringLiteral("<Device ID=\"%1\" bIp=\"0\" MAC=\"\" DevName=\"%2\" Adress=\"127.0.0.1\" "
                              "Port=\"%3\" UserName=\"admin\" PassWord=\"admin\" TotalChannel=\"%4\" "
                              "DigitChannel=\"0\" AlarmChannel=\"0\" DevFac=\"0\" DevType=\"1\" OrgID=\"0\" />\n")
                   .arg(id++)
                   .arg(QString::fromStdString(d.name))
                   .arg(sim.devicePort(d.key))
                   .arg(d.channels)
                   .toUtf8();
    return xml + "</DeviceInfo>\n<OrgInfo>\n<Org ID=\"0\" OrgID=\"0\" OrgName=\"Root\" />\n</OrgInfo>\n";
}

QByteArray PreviewXml(const devsim::DevsimFixture& sim, int n) {
    std::vector<std::pair<int, int>> channels;
    int id = kFirstDeviceId;
    for (const devsim::DevsimDeviceSpec& d : sim.devices()) {
        for (int channel = 0; channel < d.channels && int(channels.size()) < n; ++channel)
            channels.emplace_back(id, channel);
        ++id;
    }
    return velmobench::ClientInstallation::PreviewXml(n, channels);
}

// N live streams of the simulator, each read on its own thread; every video unit goes to the stream's
// consumer, on that thread.
class Feeds {
public:
    using Consumer = std::function<void(size_t stream, const uint8_t* unit, size_t size)>;
    bool Open(const devsim::DevsimFixture& sim, int n, Consumer consumer) {
        m_consumer = std::move(consumer);
        for (const devsim::DevsimDeviceSpec& d : sim.devices()) {
            std::shared_ptr<devsim::DevsimSession> session;
            if (devsim::DevsimSession::login("127.0.0.1", sim.devicePort(d.key), "admin", "admin", 5000, session) !=
                devsim::ResultOk)
                return false;
            m_sessions.push_back(session);
            for (int channel = 0; channel < d.channels && int(m_streams.size()) < n; ++channel) {
                devsim::Writer args;
                args.i32(channel).i32(0);
                auto stream = std::make_shared<Stream>();
                stream->index = m_streams.size();
                if (devsim::DevsimMedia::open("127.0.0.1", sim.devicePort(d.key), session->token(), devsim::MediaLive,
                                              args.data(), 5000, stream->media) != devsim::ResultOk)
                    return false;
                Stream* s = stream.get();
                s->media->start(
                    [this, s](uint16_t, uint32_t, uint32_t, const uint8_t* data, size_t size) { Feed(*s, data, size); },
                    nullptr);
                m_streams.push_back(stream);
            }
        }
        return true;
    }
    void Close() {
        for (auto& s : m_streams)
            s->media->close();
        for (auto& s : m_sessions)
            s->close();
        m_streams.clear();
        m_sessions.clear();
    }
    ~Feeds() { Close(); }
    int64_t Units() const { return m_units.load(); }

private:
    struct Stream {
        size_t index = 0;
        std::shared_ptr<devsim::DevsimMedia> media;
        velmoplay::StreamParser parser;
    };
    void Feed(Stream& s, const uint8_t* data, size_t size) {
        s.parser.Feed(data, size);
        velmoplay::MediaUnit unit;
        while (s.parser.Next(unit)) {
            if (!unit.IsVideo())
                continue;
            m_consumer(s.index, unit.Payload(), unit.PayloadSize());
            ++m_units;
        }
    }
    Consumer m_consumer;
    std::vector<std::shared_ptr<devsim::DevsimSession>> m_sessions;
    std::vector<std::shared_ptr<Stream>> m_streams;
    std::atomic<int64_t> m_units{0};
};

// N libavcodec decoders, each fed by one live stream on the stream's own reading thread.
class Decoders {
public:
    bool Open(const devsim::DevsimFixture& sim, int n) {
        for (int i = 0; i < n; ++i)
            m_decoders.push_back(std::make_unique<Decoder>());
        return m_feeds.Open(sim, n, [this](size_t stream, const uint8_t* data, size_t size) {
            Decoder& d = *m_decoders[stream];
            d.unit.assign(data, data + size);
            m_decoded += d.decoder.Decode(d.unit);
        });
    }
    ~Decoders() { m_feeds.Close(); }
    int64_t Decoded() const { return m_decoded.load(); }

private:
    struct Decoder {
        velmobench::H264Decoder decoder;
        std::vector<uint8_t> unit;
    };
    std::vector<std::unique_ptr<Decoder>> m_decoders;
    Feeds m_feeds;
    std::atomic<int64_t> m_decoded{0};
};

// N GStreamer pipelines (gst-launch-1.0), each fed one live stream's units through a pipe on its
// standard input: the viewer decodes, scales to the pane's size, converts and shows in a window of its
// own (fdsrc ! h264parse ! avdec_h264 ! videoscale ! videoconvert ! ximagesink), the decoder alone ends
// in a fakesink. GStreamer's own defaults otherwise, as a new user would run it.
class GstPipelines {
public:
    bool Open(const devsim::DevsimFixture& sim, int n, const QSize& pane) {
        for (int i = 0; i < n; ++i) {
            int fds[2];
            if (pipe2(fds, O_CLOEXEC) != 0)
                return false;
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
            std::vector<std::string> args = {"gst-launch-1.0", "-q", "fdsrc", "fd=0", "!", "h264parse", "!",
                                             "avdec_h264"};
            if (pane.isValid()) {
                const std::string caps = "video/x-raw,width=" + std::to_string(pane.width()) +
                                         ",height=" + std::to_string(pane.height());
                for (const char* a : {"!", "videoscale", "!", "videoconvert", "!"})
                    args.push_back(a);
                args.push_back(caps);
                for (const char* a : {"!", "ximagesink", "sync=false"})
                    args.push_back(a);
            } else {
                for (const char* a : {"!", "fakesink", "sync=false"})
                    args.push_back(a);
            }
            std::vector<char*> argv;
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            pid_t pid = 0;
            const int spawned = posix_spawnp(&pid, "gst-launch-1.0", &actions, nullptr, argv.data(), environ);
            posix_spawn_file_actions_destroy(&actions);
            close(fds[0]);
            if (spawned != 0) {
                close(fds[1]);
                return false;
            }
            m_pids.push_back(pid);
            m_pipes.push_back(fds[1]);
        }
        return m_feeds.Open(sim, n, [this](size_t stream, const uint8_t* data, size_t size) {
            // A pipeline that fell behind holds its stream up, as a viewer reading a socket would.
            for (size_t done = 0; done < size;) {
                const ssize_t wrote = write(m_pipes[stream], data + done, size - done);
                if (wrote <= 0)
                    return;
                done += size_t(wrote);
            }
        });
    }
    ~GstPipelines() {
        m_feeds.Close();
        for (int fd : m_pipes)
            close(fd);
        for (pid_t pid : m_pids) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    double CpuSeconds() const {
        double cpu = 0;
        for (pid_t pid : m_pids)
            cpu += velmobench::ProcessCpuSeconds(pid);
        return cpu;
    }
    // Units written to the pipelines: each is shown (no sink drops a frame without a clock).
    int64_t Units() const { return m_feeds.Units(); }

private:
    Feeds m_feeds;
    std::vector<pid_t> m_pids;
    std::vector<int> m_pipes;
};

// The CPU seconds the pipelines of one kind took over the measured interval, and the frames they had.
struct PeerFigure {
    double cpu = 0;
    int64_t frames = 0;
    bool ok = false;
};

PeerFigure MeasureGst(const devsim::DevsimFixture& sim, int n, const QSize& pane, int seconds) {
    PeerFigure figure;
    GstPipelines pipelines;
    if (!pipelines.Open(sim, n, pane))
        return figure;
    Sleep(3000);
    const int64_t before = pipelines.Units();
    const double cpuBefore = pipelines.CpuSeconds();
    Sleep(seconds * 1000);
    figure.cpu = pipelines.CpuSeconds() - cpuBefore;
    figure.frames = pipelines.Units() - before;
    figure.ok = figure.frames > 0;
    return figure;
}

double LoadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').value(0).toDouble() : 0;
}

void BM_ClientGrid(benchmark::State& state) {
    const int n = int(state.range(0));
    // With no pane the client only keeps its devices online: what it costs before any video.
    devsim::DevsimFixture sim(Devices(std::max(n, 1)), CameraStreams());
    std::string why;
    if (!sim.start(&why)) {
        state.SkipWithError(("simulator: " + why).c_str());
        return;
    }
    velmobench::ClientInstallation install;
    QString error;
    if (!install.Make(DataXml(sim), PreviewXml(sim, n), &error)) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    double clientCpu = 0, decoderCpu = 0, shownPerPane = 0, minPaneFps = 0;
    PeerFigure gstViewers, gstDecoders;
    int64_t shown = 0, decoded = 0;
    const double loadBefore = LoadAverage();
    for (auto _ : state) {
        // The client: started, given time until every pane shows pictures, then measured.
        QProcess client;
        if (!install.Start(client)) {
            state.SkipWithError("the client did not start");
            return;
        }
        QElapsedTimer waiting;
        waiting.start();
        while ((!QFile::exists(install.Counts()) ||
                velmobench::PanesShowing(velmobench::ReadFrameCounts(install.Counts())) < n) &&
               waiting.elapsed() < 90000)
            Sleep(500);
        if (velmobench::PanesShowing(velmobench::ReadFrameCounts(install.Counts())) < n) {
            QFile counts(install.Counts());
            counts.open(QIODevice::ReadOnly);
            std::fprintf(stderr, "frame counts of the panes:\n%s", counts.readAll().constData());
            client.kill();
            client.waitForFinished();
            state.SkipWithError("not every pane showed pictures within 90 s");
            return;
        }
        Sleep(3000);
        const auto before = velmobench::ReadFrameCounts(install.Counts());
        const double cpuBefore = velmobench::ProcessCpuSeconds(pid_t(client.processId()));
        Sleep(kMeasureSeconds * 1000);
        const auto after = velmobench::ReadFrameCounts(install.Counts());
        clientCpu = velmobench::ProcessCpuSeconds(pid_t(client.processId())) - cpuBefore;
        client.terminate();
        if (!client.waitForFinished(15000)) {
            client.kill();
            client.waitForFinished();
        }
        std::vector<double> rates;
        for (const auto& c : after) {
            auto b = before.find(c.first);
            if (b == before.end() || c.second <= b->second)
                continue;
            rates.push_back(double(c.second - b->second) / kMeasureSeconds);
            shown += int64_t(c.second - b->second);
        }
        std::sort(rates.begin(), rates.end(), std::greater<double>());
        rates.resize(std::min(rates.size(), size_t(n)));
        minPaneFps = n > 0 && rates.size() == size_t(n) ? rates.back() : 0;
        shownPerPane = rates.empty() ? 0 : std::accumulate(rates.begin(), rates.end(), 0.0) / double(rates.size());

        state.SetIterationTime(kMeasureSeconds);
        if (n == 0)
            continue;
        // The decoders alone, on the same streams.
        Decoders decoders;
        if (!decoders.Open(sim, n)) {
            state.SkipWithError("the decoders' streams did not open");
            return;
        }
        Sleep(3000);
        const int64_t decodedBefore = decoders.Decoded();
        const double ownBefore = velmobench::ProcessCpuSeconds();
        Sleep(kMeasureSeconds * 1000);
        decoderCpu = velmobench::ProcessCpuSeconds() - ownBefore;
        decoded = decoders.Decoded() - decodedBefore;
        // GStreamer's viewers at the size of the client's panes, and its decoders alone.
        if (std::getenv("VELMO_BENCH_NO_GST"))
            continue;
        const int columns = int(std::ceil(std::sqrt(double(n))));
        const QSize pane((kGridWidth / columns) & ~1, (kGridHeight / columns) & ~1);
        gstViewers = MeasureGst(sim, n, pane, kMeasureSeconds);
        gstDecoders = MeasureGst(sim, n, QSize(), kMeasureSeconds);
    }
    const double clientPerFrame = clientCpu * 1000 / double(std::max<int64_t>(1, shown));
    const double decoderPerFrame = decoderCpu * 1000 / double(std::max<int64_t>(1, decoded));
    state.counters["client_ms_per_shown_frame"] = clientPerFrame;
    state.counters["decoders_ms_per_frame"] = decoderPerFrame;
    state.counters["ratio"] = clientPerFrame / std::max(1e-9, decoderPerFrame);
    state.counters["client_cores"] = clientCpu / kMeasureSeconds;
    state.counters["decoders_cores"] = decoderCpu / kMeasureSeconds;
    state.counters["shown_fps_per_pane"] = shownPerPane;
    state.counters["slowest_pane_fps"] = minPaneFps;
    state.counters["load_average"] = (loadBefore + LoadAverage()) / 2;
    if (gstViewers.ok && gstDecoders.ok) {
        // The display's cost: CPU per shown frame beyond the same program's decoders of the same streams.
        const double clientDisplay = clientPerFrame - decoderPerFrame;
        const double gstDisplay = gstViewers.cpu * 1000 / double(gstViewers.frames) -
                                  gstDecoders.cpu * 1000 / double(gstDecoders.frames);
        state.counters["client_display_ms"] = clientDisplay;
        state.counters["gst_viewers_cores"] = gstViewers.cpu / kMeasureSeconds;
        state.counters["gst_decoders_cores"] = gstDecoders.cpu / kMeasureSeconds;
        state.counters["gst_display_ms"] = gstDisplay;
        state.counters["display_ratio_to_gst"] = clientDisplay / std::max(1e-9, gstDisplay);
    }
}

// A pane that paints a picture of its own size, as the client's panes paint the scaled frame.
class BarePane : public QWidget {
public:
    BarePane(int width, int height, int shade) : m_picture(width, height, QImage::Format_RGB32) {
        setFixedSize(width, height);
        setAttribute(Qt::WA_OpaquePaintEvent);
        m_picture.fill(QColor(shade, 96, 160));
    }
    quint64 painted = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawImage(0, 0, m_picture);
        ++painted;
    }

private:
    QImage m_picture;
};

void BM_BarePanes(benchmark::State& state) {
    const int n = int(state.range(0));
    // The 16-pane layout's panes on a 1920 x 1080 screen.
    constexpr int kWidth = 236;
    constexpr int kHeight = 125;
    constexpr int kFrameMs = 40;
    const int columns = int(std::ceil(std::sqrt(double(n))));
    QWidget window;
    auto* grid = new QGridLayout(&window);
    grid->setSpacing(2);
    std::vector<BarePane*> panes;
    for (int i = 0; i < n; ++i) {
        panes.push_back(new BarePane(kWidth, kHeight, 16 * i % 256));
        grid->addWidget(panes.back(), i / columns, i % columns);
    }
    window.show();
    // Frames come to each pane every 40 ms at its own phase, and are painted at the next tick of the
    // screen refresh, as the client's pacer hands them over.
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> due(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        due[size_t(i)] = kFrameMs * i / std::max(1, n);
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        for (int i = 0; i < n; ++i)
            if (clock.elapsed() >= due[size_t(i)]) {
                due[size_t(i)] += kFrameMs;
                panes[size_t(i)]->update();
            }
    });
    tick.start(16);
    const auto run = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    double cpu = 0;
    quint64 painted = 0;
    for (auto _ : state) {
        run(3000);
        quint64 before = 0;
        for (const BarePane* pane : panes)
            before += pane->painted;
        const double cpuBefore = velmobench::ProcessCpuSeconds();
        run(kMeasureSeconds * 1000);
        cpu = velmobench::ProcessCpuSeconds() - cpuBefore;
        for (const BarePane* pane : panes)
            painted += pane->painted;
        painted -= before;
        state.SetIterationTime(kMeasureSeconds);
    }
    state.counters["cores"] = cpu / kMeasureSeconds;
    state.counters["ms_per_painted_frame"] = cpu * 1000 / double(std::max<quint64>(1, painted));
    state.counters["painted_fps_per_pane"] = double(painted) / kMeasureSeconds / std::max(1, n);
    state.counters["load_average"] = LoadAverage();
}

} // namespace

BENCHMARK(BM_ClientGrid)->Arg(0)->Arg(1)->Arg(16)->Arg(64)->Iterations(1)->Unit(benchmark::kSecond)->UseManualTime();
BENCHMARK(BM_BarePanes)->Arg(16)->Arg(64)->Iterations(1)->Unit(benchmark::kSecond)->UseManualTime();

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::signal(SIGPIPE, SIG_IGN); // a GStreamer pipeline that ends closes its pipe
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
