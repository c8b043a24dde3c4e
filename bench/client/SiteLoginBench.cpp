// The login module of the client at a site's size, through the installation's adapters, against
// simulator processes of up to 250 devices each, mixed with addresses that refuse at once, addresses
// whose connects are never answered and addresses that take the connection and never say a word.
// Each case reports the seconds until every reachable device is logged in (after sign-in, or after
// the simulators come back from an outage), the login attempts that reached a device with a wrong
// password or one whose link breaks after each login, and the logouts sent at the end.
//
//   xvfb-run is not needed: no window is made.
//   build/bench/client/site_login_bench [--benchmark_filter=...]
#include "CLoginDeviceMdl.h"
#include "CollectingRouter.h"
#include "DataCenter.h"
#include "DeadAddress.h"
#include "DevsimFixture.h"
#include "RunFromUi.h"
#include "SdkRegistry.h"
#include "SilentPort.h"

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

QByteArray DeviceLine(int id, int port, const char* password, const std::string& address = "127.0.0.1", int fac = 0) {
    return "<Device ID=\"" + QByteArray::number(id) + "\" bIp=\"0\" DevName=\"Site " + QByteArray::number(id) +
           "\" Adress=\"" + QByteArray::fromStdString(address) + "\" Port=\"" + QByteArray::number(port) +
           "\" UserName=\"admin\" PassWord=\"" + password +
           "\" TotalChannel=\"1\" DigitChannel=\"0\" AlarmChannel=\"1\" DevFac=\"" + QByteArray::number(fac) +
           "\" DevType=\"2\" OrgID=\"0\" />\n";
}

// What else a site holds beside its reachable devices, spread evenly among them.
struct Others {
    int refusing = 0; // addresses that refuse at once
    int dead = 0;     // addresses whose connects are never answered
    int silent = 0;   // addresses that take the connection and never say a word
};

// Two ync cameras on a simulator of their own: "breaking", whose link breaks right after each login
// answer, and "clean".
std::vector<devsim::DevsimDeviceSpec> YncPair() {
    return {devsim::DevsimFixture::makerDevice("breaking", "ync", "IPC", 1, 0, "02:59:4e:00:02:01", {}),
            devsim::DevsimFixture::makerDevice("clean", "ync", "IPC", 1, 0, "02:59:4e:00:02:02", {})};
}

constexpr int kDeadAddresses = 8;
constexpr int kYncFac = 8;

long long Count(const devsim::DevsimFixture& sim, const std::string& command) {
    const std::string answer = sim.command(command);
    return answer.rfind("OK ", 0) == 0 ? std::stoll(answer.substr(3)) : -1;
}

// One site: the simulators, the store with the devices in a site's order, the login module with
// its pollers, and the user interface's answer to a loss.
class Site {
public:
    Site(int reachable, Others others, bool wrongPassword, bool yncPair = false) {
        for (int first = 0; first < reachable; first += kPerSimulator) {
            const int n = std::min(kPerSimulator, reachable - first);
            m_sims.push_back(std::make_unique<devsim::DevsimFixture>(Cameras(n, wrongPassword && first == 0)));
        }
        if (yncPair)
            m_ync = std::make_unique<devsim::DevsimFixture>(YncPair());
        for (auto& sim : m_sims)
            m_ok = m_ok && sim->start();
        if (m_ync)
            m_ok = m_ok && m_ync->start() && m_ync->command("cut breaking 1000000") == "OK";
        for (int i = 0; i < kDeadAddresses && others.dead > 0; ++i) {
            m_dead.push_back(std::make_unique<devsim::DeadAddress>("127.0.3." + std::to_string(i + 1)));
            m_ok = m_ok && m_dead.back()->ok();
        }
        m_ok = m_ok && m_silent.ok();
        m_sims.front()->exportPorts();
        const int closed = ClosedPort();
        QByteArray devices;
        int id = 1;
        int refused = 0, dead = 0, quiet = 0;
        for (int i = 0; i < reachable; ++i) {
            devsim::DevsimFixture& sim = *m_sims[size_t(i / kPerSimulator)];
            m_reachable.push_back(id);
            devices += DeviceLine(id++, sim.devicePort("cam" + std::to_string(i % kPerSimulator)), "admin");
            // The others spread evenly among the reachable devices.
            for (; refused < others.refusing * (i + 1) / reachable; ++refused)
                devices += DeviceLine(id++, closed, "admin");
            for (; dead < others.dead * (i + 1) / reachable; ++dead) {
                const devsim::DeadAddress& where = *m_dead[size_t(dead % kDeadAddresses)];
                devices += DeviceLine(id++, where.port(), "admin", where.address());
            }
            for (; quiet < others.silent * (i + 1) / reachable; ++quiet)
                devices += DeviceLine(id++, m_silent.port(), "admin");
        }
        if (wrongPassword) {
            m_wrong = id;
            devices += DeviceLine(id++, m_sims.front()->devicePort("wrong"), "wrong");
        }
        if (m_ync) {
            devices += DeviceLine(id++, m_ync->devicePort("breaking"), "admin", "127.0.0.1", kYncFac);
            m_clean = id;
            devices += DeviceLine(id++, m_ync->devicePort("clean"), "admin", "127.0.0.1", kYncFac);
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
        if (m_ync)
            m_ync->stop();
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
    // Every simulated device hangs for offS (takes bytes, answers nothing, its connections stay
    // open), then answers again; the seconds from then until half and until all of the reachable
    // devices are online again (-1: not within limitS).
    void Hang(int offS, int limitS, double* halfS, double* allS) {
        for (auto& sim : m_sims)
            sim->command("silent all");
        Run(offS);
        for (auto& sim : m_sims)
            sim->command("back all");
        QElapsedTimer clock;
        clock.start();
        *halfS = *allS = -1;
        while (clock.elapsed() < limitS * 1000) {
            AnswerLosses();
            int online = 0;
            for (int id : m_reachable)
                online += m_store->GetDeviceStatus(id) == 2;
            if (*halfS < 0 && online * 2 >= int(m_reachable.size()))
                *halfS = clock.elapsed() / 1000.0;
            if (online == int(m_reachable.size())) {
                *allS = clock.elapsed() / 1000.0;
                return;
            }
            QThread::msleep(100);
        }
    }
    // Keeps answering losses for seconds.
    void Run(int seconds) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < seconds * 1000) {
            AnswerLosses();
            QThread::msleep(100);
        }
    }
    // The login attempts that reached the device with a wrong password.
    long long WrongPasswordAttempts() const { return Count(*m_sims.front(), "logins wrong"); }
    // The logins that reached the breaking ync camera; whether the clean one is online.
    long long BreakingLogins() const { return m_ync ? Count(*m_ync, "logins breaking") : -1; }
    bool CleanOnline() const { return m_store->GetDeviceStatus(m_clean) == 2; }
    // Ends the login module; the seconds it took and the logouts the simulators received for the
    // reachable devices online before.
    double Close(long long* logouts, int* online) {
        *online = 0;
        for (int id : m_reachable)
            *online += m_store->GetDeviceStatus(id) == 2;
        long long before = 0;
        for (auto& sim : m_sims)
            before += Count(*sim, "logouts all");
        QElapsedTimer clock;
        clock.start();
        m_module.reset();
        const double seconds = clock.elapsed() / 1000.0;
        *logouts = -before;
        for (auto& sim : m_sims)
            *logouts += Count(*sim, "logouts all");
        return seconds;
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
    std::unique_ptr<devsim::DevsimFixture> m_ync;
    std::vector<std::unique_ptr<devsim::DeadAddress>> m_dead;
    devsim::SilentPort m_silent;
    QTemporaryDir m_user;
    DataCenter* m_store = nullptr;
    std::unique_ptr<SdkRegistry> m_registry;
    CollectingRouter m_router;
    std::unique_ptr<CLoginDeviceMdl> m_module;
    std::vector<int> m_reachable;
    int m_wrong = 0;
    int m_clean = 0;
    bool m_ok = true;
};

void Report(benchmark::State& state, double seconds, const char* counter) {
    state.SetIterationTime(seconds < 0 ? 0 : seconds);
    state.counters[counter] = seconds;
}

Others OthersOf(const benchmark::State& state) {
    return Others{int(state.range(1)), int(state.range(2)), int(state.range(3))};
}

// Sign-in: args reachable, refusing, dead, silent.
void BM_SignIn(benchmark::State& state) {
    for (auto _ : state) {
        Site site(int(state.range(0)), OthersOf(state), false);
        if (!site.Ok()) {
            state.SkipWithError("the simulators did not start");
            return;
        }
        Report(state, site.SignIn(1800), "all_online_s");
    }
}
BENCHMARK(BM_SignIn)
    ->Args({200, 300, 0, 0})
    ->Args({500, 0, 0, 0})
    ->Args({1000, 0, 0, 0})
    ->Args({500, 3000, 0, 0})
    ->Args({200, 300, 1000, 0})
    ->Args({500, 0, 4000, 0})
    ->Args({200, 0, 0, 1000})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// The whole site off for a while: args reachable, refusing, dead, silent, seconds off.
void BM_Outage(benchmark::State& state) {
    for (auto _ : state) {
        Site site(int(state.range(0)), OthersOf(state), false);
        if (!site.Ok() || site.SignIn(600) < 0) {
            state.SkipWithError("the site did not log in");
            return;
        }
        Report(state, site.Outage(int(state.range(4)), 1800), "all_back_s");
    }
}
BENCHMARK(BM_Outage)
    ->Args({200, 300, 0, 0, 20})
    ->Args({500, 0, 0, 0, 20})
    ->Args({200, 300, 1000, 0, 20})
    ->Args({200, 300, 1000, 0, 180})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// A recorder group that hangs (its devices take bytes and answer nothing) and answers again: args
// reachable, seconds hung. The seconds from its return until half and all of it are online.
void BM_Hang(benchmark::State& state) {
    for (auto _ : state) {
        Site site(int(state.range(0)), Others{}, false);
        if (!site.Ok() || site.SignIn(600) < 0) {
            state.SkipWithError("the site did not log in");
            return;
        }
        double half = -1, all = -1;
        site.Hang(int(state.range(1)), 600, &half, &all);
        Report(state, all, "all_back_s");
        state.counters["half_back_s"] = half;
    }
}
BENCHMARK(BM_Hang)->Args({250, 30})->Args({250, 120})->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// A wrong password among 200 devices for 5 minutes: the attempts that reached it.
void BM_WrongPassword(benchmark::State& state) {
    for (auto _ : state) {
        Site site(200, Others{}, true);
        if (!site.Ok() || site.SignIn(600) < 0) {
            state.SkipWithError("the site did not log in");
            return;
        }
        site.Run(int(state.range(0)));
        state.SetIterationTime(double(state.range(0)));
        state.counters["attempts"] = double(site.WrongPasswordAttempts());
    }
}
BENCHMARK(BM_WrongPassword)->Arg(300)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// A ync camera whose link breaks after each login answer, beside a clean one and 200 others, for the
// seconds given: the logins that reached it, and whether the clean one is online at the end.
void BM_BreakingLink(benchmark::State& state) {
    for (auto _ : state) {
        Site site(200, Others{}, false, true);
        if (!site.Ok() || site.SignIn(600) < 0) {
            state.SkipWithError("the site did not log in");
            return;
        }
        site.Run(int(state.range(0)));
        state.SetIterationTime(double(state.range(0)));
        state.counters["logins"] = double(site.BreakingLogins());
        state.counters["logins_per_min"] = site.BreakingLogins() * 60.0 / double(state.range(0));
        state.counters["clean_online"] = site.CleanOnline() ? 1 : 0;
    }
}
BENCHMARK(BM_BreakingLink)->Arg(90)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The end of the login module with the reachable devices online among the others: args reachable,
// refusing, dead, silent. The seconds it took, and the logouts received against the devices online.
void BM_Close(benchmark::State& state) {
    for (auto _ : state) {
        Site site(int(state.range(0)), OthersOf(state), false);
        if (!site.Ok() || site.SignIn(600) < 0) {
            state.SkipWithError("the site did not log in");
            return;
        }
        site.Run(10); // the others' turns under way
        long long logouts = 0;
        int online = 0;
        Report(state, site.Close(&logouts, &online), "close_s");
        state.counters["online"] = online;
        state.counters["logouts"] = double(logouts);
    }
}
BENCHMARK(BM_Close)
    ->Args({500, 0, 1000, 0})
    ->Args({500, 0, 0, 1000})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
