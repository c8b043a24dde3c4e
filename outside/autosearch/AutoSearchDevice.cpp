// The AutoSearchDevice stand-in: asks the simulator's search port for the devices of maker "ync"
// and hands each answer (once per search) to the searcher's callback on its own thread.
#include "AutoSearchDevice.h"

#include "DevsimPersonality.h"
#include "FixedText.h"
#include "MakerLanSearch.h"

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

using namespace devsim;

namespace {

struct Searcher {
    std::mutex mutex; // callback, user, thread
    ASDAnswerCallback callback = nullptr;
    void* user = nullptr;
    std::thread thread;
    std::atomic<bool> stop{false};
};

struct Library {
    std::mutex mutex;
    std::map<ASD_HANDLE, std::shared_ptr<Searcher>> searchers;
    int madeUp = 0, longAddresses = 0;
};

Library& library() {
    static Library* l = new Library; // never destroyed: search threads may outlive the statics
    return *l;
}

std::shared_ptr<Searcher> searcherOf(ASD_HANDLE handle) {
    std::lock_guard<std::mutex> lock(library().mutex);
    auto it = library().searchers.find(handle);
    return it == library().searchers.end() ? nullptr : it->second;
}

void run(Searcher* s, ASDAnswerCallback callback, void* user, int madeUp, int longAddresses) {
    for (int i = 0; i < madeUp && !s->stop; ++i) {
        ASDAnswer a{};
        copyText(a.mac, sizeof a.mac, "02:59:4e:00:" + std::to_string(10 + i / 90) + ":" + std::to_string(10 + i % 90));
        copyText(a.address, sizeof a.address,
                 i < longAddresses ? "fd00:1234:5678::" + std::to_string(i + 1)
                                   : "10.8." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1));
        a.port = 554;
        callback(a, nullptr, user);
    }
    MakerLanSearch lan("ync");
    if (!lan.isOpen())
        return;
    MakerLanEntry entry;
    while (!s->stop) {
        lan.askEvery(std::chrono::seconds(1));
        if (!lan.next(50, &entry) || !lan.firstHeard(entry))
            continue;
        ASDAnswer a{};
        copyText(a.name, sizeof a.name, entry.name);
        copyText(a.mac, sizeof a.mac, entry.mac);
        copyText(a.address, sizeof a.address, entry.address);
        a.port = entry.port;
        callback(a, nullptr, user);
    }
}

} // namespace

ASD_API int ASD_Init(void) {
    return 0;
}

ASD_API void ASD_Release(void) {}

ASD_API ASD_HANDLE ASD_CreateSearcher(void) {
    auto s = std::make_shared<Searcher>();
    ASD_HANDLE handle = s.get();
    std::lock_guard<std::mutex> lock(library().mutex);
    library().searchers[handle] = s;
    return handle;
}

ASD_API void ASD_DestroySearcher(ASD_HANDLE handle) {
    ASD_Stop(handle);
    std::lock_guard<std::mutex> lock(library().mutex);
    library().searchers.erase(handle);
}

ASD_API int ASD_SetAnswerCallback(ASD_HANDLE handle, ASDAnswerCallback callback, void*, void* user) {
    auto s = searcherOf(handle);
    if (!s || !callback)
        return -1;
    std::lock_guard<std::mutex> lock(s->mutex);
    s->callback = callback;
    s->user = user;
    return 0;
}

ASD_API int ASD_Start(ASD_HANDLE handle) {
    auto s = searcherOf(handle);
    if (!s)
        return -1;
    int madeUp, longAddresses;
    {
        std::lock_guard<std::mutex> lock(library().mutex);
        madeUp = library().madeUp;
        longAddresses = library().longAddresses;
        library().madeUp = library().longAddresses = 0;
    }
    std::lock_guard<std::mutex> lock(s->mutex);
    if (!s->callback || s->thread.joinable())
        return -1;
    s->stop = false;
    s->thread = std::thread(run, s.get(), s->callback, s->user, madeUp, longAddresses);
    return 0;
}

ASD_API void ASD_Stop(ASD_HANDLE handle) {
    auto s = searcherOf(handle);
    if (!s)
        return;
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        s->stop = true;
        thread = std::move(s->thread);
    }
    if (!thread.joinable())
        return;
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach();
    else
        thread.join();
}

ASD_API void ASD_TestAddAnswers(int count, int longAddresses) {
    std::lock_guard<std::mutex> lock(library().mutex);
    library().madeUp = count > 0 ? count : 0;
    library().longAddresses = longAddresses > 0 ? longAddresses : 0;
}
