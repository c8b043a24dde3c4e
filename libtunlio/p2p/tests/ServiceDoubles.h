// Doubles of the service components and a fixture that runs flows against them.
#pragma once

#include "OnScheduler.h"

#include "vantor/TunlService.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vantor::testing_doubles {

using namespace vantor;

// What the doubles answer, per gid; shared by all of them and guarded by one mutex.
struct Script {
    // Not recursive: call(), count() and serverCalls() lock it themselves, so code that already
    // holds it must work on the fields directly and log before or after.
    std::mutex m;
    struct Lbs {
        int result = 0;
        std::string brin = "10.0.0.9";
    };
    // Read through operator[], so a gid without an entry gets a default Lbs, result 0 with relay
    // 10.0.0.9. A test scripts only the devices that should differ.
    std::map<std::string, Lbs> lbs;
    std::map<std::string, std::vector<int>> relayStatus; // consumed front first
    std::set<std::string> relayFailsWithoutCode;         // the query fails and leaves no error code
    std::set<std::string> inLan;
    // Names that localDNS answers at once; a host missing here makes it return -1.
    std::map<std::string, std::string> dnsCache;
    // Result and address that doDNS delivers per host. A host without an entry gets result 0.
    std::map<std::string, std::pair<int, std::string>> dnsAnswer;
    // Log of the doubles' calls in order of arrival, as a bare name or as name:argument. count()
    // compares whole entries, so "window" and "window:dev1" are counted apart.
    std::vector<std::string> calls;
    int netType = 1;
    bool mayPunch = false;
    std::string extIP;
    int holeKeeperStarts = 0;

    void call(const std::string& c) {
        std::lock_guard<std::mutex> g(m);
        calls.push_back(c);
    }
    size_t count(const std::string& c) {
        std::lock_guard<std::mutex> g(m);
        size_t n = 0;
        for (const auto& x : calls)
            n += x == c;
        return n;
    }
    // Calls of the location and relay doubles for the gid: one per flow that reached them.
    size_t serverCalls(const std::string& gid) {
        std::lock_guard<std::mutex> g(m);
        size_t n = 0;
        for (const auto& x : calls)
            n += (x.rfind("lbs:", 0) == 0 || x.rfind("relay:", 0) == 0) && x.size() > gid.size() &&
                 x.compare(x.size() - gid.size() - 1, std::string::npos, ":" + gid) == 0;
        return n;
    }
};

// Lets the doubles and the listener reach the service's environment and lock. It holds no
// reference: Factory sets it when the service asks for its net environment, a test without Factory
// sets it by hand, and whoever ends the service must clear it.
inline TunlService* gService = nullptr;

struct FakeNet : INetEnvironment {
    Script* s;
    explicit FakeNet(Script* s) : s(s) {}
    void start() override { s->call("net.start"); }
    int getNetworkType() override {
        std::lock_guard<std::mutex> g(s->m);
        return s->netType;
    }
    void setNetworkType(int type, bool mayPunch) override {
        std::lock_guard<std::mutex> g(s->m);
        s->netType = type;
        s->mayPunch = mayPunch;
    }
    void setLocalIP(const char*) override {}
    bool getLocalIP(char*, size_t) override { return false; }
    void getExtIP(char* buffer, size_t length) override {
        std::lock_guard<std::mutex> g(s->m);
        // snprintf cuts an address that is too long and still terminates it, so the caller's
        // length is respected.
        snprintf(buffer, length, "%s", s->extIP.c_str());
    }
};

struct FakeSearch : ISearchHandler {
    Script* s;
    explicit FakeSearch(Script* s) : s(s) {}
    void start() override { s->call("search.start"); }
    void stop() override { s->call("search.stop"); }
    void doTask(const sp<DeviceTask>& t) override { s->call(std::string("search:") + t->getTunlDevice()->getGid()); }
    bool inLan(const sp<TunlDevice>& d) override {
        std::lock_guard<std::mutex> g(s->m);
        return s->inLan.count(d->getGid()) != 0;
    }
    // A null gid is logged as plain "window", which is the entry the periodic tests count; a
    // window for one device carries its gid.
    void searchInLan(const char* gid) override { s->call(gid ? std::string("window:") + gid : "window"); }
    void removeInList(const char* gid) override { s->call(std::string("forget:") + gid); }
    void popDevices(const sp<LanSearchListener>& listener) override {
        std::set<std::string> found;
        {
            // The set is copied so that the listener runs with the mutex released. A callback that
            // reached one of the doubles would otherwise block on the same mutex.
            std::lock_guard<std::mutex> g(s->m);
            found = s->inLan;
        }
        for (const std::string& gid : found) {
            sp<LanDevice> device = new LanDevice;
            device->setParams("10.0.0.30", 8000, 8001);
            listener->onDeviceFound(gid.c_str(), device);
        }
    }
    int64_t getLastSearchTime() override { return 0; }
};

struct FakeDns : IDNSResolver {
    Script* s;
    sp<MyUsageEnvironment> env;
    explicit FakeDns(Script* s) : s(s) {}
    void start() override {}
    void stop() override { s->call("dns.stop"); }
    // Does not complete the task itself: the answer is handed to the environment, and the return
    // value 0 says only that the request was taken. The scripted result arrives later through
    // complete().
    int doDNS(const sp<DomainTask>& t) override {
        s->call(std::string("dns:") + t->getHost());
        std::pair<int, std::string> answer;
        {
            std::lock_guard<std::mutex> g(s->m);
            answer = s->dnsAnswer[t->getHost()];
        }
        // Stored before the completion is handed over, so the address is in place whenever
        // complete() runs.
        t->setAddress(answer.second.c_str());
        sp<RefCounted> task = t.get();
        sp<RefCounted> result = new Result(answer.first);
        // The lambda captures nothing; the task and its result travel as the two counted
        // arguments, which also keep both alive until the call has been made.
        gService->envir()->triggerTask2_l(
            [](sp<RefCounted>& a, sp<RefCounted>& b) {
                static_cast<DomainTask*>(a.get())->complete(static_cast<Result*>(b.get())->value);
            },
            task, result);
        return 0;
    }
    int localDNS(const char* host, char* address, size_t length) override {
        std::lock_guard<std::mutex> g(s->m);
        auto it = s->dnsCache.find(host);
        if (it == s->dnsCache.end())
            return -1;
        snprintf(address, length, "%s", it->second.c_str());
        return 0;
    }
    // Boxes an int, because the environment passes on only RefCounted arguments.
    struct Result : RefCounted {
        explicit Result(int v) : value(v) {}
        int value;
    };
};

struct FakeLbs : ILBSHandler {
    Script* s;
    explicit FakeLbs(Script* s) : s(s) {}
    void start() override { s->call("lbs.start"); }
    void stop() override {}
    void stopTasks() override { s->call("lbs.stopTasks"); }
    int getLBSDNSFlow() override { return 0; }
    void doTask(const sp<DeviceTask>& t, int) override {
        const sp<TunlDevice>& d = t->getTunlDevice();
        s->call(std::string("lbs:") + d->getGid());
        Script::Lbs answer;
        {
            std::lock_guard<std::mutex> g(s->m);
            // Copied under the lock, as the device calls and postTaskDone below run without it.
            answer = s->lbs[d->getGid()];
        }
        // Set for a failed query too: it tells that the location step has been done, not that it
        // found a relay.
        d->setHaveLbs(true);
        // Three outcomes: result 0 with a relay stores a relay record, a nonzero result becomes
        // the device's error code, and result 0 without a relay leaves neither, so the task
        // succeeds on a device with no record.
        if (answer.result == 0 && !answer.brin.empty()) {
            sp<BrinSvrInfo> info = new BrinSvrInfo;
            info->setParams(answer.brin.c_str(), 6000, BrinSvrInfo::kDefaultUdpPort);
            d->setBrinSvrInfo(true, info);
        } else if (answer.result != 0) {
            d->setErrCode(answer.result);
        }
        // Comes last, so the step that follows finds the record or error code already on the
        // device.
        t->postTaskDone(gService->envir(), answer.result);
    }
};

struct FakeRelay : IBrinSvrHandler {
    Script* s;
    // Address from the latest setBrinIP. It is part of each query's log entry, which is how a test
    // tells which relay was asked.
    std::string ip;
    explicit FakeRelay(Script* s) : s(s) {}
    void setBrinIP(const char* address) override { ip = address; }
    void start() override { s->call("relay.start:" + ip); }
    void stop() override {}
    void stopTasks() override { s->call("relay.stopTasks"); }
    void postTask(const sp<DeviceTask>& t) override { doTask(t, 0); }
    void doTask(const sp<DeviceTask>& t, int) override {
        const sp<TunlDevice>& d = t->getTunlDevice();
        // Logged before the lock is taken below, since call() locks the same mutex.
        s->call("relay:" + ip + ":" + d->getGid());
        int status = 0;
        {
            std::lock_guard<std::mutex> g(s->m);
            // The task ends with -1 while the device's error code and connection info stay
            // untouched, so the service has to find a code of its own.
            if (s->relayFailsWithoutCode.count(d->getGid()) != 0) {
                t->postTaskDone(gService->envir(), -1);
                return;
            }
            // One status is used up per query and an empty queue means 0. With {1, 1} the first
            // two queries get 1 and the third gets 0.
            auto& q = s->relayStatus[d->getGid()];
            if (!q.empty()) {
                status = q.front();
                q.erase(q.begin());
            }
        }
        // The device's status is carried in this record, not in the task result. A status of 2 is
        // therefore still a query that succeeded, and the task ends with 0.
        sp<DevConnInfo> info = new DevConnInfo;
        info->setParams(status, 0, "10.0.0.20", 7000);
        d->setDevConnInfo(true, info);
        t->postTaskDone(gService->envir(), 0);
    }
};

struct FakePreconnect : IPreConnectHelper {
    Script* s;
    explicit FakePreconnect(Script* s) : s(s) {}
    void start() override {}
    void stop() override {}
    void stopTasks() override { s->call("pre.stopTasks"); }
    // Reports success without storing a connection on the device; a test that needs one puts it
    // there with setUDPPreConnectRs.
    void doTask(const sp<DeviceTask>& t, int) override {
        s->call(std::string("pre:") + t->getTunlDevice()->getGid());
        t->postTaskDone(gService->envir(), 0);
    }
};

struct FakeKeeper : IHoleKeeper {
    Script* s;
    explicit FakeKeeper(Script* s) : s(s) {}
    void start() override { s->call("keeper.start"); }
    void stop() override { s->call("keeper.stop"); }
};

// Hands the same Script to each double as a raw pointer, so the script must outlive the service.
// The id checks pin the numbers the service gives out: 1 for the net environment, 2 for the
// resolver and 3 for the location handler.
struct Factory : TunlComponentFactory {
    Script* s;
    explicit Factory(Script* s) : s(s) {}
    sp<INetEnvironment> createNetEnvironment(TunlService* svc, uint32_t id) override {
        // The other doubles post their answers through this pointer, so it has to be set before
        // the first task runs.
        gService = svc;
        EXPECT_EQ(id, 1u);
        return new FakeNet(s);
    }
    sp<ISearchHandler> createSearchHandler(TunlService*) override { return new FakeSearch(s); }
    sp<IDNSResolver> createDNSResolver(TunlService*, uint32_t id) override {
        EXPECT_EQ(id, 2u);
        return new FakeDns(s);
    }
    sp<ILBSHandler> createLBSHandler(TunlService*, uint32_t id) override {
        EXPECT_EQ(id, 3u);
        return new FakeLbs(s);
    }
    sp<IBrinSvrHandler> createBrinSvrHandler(TunlService*, uint32_t) override { return new FakeRelay(s); }
    sp<IPreConnectHelper> createPreConnectHelper(TunlService*) override { return new FakePreconnect(s); }
    sp<IHoleKeeper> createHoleKeeper(TunlService*) override { return new FakeKeeper(s); }
};

// Records notices; checks from another thread that the service lock is free during each call.
struct Listener : NotifyListener {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::pair<std::string, int>> notices;
    int callsUnderLock = 0;
    void onNotify(int kind, int code, int reserved, const char* gid) override {
        EXPECT_EQ(kind, 1);
        EXPECT_EQ(reserved, 0);
        bool free = false;
        // A thread of its own is needed because the notifying thread might be the very one holding
        // the lock, and trying the lock there would prove nothing.
        std::thread probe([&] {
            if (gService->lock().tryLock() == NO_ERROR) {
                free = true;
                gService->lock().unlock();
            }
        });
        // The join also orders the probe's write to the plain bool before the read below.
        probe.join();
        std::lock_guard<std::mutex> g(m);
        callsUnderLock += !free;
        notices.emplace_back(gid, code);
        cv.notify_all();
    }
    // Counts notices since the listener was made, not new ones, so callers pass the earlier size
    // plus what they expect. Returns false when the time runs out.
    bool waitFor(size_t n, int seconds = 20) {
        std::unique_lock<std::mutex> g(m);
        return cv.wait_for(g, std::chrono::seconds(seconds), [&] { return notices.size() >= n; });
    }
    // Returns a copy and removes nothing, so an index taken earlier in a test stays valid.
    std::vector<std::pair<std::string, int>> take() {
        std::lock_guard<std::mutex> g(m);
        return notices;
    }
};

class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        listener = new Listener;
        service = TunlService::Create(listener, new Factory(&script));
        ASSERT_NE(service, nullptr);
        ASSERT_EQ(service->start(), 0);
    }
    void TearDown() override {
        // Null when Create failed; gtest runs TearDown even after a fatal failure in SetUp.
        if (service != nullptr) {
            service->stop();
            EXPECT_EQ(listener->callsUnderLock, 0) << "listener called with the service lock held";
        }
        service = nullptr;
        gService = nullptr;
    }
    // Runs one flow and waits for its single notice.
    std::pair<std::string, int> flowNotice(const char* gid, const char* brin = nullptr, uint16_t port = 0) {
        // The gid must be new to the service: addGID answers 1 for a known one, and no flow would
        // start to give the notice.
        const size_t before = listener->take().size();
        EXPECT_EQ(service->addGID(gid, brin, port, 0), 0);
        EXPECT_TRUE(listener->waitFor(before + 1));
        // at() throws if the wait timed out, where plain indexing would read past the end.
        return listener->take().at(before);
    }
    // Runs fn on the scheduler thread after everything posted so far, and waits for it.
    void onScheduler(std::function<void()> fn) {
        // A fatal failure here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(vantor_test::runOnScheduler(*service->envir(), std::move(fn)));
    }
    // Waits until everything posted so far has run on the scheduler thread.
    void drain() {
        onScheduler([] {});
    }
    // The registered device of gid; null when there is none.
    sp<TunlDevice> deviceOf(const char* gid) {
        // The lock covers the walk over the devices. The returned sp holds its own reference, so
        // the device can be used after the lock is released.
        Mutex::Autolock l(service->lock());
        Vector<sp<TunlDevice>> all;
        service->devicesLocked(all);
        for (size_t i = 0; i < all.size(); ++i)
            if (strcmp(all[i]->getGid(), gid) == 0)
                return all[i];
        return nullptr;
    }

    // Declared first and so destroyed last, because the doubles owned by the service point into
    // it.
    Script script;
    sp<Listener> listener;
    sp<TunlService> service;
};

} // namespace vantor::testing_doubles
