// The libdads stand-in: asks the simulator's search port for the devices of maker "teksdk" and
// hands every answer to the caller's callback on its own thread.
#include "libdads.h"

#include "MakerLanSearch.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

using namespace devsim;

namespace {

constexpr int32_t kVersion = 2;

struct Search {
    std::mutex mutex; // the thread handle
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<int> copies{1};
};

Search& search() {
    static Search* s = new Search;
    return *s;
}

void run(DadSearchCallback callback) {
    MakerLanSearch lan("teksdk");
    if (!lan.isOpen())
        return;
    MakerLanEntry e;
    while (!search().stop) {
        lan.askEvery(std::chrono::seconds(1));
        if (!lan.next(50, &e) || !lan.firstHeard(e)) // each device (MAC, port) once per search
            continue;
        for (int i = search().copies; i > 0 && !search().stop; --i)
            callback(kVersion, e.model.c_str(), e.mac.c_str(), e.address.c_str(), e.mask.c_str(), "0.0.0.0", e.port, 80,
                     e.channels, 0, 0, e.name.c_str(), "", (e.model + e.mac).c_str(), e.typeCode, "");
    }
}

} // namespace

DADS_API int DAD_StartService(DadSearchCallback callback) {
    if (!callback)
        return 0;
    std::lock_guard<std::mutex> lock(search().mutex);
    if (search().thread.joinable())
        return 0;
    search().stop = false;
    search().thread = std::thread(run, callback);
    return 1;
}

DADS_API int DAD_StopService(void) {
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(search().mutex);
        if (!search().thread.joinable())
            return 0;
        search().stop = true;
        thread = std::move(search().thread);
    }
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach();
    else
        thread.join();
    return 1;
}

DADS_API void DAD_TestSetAnswerCopies(int copies) {
    search().copies = copies > 0 ? copies : 1;
}
