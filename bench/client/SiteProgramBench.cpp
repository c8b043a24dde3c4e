// The whole client program at a site's size on an X server, as an operator uses it: a scratch
// installation whose tree holds N devices in groups of 100, a fifth of them simulated cameras (250 per
// simulator process) and the rest addresses that refuse at once (three fifths), addresses whose
// connects are never answered (a tenth, devsim::DeadAddress) and addresses that take the connection
// and never answer the login (a tenth, devsim::SilentPort), all mixed in the tree's order.
// For each size the benchmark
//  - clicks OK in the sign-in dialog and reports the seconds until the main window shows
//    (window_s), until every camera is online with its row showing it (cameras_live_s) and until
//    every device's row shows its state: online, or offline with a note saying why (states_shown_s);
//  - lets the site settle (10 s), then reads the client's threads, descriptors and resident memory,
//    and its CPU over 10 s (idle_cpu_pct, % of one core);
//  - signs out through the system menu: the seconds until the process has ended (signout_end_s) and
//    until the copy it starts again shows its sign-in dialog (signout_login_s), and the logouts the
//    simulators received against the cameras online (signout_logouts);
//  - signs in again in that copy (second_window_s, second_cameras_live_s, second_states_shown_s),
//    then closes the window: the seconds until the process has ended (close_s), and the logouts.
// Prompts answer themselves (the test client's VELMO_TIPS_ANSWER); the client's state is read through
// its watch reports (VELMO_WINDOW_WATCH, the "devices" report for the rows).
//
//   VELMO_SITE_SIZES   comma-separated sizes (default 1000,4500,10000; 100 for a quick run)
//   VELMO_SITE_SETTLE_S, VELMO_SITE_IDLE_S   the settling and the CPU reading (10 s each)
//   VELMO_SITE_LIMIT_S the longest wait for any one step (300 s)
//   VELMO_SITE_KEEP_LOG a path prefix: the client's log is kept as <prefix>-<devices>.log
//   VELMO_SITE_PROFILE a path prefix: the idle reading is also recorded with perf, into
//                      <prefix>-<devices>.data
//
//   xvfb-run -a -s "-noreset -screen 0 1280x800x24" build/bench/client/site_program_bench
#include "ChildProcess.h"
#include "ClientInstallation.h"
#include "ClientProcesses.h"
#include "DeadAddress.h"
#include "DevsimFixture.h"
#include "ProcessCpu.h"
#include "ProcessUse.h"
#include "SilentPort.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPoint>
#include <QRect>
#include <QSettings>
#include <QStringList>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <signal.h>
#include <unistd.h>

namespace {

int Setting(const char* name, int fallback) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

const int kSettleS = Setting("VELMO_SITE_SETTLE_S", 10);
const int kIdleS = Setting("VELMO_SITE_IDLE_S", 10);
const int kLimitMs = 1000 * Setting("VELMO_SITE_LIMIT_S", 300);
constexpr int kPerSimulator = 250;
constexpr int kPerGroup = 100;
constexpr int kSilentPerPort = 100; // each port's backlog holds the connections of many tries
constexpr int kDeadAddresses = 8;
constexpr int kFirstId = 100;

// The process's threads counted by name ("name×count, ..."), the most first.
QString ThreadNames(qint64 pid) {
    std::map<QString, int> counts;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly))
            ++counts[QString::fromUtf8(comm.readAll().trimmed())];
    }
    std::vector<std::pair<int, QString>> sorted;
    for (const auto& c : counts)
        sorted.emplace_back(-c.second, c.first);
    std::sort(sorted.begin(), sorted.end());
    QStringList names;
    for (const auto& c : sorted)
        names << QStringLiteral("%1 x%2").arg(c.second).arg(-c.first);
    return names.join(QStringLiteral(", "));
}

double LoadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').value(0).toDouble() : -1;
}

long long Count(const devsim::DevsimFixture& sim, const std::string& command) {
    const std::string answer = sim.command(command);
    return answer.rfind("OK ", 0) == 0 ? std::stoll(answer.substr(3)) : -1;
}

std::vector<devsim::DevsimDeviceSpec> Cameras(int first, int count) {
    std::vector<devsim::DevsimDeviceSpec> cameras;
    for (int i = first; i < first + count; ++i)
        cameras.push_back(devsim::DevsimFixture::siteCamera(i, "02:53:51"));
    return cameras;
}

QByteArray DeviceLine(int id, const QByteArray& name, const std::string& address, int port, int group) {
    return "<Device ID=\"" + QByteArray::number(id) + "\" bIp=\"0\" MAC=\"\" DevName=\"" + name + "\" Adress=\"" +
           QByteArray::fromStdString(address) + "\" Port=\"" + QByteArray::number(port) +
           "\" UserName=\"admin\" PassWord=\"admin\" TotalChannel=\"1\" DigitChannel=\"0\" AlarmChannel=\"1\" "
           "DevFac=\"0\" DevType=\"2\" OrgID=\"" +
           QByteArray::number(group) + "\" />\n";
}

// One part of a watch report: "<class>\t<object>\t<text>\t<x y w h>\t<state>".
struct Part {
    QString className, name, text, state;
    QRect area;
};

// A sign-in's figures (-1: not within the limit).
struct SignInFigures {
    double windowS = -1, camerasLiveS = -1, statesShownS = -1;
};

// The site: simulators, dead and silent addresses, the installation and the client's processes.
class Site {
public:
    explicit Site(int size) {
        const int cameras = std::max(1, size / 5);
        const int refusing = size * 3 / 5;
        const int dead = size / 10;
        const int silent = size - cameras - refusing - dead;
        for (int first = 0; first < cameras; first += kPerSimulator) {
            m_sims.push_back(
                std::make_unique<devsim::DevsimFixture>(Cameras(first, std::min(kPerSimulator, cameras - first))));
            m_ok = m_ok && m_sims.back()->start(&m_error);
        }
        for (int i = 0; i < kDeadAddresses && m_ok && dead > 0; ++i) {
            m_dead.push_back(std::make_unique<devsim::DeadAddress>("127.0.5." + std::to_string(i + 1)));
            m_ok = m_dead.back()->ok();
        }
        for (int i = 0; i * kSilentPerPort < silent && m_ok; ++i) {
            m_silent.push_back(std::make_unique<devsim::SilentPort>("127.0.6." + std::to_string(i + 1)));
            m_ok = m_silent.back()->ok();
        }
        const int closed = FreePort();
        if (!m_ok || closed == 0) {
            m_error = m_error.empty() ? "the dead, silent or closed addresses could not be made" : m_error;
            m_ok = false;
            return;
        }
        m_sims.front()->exportPorts();
        // The cameras with the others spread evenly among them, in groups of 100 in the tree's order.
        QByteArray devices;
        int id = kFirstId, n = 0, r = 0, d = 0, s = 0;
        const auto group = [&n] { return 1 + n++ / kPerGroup; };
        for (int i = 0; i < cameras; ++i) {
            const devsim::DevsimFixture& sim = *m_sims[size_t(i / kPerSimulator)];
            m_cameraIds.insert(id);
            devices += DeviceLine(id++, "Cam " + QByteArray::number(i), "127.0.0.1",
                                  sim.devicePort("cam" + std::to_string(i)), group());
            for (; r < refusing * (i + 1) / cameras; ++r)
                devices += DeviceLine(id++, "Gone " + QByteArray::number(r),
                                      "127.0.4." + std::to_string(r % 250 + 1), closed, group());
            for (; d < dead * (i + 1) / cameras; ++d) {
                const devsim::DeadAddress& where = *m_dead[size_t(d % kDeadAddresses)];
                devices += DeviceLine(id++, "Dark " + QByteArray::number(d), where.address(), where.port(), group());
            }
            for (; s < silent * (i + 1) / cameras; ++s) {
                const devsim::SilentPort& where = *m_silent[size_t(s / kSilentPerPort)];
                devices += DeviceLine(id++, "Mute " + QByteArray::number(s), where.address(), where.port(), group());
            }
        }
        QByteArray orgs;
        for (int g = 1; g <= (n + kPerGroup - 1) / kPerGroup; ++g)
            orgs += "<Org ID=\"" + QByteArray::number(g) + "\" OrgID=\"0\" OrgName=\"Site " + QByteArray::number(g) +
                    "\" />\n";
        const QByteArray data = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<GlobalID ID=\"" +
                                QByteArray::number(id) + "\" />\n<DeviceInfo>\n" + devices +
                                "</DeviceInfo>\n<OrgInfo>\n<Org ID=\"0\" OrgID=\"0\" OrgName=\"Root\">\n" + orgs +
                                "</Org>\n</OrgInfo>\n";
        m_devices = n;
        QString error;
        m_ok = m_install.Make(data, velmobench::ClientInstallation::PreviewXml(4, {}), &error) &&
               QDir().mkpath(m_install.Path(QStringLiteral("watch")));
        m_error = error.toStdString();
        // The operator signs in through the dialog, admin shown.
        QSettings global(m_install.Path(QStringLiteral("User/Config.ini")), QSettings::IniFormat);
        global.setValue(QStringLiteral("Login/AutoLogin"), false);
        global.sync();
    }
    ~Site() {
        const QString keep = qEnvironmentVariable("VELMO_SITE_KEEP_LOG");
        if (!keep.isEmpty())
            QFile::copy(m_install.Path(QStringLiteral("User/Velmo3.log")), QStringLiteral("%1-%2.log").arg(keep).arg(m_devices));
        if (m_client.state() != QProcess::NotRunning) {
            m_client.kill();
            m_client.waitForFinished(5000);
        }
        for (const qint64 pid : ProcessesOf(m_install.Program()))
            ::kill(pid_t(pid), SIGKILL);
    }
    bool Ok() const { return m_ok; }
    const std::string& Error() const { return m_error; }
    int Devices() const { return m_devices; }
    int CameraCount() const { return int(m_cameraIds.size()); }
    qint64 Pid() const { return m_pid; }

    bool Start() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("QT_LOGGING_RULES"));
        env.insert(QStringLiteral("VELMO_WINDOW_WATCH"), m_install.Path(QStringLiteral("watch")));
        env.insert(QStringLiteral("VELMO_START_LOG"), StartLog());
        env.insert(QStringLiteral("VELMO_TIPS_ANSWER"), QStringLiteral("1"));
        m_client.setProcessEnvironment(env);
        m_client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_client.setStandardOutputFile(QProcess::nullDevice());
        m_client.start(m_install.Program(), QStringList());
        m_pid = m_client.waitForStarted(10000) ? m_client.processId() : 0;
        return m_pid > 0;
    }

    // Clicks OK in the sign-in dialog of the current process and follows the sign-in.
    bool SignIn(SignInFigures* figures) {
        if (!WaitFor([this] { return HasEvent(m_pid, QStringLiteral("window LoginDialog")); }, 60000))
            return false;
        Part ok;
        if (!WaitFor(
                [&] {
                    return FindPart(Ask(), QStringLiteral("LoginDialog"), QStringLiteral("m_OKBtn"), QString(), &ok);
                },
                30000))
            return false;
        QElapsedTimer clock;
        clock.start();
        if (!Click(ok.area.center()))
            return false;
        if (!WaitFor([this] { return HasEvent(m_pid, QStringLiteral("window CMainWidget")); }, kLimitMs, 10))
            return false;
        figures->windowS = clock.elapsed() / 1000.0;
        WaitFor(
            [&] {
                const Rows rows = ReadRows();
                if (figures->camerasLiveS < 0 && rows.camerasLive == CameraCount())
                    figures->camerasLiveS = clock.elapsed() / 1000.0;
                if (figures->statesShownS < 0 && rows.shown == m_devices)
                    figures->statesShownS = clock.elapsed() / 1000.0;
                m_camerasLive = rows.camerasLive;
                m_shown = rows.shown;
                return figures->camerasLiveS >= 0 && figures->statesShownS >= 0;
            },
            kLimitMs, 200);
        std::fprintf(stderr,
                     "%d devices: window %.2f s, %d of %d cameras live (all: %.2f s), %d of %d states shown "
                     "(all: %.2f s) after OK\n",
                     m_devices, figures->windowS, m_camerasLive, CameraCount(), figures->camerasLiveS, m_shown,
                     m_devices, figures->statesShownS);
        return true;
    }
    int CamerasLive() const { return m_camerasLive; }

    // Signs out through the system menu; the seconds until the process ended and until the copy it
    // started again shows its sign-in dialog, which becomes the current process.
    bool SignOut(double* endS, double* loginS) {
        Part menu, entry;
        if (!WaitFor(
                [&] { return FindPart(Ask(), QStringLiteral("CMainWidget"), QStringLiteral("m_KeyMenu"), {}, &menu); },
                30000) ||
            !Click(menu.area.center()) ||
            !WaitFor([&] { return FindPart(Ask(), QStringLiteral("QMenu"), {}, QStringLiteral("Log out"), &entry); },
                     30000))
            return false;
        const qint64 old = m_pid;
        QElapsedTimer clock;
        clock.start();
        if (!Click(entry.area.center()))
            return false;
        qint64 next = 0;
        WaitFor(
            [&] {
                if (*endS < 0 && !ProcessAlive(old))
                    *endS = clock.elapsed() / 1000.0;
                for (const StartEvent& e : StartEvents(StartLog()))
                    if (e.pid != old && e.what == QLatin1String("window LoginDialog"))
                        next = e.pid;
                if (*loginS < 0 && next != 0)
                    *loginS = clock.elapsed() / 1000.0;
                return *endS >= 0 && *loginS >= 0;
            },
            kLimitMs, 10);
        m_client.waitForFinished(1000);
        m_pid = next;
        return next != 0;
    }
    // Closes the main window; the seconds until the process ended.
    double Close() {
        Part close;
        if (!WaitFor(
                [&] { return FindPart(Ask(), QStringLiteral("CMainWidget"), QStringLiteral("closeBtn"), {}, &close); },
                30000) ||
            !Click(close.area.center()))
            return -1;
        QElapsedTimer clock;
        clock.start();
        const qint64 pid = m_pid;
        return WaitFor([pid] { return !ProcessAlive(pid); }, kLimitMs, 10) ? clock.elapsed() / 1000.0 : -1;
    }
    long long Logouts() const {
        long long sum = 0;
        for (const auto& sim : m_sims)
            sum += Count(*sim, "logouts all");
        return sum;
    }

private:
    struct Rows {
        int camerasLive = 0, shown = 0;
    };
    QString StartLog() const { return m_install.Path(QStringLiteral("starts.log")); }
    bool HasEvent(qint64 pid, const QString& what) const {
        for (const StartEvent& e : StartEvents(StartLog()))
            if (e.pid == pid && e.what == what)
                return true;
        return false;
    }
    static bool WaitFor(const std::function<bool()>& done, int limitMs, int stepMs = 100) {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > limitMs)
                return false;
            QThread::msleep(ulong(stepMs));
        }
        return true;
    }
    static bool Click(QPoint at) {
        return QProcess::execute(QStringLiteral(VELMO_XDOTOOL),
                                 {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                                  QStringLiteral("click"), QStringLiteral("1")}) == 0;
    }
    // Asks the client for a report named prefix<n> and reads it (empty when none came within 10 s).
    QByteArray Ask(const QString& prefix = QStringLiteral("watch")) {
        const QDir watch(m_install.Path(QStringLiteral("watch")));
        const QString name = prefix + QString::number(++m_asked);
        QFile ask(watch.filePath(QStringLiteral("ask.part")));
        if (!ask.open(QIODevice::WriteOnly) || ask.write(name.toUtf8()) <= 0)
            return {};
        ask.close();
        ask.rename(watch.filePath(QStringLiteral("ask")));
        QFile text(watch.filePath(name + QStringLiteral(".txt")));
        if (!WaitFor([&] { return text.exists(); }, 10000, 10)) {
            QFile::remove(watch.filePath(QStringLiteral("ask")));
            return {};
        }
        QByteArray bytes = text.open(QIODevice::ReadOnly) ? text.readAll() : QByteArray();
        text.remove();
        QFile::remove(watch.filePath(name + QStringLiteral(".png")));
        return bytes;
    }
    // Finds a whole part of a shown window of the class by object name or, with none, by text.
    static bool FindPart(const QByteArray& report, const QString& windowClass, const QString& name,
                         const QString& text, Part* found) {
        bool inWindow = false;
        for (const QString& line : QString::fromUtf8(report).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList f = line.split(QLatin1Char('\t'));
            const QStringList g = f.value(3).split(QLatin1Char(' '));
            if (f.size() != 5 || g.size() != 4)
                continue;
            if (f[4] == QLatin1String("window")) {
                inWindow = f[0] == windowClass;
                continue;
            }
            if (inWindow && f[4] == QLatin1String("whole") && (name.isEmpty() ? f[2] == text : f[1] == name)) {
                *found = Part{f[0], f[1], f[2], f[4], QRect(g[0].toInt(), g[1].toInt(), g[2].toInt(), g[3].toInt())};
                return true;
            }
        }
        return false;
    }
    // The client's device report: cameras online with their rows showing it, and devices whose rows
    // show their state (online, or offline with a note).
    Rows ReadRows() {
        Rows rows;
        for (const QByteArray& line : Ask(QStringLiteral("devices")).split('\n')) {
            const QList<QByteArray> f = line.split(' ');
            if (f.size() != 4)
                continue;
            const bool online = f[1] == "2" && f[2] == "online";
            rows.camerasLive += online && m_cameraIds.count(f[0].toInt()) ? 1 : 0;
            rows.shown += online || (f[2] == "offline" && f[3] == "1") ? 1 : 0;
        }
        return rows;
    }

    std::vector<std::unique_ptr<devsim::DevsimFixture>> m_sims;
    std::vector<std::unique_ptr<devsim::DeadAddress>> m_dead;
    std::vector<std::unique_ptr<devsim::SilentPort>> m_silent;
    std::set<int> m_cameraIds;
    int m_devices = 0;
    velmobench::ClientInstallation m_install;
    ChildProcess m_client;
    qint64 m_pid = 0;
    int m_asked = 0;
    int m_camerasLive = 0, m_shown = 0;
    bool m_ok = true;
    std::string m_error;
};

void BM_SiteProgram(benchmark::State& state) {
    for (auto _ : state) {
        Site site(int(state.range(0)));
        if (!site.Ok()) {
            state.SkipWithError(site.Error().c_str());
            return;
        }
        state.counters["load_before"] = LoadAverage();
        SignInFigures first, second;
        if (!site.Start() || !site.SignIn(&first)) {
            state.SkipWithError("the client did not show its sign-in dialog or main window");
            return;
        }
        state.counters["window_s"] = first.windowS;
        state.counters["cameras_live_s"] = first.camerasLiveS;
        state.counters["states_shown_s"] = first.statesShownS;
        QThread::sleep(ulong(kSettleS));
        const qint64 pid = site.Pid();
        state.counters["threads"] = double(StatusField(pid, "Threads"));
        state.counters["rss_mb"] = double(StatusField(pid, "VmRSS")) / 1024;
        state.counters["descriptors"] =
            QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size();
        const double cpuBefore = velmobench::ProcessCpuSeconds(pid_t(pid));
        QElapsedTimer idle;
        idle.start();
        const QString profile = qEnvironmentVariable("VELMO_SITE_PROFILE");
        if (!profile.isEmpty())
            QProcess::execute(QStringLiteral("perf"), {QStringLiteral("record"), QStringLiteral("-g"),
                                                       QStringLiteral("-o"),
                                                       QStringLiteral("%1-%2.data").arg(profile).arg(site.Devices()),
                                                       QStringLiteral("-p"), QString::number(pid),
                                                       QStringLiteral("--"), QStringLiteral("sleep"),
                                                       QString::number(kIdleS)});
        QThread::msleep(ulong(std::max<qint64>(0, kIdleS * 1000 - idle.elapsed())));
        state.counters["idle_cpu_pct"] =
            100.0 * (velmobench::ProcessCpuSeconds(pid_t(pid)) - cpuBefore) / (idle.elapsed() / 1000.0);
        std::fprintf(stderr, "%d devices: %.0f threads, %.0f descriptors, %.1f MB, idle CPU %.1f %% of a core\n",
                     site.Devices(), state.counters["threads"].value, state.counters["descriptors"].value,
                     state.counters["rss_mb"].value, state.counters["idle_cpu_pct"].value);
        std::fprintf(stderr, "%d devices: threads %s\n", site.Devices(), qPrintable(ThreadNames(pid)));

        const int online = site.CamerasLive();
        const long long before = site.Logouts();
        double endS = -1, loginS = -1;
        const bool signedOut = site.SignOut(&endS, &loginS);
        state.counters["signout_end_s"] = endS;
        state.counters["signout_login_s"] = loginS;
        state.counters["signout_logouts"] = double(site.Logouts() - before);
        std::fprintf(stderr, "%d devices: sign-out ended the process after %.2f s, sign-in dialog after %.2f s; "
                     "%lld logouts for %d cameras online\n",
                     site.Devices(), endS, loginS, site.Logouts() - before, online);
        if (!signedOut || !site.SignIn(&second)) {
            state.SkipWithError("the sign-out did not bring the sign-in dialog back, or the second sign-in failed");
            return;
        }
        state.counters["second_window_s"] = second.windowS;
        state.counters["second_cameras_live_s"] = second.camerasLiveS;
        state.counters["second_states_shown_s"] = second.statesShownS;
        const int again = site.CamerasLive();
        const long long beforeClose = site.Logouts();
        state.counters["close_s"] = site.Close();
        state.counters["close_logouts"] = double(site.Logouts() - beforeClose);
        std::fprintf(stderr, "%d devices: close ended the process after %.2f s; %lld logouts for %d cameras online\n",
                     site.Devices(), state.counters["close_s"].value, site.Logouts() - beforeClose, again);
        state.counters["cameras"] = site.CameraCount();
        state.counters["load_after"] = LoadAverage();
        state.SetIterationTime(std::max(0.0, first.windowS));
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const QString sizes = qEnvironmentVariable("VELMO_SITE_SIZES", QStringLiteral("1000,4500,10000"));
    for (const QString& size : sizes.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (size.trimmed().toInt() > 0)
            benchmark::RegisterBenchmark("BM_SiteProgram", BM_SiteProgram)
                ->Arg(size.trimmed().toInt())
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kSecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
