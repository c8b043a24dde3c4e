// The whole client's memory under repeated link faults: the test client shows one camera of each of the
// demo installation's nine camera devices (seven makers) in a 9-pane layout, behind the test tree's
// fault proxy. Each round the link is faulty for a while (40 s) and is then clean (25 s); at the end of
// each clean phase the client's resident memory, threads and descriptors (from /proc) and the panes that
// showed new frames are written, one line a round. 30 rounds by default; VELMO_SOAK_ROUNDS,
// VELMO_SOAK_CORRUPT_S (the faulty phase) and VELMO_SOAK_CLEAN_S change them. VELMO_SOAK_FAULTS names
// the faults the rounds take by turns (comma-separated fault proxy modes: corrupt, cut, stall, split,
// garbage, slow; "corrupt" by default) and VELMO_SOAK_CORRUPT_EVERY how many bytes lie between flips on
// average (8192). VELMO_SOAK_ALLOCATOR=1 also reads the C library's own account of the client's heap
// (through gdb: malloc_info) after the warm-up and after the last round, and then has it give back
// what it keeps free (malloc_trim) and reads the resident memory again: what stays then is in use.
// VELMO_SOAK_WRAPPER runs the client under a tool (for example "heaptrack -o /tmp/soak"). Run under
// an X server: xvfb-run -a -s "-noreset -screen 0 1280x800x24" <program>.
#include "ClientInstallation.h"

#include "DevsimFixture.h"
#include "ProcessUse.h"
#include "FaultProxy.h"
#include "tests/DemoCameras.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

int Setting(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

int Descriptors(qint64 pid) {
    return int(QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

// The shipped data.xml with each demo camera device at the proxy's port in front of it.
QByteArray DataXml(const devsim::DevsimFixture& sim, const FaultProxy& proxy) {
    QFile shipped(QStringLiteral(VELMO_DIST_DIR "/User/admin/data.xml"));
    if (!shipped.open(QIODevice::ReadOnly))
        return {};
    QByteArray data = shipped.readAll();
    for (const Camera& camera : kCameras)
        data.replace("Port=\"" + QByteArray(camera.shippedPort) + "\"",
                     "Port=\"" + QByteArray::number(proxy.listenPort(sim.devicePort(camera.key))) + "\"");
    QTcpServer unused; // the decoder plays no part here
    unused.listen(QHostAddress::LocalHost, 0);
    return data.replace("Port=\"37011\"", "Port=\"" + QByteArray::number(unused.serverPort()) + "\"");
}

// The process below root (root itself included) that runs the program: the client itself, also when a
// tool runs it; root when none does.
qint64 ProcessOf(qint64 root, const QString& program) {
    const QString wanted = QFileInfo(program).canonicalFilePath();
    QList<qint64> pending{root};
    while (!pending.isEmpty()) {
        const qint64 pid = pending.takeFirst();
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() == wanted)
            return pid;
        QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
        if (children.open(QIODevice::ReadOnly))
            for (const QByteArray& child : children.readAll().simplified().split(' '))
                if (child.toLongLong() > 0)
                    pending << child.toLongLong();
    }
    return root;
}

// The faults the rounds take by turns (VELMO_SOAK_FAULTS); empty when a name is not a fault.
std::vector<FaultProxy::Mode> Faults() {
    const QByteArray names = qgetenv("VELMO_SOAK_FAULTS");
    std::vector<FaultProxy::Mode> faults;
    for (const QByteArray& name : (names.isEmpty() ? QByteArray("corrupt") : names).split(',')) {
        const size_t before = faults.size();
        for (int m = int(FaultProxy::Mode::Split); m <= int(FaultProxy::Mode::Slow); ++m)
            if (name.trimmed() == FaultProxy::modeName(FaultProxy::Mode(m)))
                faults.push_back(FaultProxy::Mode(m));
        if (faults.size() == before)
            return {};
    }
    return faults;
}

// The C library's account of the process's heap, in kB.
struct AllocatorView {
    bool read = false;
    int arenas = 0;
    long arenaKb = 0; // taken from the system for the arenas
    long freeKb = 0;  // of that, free (kept for reuse)
    long mmapKb = 0;  // blocks mapped one by one
};

long XmlSize(const QString& xml, const QString& element, const QString& type) {
    const QRegularExpression re(QStringLiteral("<%1 type=\"%2\"[^>]*size=\"(\\d+)\"").arg(element, type));
    const QRegularExpressionMatch m = re.match(xml);
    return m.hasMatch() ? long(m.captured(1).toLongLong() / 1024) : 0;
}

// Reads the allocator's account through gdb (malloc_info into a file); with trim, then has the allocator
// give back to the system what it keeps free (malloc_trim).
AllocatorView ReadAllocator(qint64 pid, bool trim) {
    AllocatorView view;
    const QString path = QDir::temp().filePath(QStringLiteral("velmo-soak-malloc-%1.xml").arg(pid));
    QStringList args{QStringLiteral("-nx"),  QStringLiteral("-batch"),
                     QStringLiteral("-iex"), QStringLiteral("set debuginfod enabled off"),
                     QStringLiteral("-p"),   QString::number(pid),
                     QStringLiteral("-ex"),  QStringLiteral("set $f = (void*) fopen(\"%1\", \"w\")").arg(path),
                     QStringLiteral("-ex"),  QStringLiteral("call (int) malloc_info(0, $f)"),
                     QStringLiteral("-ex"),  QStringLiteral("call (int) fclose($f)")};
    if (trim)
        args << QStringLiteral("-ex") << QStringLiteral("call (int) malloc_trim(0)");
    QProcess gdb;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DEBUGINFOD_URLS"));
    gdb.setProcessEnvironment(env);
    gdb.start(QStringLiteral("gdb"), args);
    if (!gdb.waitForFinished(120000)) {
        gdb.kill();
        gdb.waitForFinished();
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return view;
    const QString xml = QString::fromLatin1(file.readAll());
    file.remove();
    // The totals over every arena follow the last arena's own figures.
    const int last = xml.lastIndexOf(QStringLiteral("</heap>"));
    if (last < 0)
        return view;
    const QString totals = xml.mid(last);
    view.read = true;
    view.arenas = xml.count(QStringLiteral("<heap nr="));
    view.arenaKb = XmlSize(totals, QStringLiteral("system"), QStringLiteral("current"));
    view.freeKb = XmlSize(totals, QStringLiteral("total"), QStringLiteral("fast")) +
                  XmlSize(totals, QStringLiteral("total"), QStringLiteral("rest"));
    view.mmapKb = XmlSize(totals, QStringLiteral("total"), QStringLiteral("mmap"));
    return view;
}

void PrintAllocator(const char* when, const AllocatorView& v) {
    if (!v.read) {
        std::fprintf(stderr, "%s: the allocator's account could not be read (gdb)\n", when);
        return;
    }
    std::fprintf(stderr, "%s: %d arenas hold %ld kB, %ld kB of it free; %ld kB mapped one by one; in use %ld kB\n",
                 when, v.arenas, v.arenaKb, v.freeKb, v.mmapKb, v.arenaKb - v.freeKb + v.mmapKb);
}

// Panes whose frame count grew between the two readings.
int PanesMoving(const std::map<QString, quint64>& before, const std::map<QString, quint64>& after) {
    int moving = 0;
    for (const auto& c : after) {
        const auto b = before.find(c.first);
        moving += b != before.end() && c.second > b->second ? 1 : 0;
    }
    return moving;
}

void BM_CorruptionSoak(benchmark::State& state) {
    const int rounds = Setting("VELMO_SOAK_ROUNDS", 30);
    const int corruptMs = 1000 * Setting("VELMO_SOAK_CORRUPT_S", 40);
    const int cleanMs = 1000 * Setting("VELMO_SOAK_CLEAN_S", 25);
    const std::vector<FaultProxy::Mode> faults = Faults();
    const bool allocator = Setting("VELMO_SOAK_ALLOCATOR", 0) > 0;
    if (faults.empty()) {
        state.SkipWithError("VELMO_SOAK_FAULTS names a fault the proxy does not have");
        return;
    }
    devsim::DevsimFixture sim(DemoCameraDevices());
    std::string why;
    if (!sim.start(&why)) {
        state.SkipWithError(("simulator: " + why).c_str());
        return;
    }
    std::vector<int> ports;
    std::vector<std::pair<int, int>> panes;
    for (const Camera& camera : kCameras) {
        ports.push_back(sim.devicePort(camera.key));
        panes.emplace_back(camera.deviceId, 0);
    }
    FaultProxy::Settings settings;
    settings.lifetimeMs = 2 * (rounds * (corruptMs + cleanMs) + 600000);
    settings.corruptEvery = Setting("VELMO_SOAK_CORRUPT_EVERY", settings.corruptEvery);
    FaultProxy proxy(ports, settings);
    if (!proxy.start(&why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    velmobench::ClientInstallation install;
    QString error;
    if (!install.Make(DataXml(sim, proxy), velmobench::ClientInstallation::PreviewXml(kCameraCount, panes), &error)) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    long rssFirst = 0, rssLast = 0, rssMax = 0, rssHalf = 0, rssTrimmed = 0;
    AllocatorView heapFirst, heapLast;
    long threadsFirst = 0, threadsLast = 0;
    int fdsFirst = 0, fdsLast = 0, fewestMoving = kCameraCount;
    for (auto _ : state) {
        QProcess client;
        const QStringList wrapper =
            QString::fromLocal8Bit(qgetenv("VELMO_SOAK_WRAPPER")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (!install.Start(client, wrapper)) {
            state.SkipWithError("the client did not start");
            return;
        }
        QElapsedTimer waiting;
        waiting.start();
        while (velmobench::PanesShowing(velmobench::ReadFrameCounts(install.Counts())) < kCameraCount &&
               waiting.elapsed() < 120000)
            QThread::msleep(500);
        if (velmobench::PanesShowing(velmobench::ReadFrameCounts(install.Counts())) < kCameraCount) {
            client.kill();
            client.waitForFinished();
            state.SkipWithError("not every pane showed pictures within 120 s");
            return;
        }
        QThread::msleep(5000);
        const qint64 pid = ProcessOf(client.processId(), install.Program());
        rssFirst = StatusField(pid, "VmRSS");
        threadsFirst = StatusField(pid, "Threads");
        fdsFirst = Descriptors(pid);
        std::fprintf(stderr, "round  0: rss %ld kB, threads %ld, descriptors %d\n", rssFirst, threadsFirst, fdsFirst);
        if (allocator) {
            heapFirst = ReadAllocator(pid, false);
            PrintAllocator("round  0", heapFirst);
        }
        for (int round = 1; round <= rounds; ++round) {
            const FaultProxy::Mode fault = faults[size_t(round - 1) % faults.size()];
            proxy.setMode(fault);
            QThread::msleep(ulong(corruptMs));
            proxy.setMode(FaultProxy::Mode::Clean);
            QThread::msleep(ulong(cleanMs - 3000));
            const auto before = velmobench::ReadFrameCounts(install.Counts());
            QThread::msleep(3000);
            const int moving = PanesMoving(before, velmobench::ReadFrameCounts(install.Counts()));
            rssLast = StatusField(pid, "VmRSS");
            threadsLast = StatusField(pid, "Threads");
            fdsLast = Descriptors(pid);
            rssMax = std::max(rssMax, rssLast);
            if (round == rounds / 2)
                rssHalf = rssLast;
            fewestMoving = std::min(fewestMoving, moving);
            const FaultProxy::Counts c = proxy.counts();
            std::fprintf(stderr,
                         "round %2d (%s): rss %ld kB, threads %ld, descriptors %d, panes moving %d; proxy: %llu "
                         "connections, %llu cut, %llu bytes flipped\n",
                         round, FaultProxy::modeName(fault), rssLast, threadsLast, fdsLast, moving,
                         static_cast<unsigned long long>(c.accepted), static_cast<unsigned long long>(c.cut),
                         static_cast<unsigned long long>(c.flipped));
        }
        if (allocator) {
            heapLast = ReadAllocator(pid, true);
            PrintAllocator("last round", heapLast);
            rssTrimmed = StatusField(pid, "VmRSS");
            std::fprintf(stderr, "after malloc_trim: rss %ld kB\n", rssTrimmed);
        }
        client.terminate();
        if (!client.waitForFinished(30000)) {
            client.kill();
            client.waitForFinished();
        }
        state.SetIterationTime(double(rounds) * (corruptMs + cleanMs) / 1000);
    }
    state.counters["rss_first_mb"] = double(rssFirst) / 1024;
    state.counters["rss_half_mb"] = double(rssHalf) / 1024;
    state.counters["rss_last_mb"] = double(rssLast) / 1024;
    state.counters["rss_max_mb"] = double(rssMax) / 1024;
    // The growth per round over the second half: near 0 when memory levels off.
    state.counters["second_half_kb_per_round"] = double(rssLast - rssHalf) / std::max(1, rounds - rounds / 2);
    if (allocator) {
        state.counters["heap_in_use_first_mb"] = double(heapFirst.arenaKb - heapFirst.freeKb + heapFirst.mmapKb) / 1024;
        state.counters["heap_in_use_last_mb"] = double(heapLast.arenaKb - heapLast.freeKb + heapLast.mmapKb) / 1024;
        state.counters["heap_kept_free_last_mb"] = double(heapLast.freeKb) / 1024;
        state.counters["rss_trimmed_mb"] = double(rssTrimmed) / 1024;
    }
    state.counters["threads_first"] = double(threadsFirst);
    state.counters["threads_last"] = double(threadsLast);
    state.counters["descriptors_first"] = fdsFirst;
    state.counters["descriptors_last"] = fdsLast;
    state.counters["fewest_panes_moving"] = fewestMoving;
}

} // namespace

BENCHMARK(BM_CorruptionSoak)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    // QProcess and the proxy need no event loop; a core application gives Qt its setting.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
