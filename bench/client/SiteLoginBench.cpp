// The login module of the client at a site's size, through the installation's adapters, against
// simulator processes of up to 250 devices each, mixed with addresses that refuse at once and
// addresses that take the connection and never answer. Each case reports the seconds until every
// reachable device is logged in (after sign-in, or after the simulators come back from an outage of
// 20 s), and the login attempts that reached a device with a wrong password.
//
//   xvfb-run is not needed: no window is made.
//   build/bench/client/site_login_bench [--benchmark_filter=...]
#include "CLoginDeviceMdl.h"
#include "CollectingRouter.h"
#include "DataCenter.h"
#include "DevsimFixture.h"
#include "RunFromUi.h"
#include "SdkRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kPerSimulator = 250;

// A loopback port that takes connections and never says a word.
class SilentPort {
public:
    SilentPort() {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (bind(m_fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(m_fd, 4096) != 0 ||
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        m_port = ntohs(address.sin_port);
    }
    ~SilentPort() { close(m_fd); }
    int Port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

// A loopback port nobody listens on.
int ClosedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    close(fd);
    return ntohs(address.sin_port);
}

std::vector<devsim::DevsimDeviceSpec> Cameras(int count, bool withWrong) {
    std::vector<devsim::DevsimDeviceSpec> cameras;
    for (int i = 0; i < count; ++i) {
        devsim::DevsimDeviceSpec d;
        d.key = "cam" + std::to_string(i);
        d.kind = "IPC";
        d.channels = 1;
        d.alarmInputs = 1;
        cameras.push_back(d);
    }
    if (withWrong) {
        devsim::DevsimDeviceSpec d;
        d.key = "wrong";
        d.kind = "IPC";
        d.channels = 1;
        cameras.push_back(d);
    }
    return cameras;
}

QByteArray DeviceLine(int id, int port, const char* password) {
    return "<Device ID=\"" + QByteArray::number(id) + "\" bIp=\"0\" DevName=\"Site " + QByteArray::number(id) +
           "\" Adress=\"127.0.0.1\" Port=\"" + QByteArray::number(port) + "\" UserName=\"admin\" PassWord=\"" +
           password + "\" TotalChannel=\"1\" DigitChannel=\"0\" AlarmChannel=\"1\" DevFac=\"0\" DevType=\"2\" OrgID=\"0\" />\n";
}

// One site: the simulators, the store with the devices in a site's order, the login module with
// its pollers, and the user interface's answer to a loss.
class Site {
public:
    Site(int reachable, int refusing, int silent, bool wrongPassword) {
        for (int first = 0; first < reachable; first += kPerSimulator) {
            const int n = std::min(kPerSimulator, reachable - first);
            m_sims.push_back(std::make_unique<devsim::DevsimFixture>(Cameras(n, wrongPassword && first == 0)));
        }
        for (auto& sim : m_sims)
            m_ok = m_ok && sim->start();
        m_sims.front()->exportPorts();
        const int closed = ClosedPort();
        QByteArray devices;
        int id = 1;
        int refused = 0, quiet = 0;
        for (int i = 0; i < reachable; ++i) {
            devsim::DevsimFixture& sim = *m_sims[size_t(i / kPerSimulator)];
            m_reachable.push_back(id);
            devices += DeviceLine(id++, sim.devicePort("cam" + std::to_string(i % kPerSimulator)), "admin");
            // The others spread evenly among the reachable devices.
            const int refusedBy = refusing * (i + 1) / reachable, quietBy = silent * (i + 1) / reachable;
            for (; refused < refusedBy; ++refused)
                devices += DeviceLine(id++, closed, "admin");
            for (; quiet < quietBy; ++quiet)
                devices += DeviceLine(id++, m_silent.Port(), "admin");
        }
        if (wrongPassword) {
            m_wrong = id;
            devices += DeviceLine(id++, m_sims.front()->devicePort("wrong"), "wrong");
        }
        QDir(m_user.path()).mkpath(QStringLiteral("admin"));
        QFile data(m_user.filePath(QStringLiteral("admin/data.xml")));
        data.open(QIODevice::WriteOnly);
        data.write("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<GlobalID ID=\"" + QByteArray::number(id) +
                   "\" />\n<DeviceInfo>\n" + devices +
                   "</DeviceInfo>\n<OrgInfo><Org ID=\"0\" OrgID=\"0\" OrgName=\"Root\" /></OrgInfo>\n");
        data.close();
        m_store = DataCenter::GetInstance();
        m_store->SetCurrentUser(QStringLiteral("admin"), m_user.filePath(QStringLiteral("admin")));
        m_store->LoadOrgs();
        m_store->LoadDevices();
        m_registry = std::make_unique<SdkRegistry>(VELMO_DIST_BIN);
        m_registry->LoadAll();
    }
    ~Site() {
        m_module.reset();
        DataCenter::ReleaseInstance();
        for (auto& sim : m_sims)
            sim->stop();
    }
    bool Ok() const { return m_ok; }

    // Signs in: every device queued, as the main window does; the seconds until every reachable
    // device is online (-1: not within limitS).
    double SignIn(int limitS) {
        m_module = std::make_unique<CLoginDeviceMdl>(&m_router, m_registry.get(), true);
        QElapsedTimer clock;
        clock.start();
        for (int id : m_store->GetDeviceIds()) {
            CommandMessage m;
            m.code = kCodeQueueDevice;
            m.kind = kMessageNotify;
            m.deviceId = id;
            RunFromUi(m_module.get(), m);
        }
        return WaitAllOnline(clock, limitS);
    }
    // Every simulator off for offS, then on; the seconds from their return until every reachable
    // device is online again.
    double Outage(int offS, int limitS) {
        for (auto& sim : m_sims)
            sim->suspend();
        QElapsedTimer off;
        off.start();
        while (off.elapsed() < offS * 1000) {
            AnswerLosses();
            QThread::msleep(100);
        }
        for (auto& sim : m_sims)
            sim->resume();
        QElapsedTimer clock;
        clock.start();
        return WaitAllOnline(clock, limitS);
    }
    // Keeps answering losses for seconds; the login attempts the wrong-password device received.
    int WrongPasswordAttempts(int seconds) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < seconds * 1000) {
            AnswerLosses();
            QThread::msleep(100);
        }
        const std::string answer = m_sims.front()->command("logins wrong");
        return answer.rfind("OK ", 0) == 0 ? std::stoi(answer.substr(3)) : -1;
    }

private:
    // The user interface's answer to a lost connection: notification 206 for the lost handle.
    void AnswerLosses() {
        for (const CommandMessage& m : m_router.Take(kEventDeviceState)) {
            if (m.param7 == 0)
                continue;
            CommandMessage logout;
            logout.code = kCodeLogoutDevice;
            logout.kind = kMessageNotify;
            logout.deviceId = m.deviceId;
            logout.param7 = m.param7;
            logout.param2 = kLogoutConnectionLost;
            RunFromUi(m_module.get(), logout);
        }
    }
    double WaitAllOnline(const QElapsedTimer& clock, int limitS) {
        while (clock.elapsed() < limitS * 1000) {
            AnswerLosses();
            bool all = true;
            for (int id : m_reachable)
                all = all && m_store->GetDeviceStatus(id) == 2;
            if (all)
                return clock.elapsed() / 1000.0;
            QThread::msleep(100);
        }
        return -1;
    }

    std::vector<std::unique_ptr<devsim::DevsimFixture>> m_sims;
    SilentPort m_silent;
    QTemporaryDir m_user;
    DataCenter* m_store = nullptr;
    std::unique_ptr<SdkRegistry> m_registry;
    CollectingRouter m_router;
    std::unique_ptr<CLoginDeviceMdl> m_module;
    std::vector<int> m_reachable;
    int m_wrong = 0;
    bool m_ok = true;
};

void Report(benchmark::State& state, double seconds, const char* counter) {
    state.SetIterationTime(seconds < 0 ? 0 : seconds);
    state.counters[counter] = seconds;
}

// Sign-in: args reachable, refusing, silent.
void BM_SignIn(benchmark::State& state) {
    for (auto _ : state) {
        Site site(int(state.range(0)), int(state.range(1)), int(state.range(2)), false);
        if (!site.Ok()) {
            state.SkipWithError("the simulators did not start");
            return;
        }
        Report(state, site.SignIn(1800), "all_online_s");
    }
}
BENCHMARK(BM_SignIn)
    ->Args({200, 300, 0})
    ->Args({500, 0, 0})
    ->Args({1000, 0, 0})
    ->Args({500, 3000, 0})
    ->Args({200, 0, 1000})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// The whole site off for 20 s: args reachable, refusing.
void BM_Outage(benchmark::State& state) {
    for (auto _ : state) {
        Site site(int(state.range(0)), int(state.range(1)), 0, false);
        if (!site.Ok() || site.SignIn(600) < 0) {
            state.SkipWithError("the site did not log in");
            return;
        }
        Report(state, site.Outage(20, 1800), "all_back_s");
    }
}
BENCHMARK(BM_Outage)->Args({200, 300})->Args({500, 0})->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// A wrong password among 200 devices for 5 minutes: the attempts that reached it.
void BM_WrongPassword(benchmark::State& state) {
    for (auto _ : state) {
        Site site(200, 0, 0, true);
        if (!site.Ok() || site.SignIn(600) < 0) {
            state.SkipWithError("the site did not log in");
            return;
        }
        const int attempts = site.WrongPasswordAttempts(int(state.range(0)));
        state.SetIterationTime(double(state.range(0)));
        state.counters["attempts"] = attempts;
    }
}
BENCHMARK(BM_WrongPassword)->Arg(300)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
