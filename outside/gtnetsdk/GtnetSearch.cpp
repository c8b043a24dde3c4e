// The LAN search of the gtnetsdk stand-in: asks the simulator's search port for the devices of
// maker "gtnet" and writes their answers into the caller's buffer.
#include "GtnetState.h"

#include "DevsimPersonality.h"
#include "FixedText.h"
#include "MakerLanSearch.h"

#include <chrono>
#include <cstring>

using namespace devsim;
using namespace gtnet;

namespace {

using Clock = std::chrono::steady_clock;
// Besides pacing the repeats, this is added to kQuietEnd in askDevices, so a longer interval also
// lengthens the shortest possible search.
constexpr auto kAskEvery = std::chrono::milliseconds(400);
constexpr auto kQuietEnd = std::chrono::milliseconds(300); // no new device for this long ends it
constexpr auto kLongest = std::chrono::milliseconds(1200);

GtnetLanAnswer toAnswer(const MakerLanEntry& e) {
    GtnetLanAnswer a{};
    a.channels = e.channels;
    a.port = e.port;
    copyText(a.address, sizeof a.address, e.address);
    copyText(a.mac, sizeof a.mac, e.mac);
    copyText(a.name, sizeof a.name, e.name);
    copyText(a.model, sizeof a.model, e.model);
    return a;
}

// The answers of the simulated gtnet devices, each once; false when the search could not be sent.
bool askDevices(std::vector<GtnetLanAnswer>* answers) {
    MakerLanSearch lan("gtnet");
    if (!lan.isOpen())
        return false;
    const auto start = Clock::now();
    auto lastNew = start;
    MakerLanEntry entry;
    // The quiet limit is the sum, 300 + 400 = 700 ms, which leaves time for a second question
    // before silence ends the search. With no device the loop ends after about 700 ms; one first
    // heard at 600 ms would move the end to 1300 ms, but kLongest stops it at 1200 ms.
    for (auto now = start; now - start < kLongest && now - lastNew < kQuietEnd + kAskEvery; now = Clock::now()) {
        lan.askEvery(kAskEvery);
        // A repeated answer from a device already heard is skipped before lastNew is touched, so
        // repeats neither fill the list nor prolong the search.
        if (!lan.next(20, &entry) || !lan.firstHeard(entry))
            continue;
        answers->push_back(toAnswer(entry));
        lastNew = Clock::now();
    }
    // Tells an empty network (true, no answers) from a search that never went out.
    return lan.anySent();
}

} // namespace

GTNET_API int GTNET_SearchLan(uint8_t* buffer, int size, const char* localAddress) {
    logCall("SearchLan %d %s", size, localAddress ? localAddress : "-");
    if (!buffer || size < 0 || !localAddress || strcmp(localAddress, "0.0.0.0") != 0)
        return fail(GTNET_ERR_ARGUMENT, -1);
    // Copied out so that the lock is not held during the search, which can last over a second.
    int copies, blankMacs;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        copies = state().searchCopies;
        blankMacs = state().searchBlankMacs;
    }
    std::vector<GtnetLanAnswer> devices;
    if (!askDevices(&devices))
        return fail(GTNET_ERR_CONNECT, -1);
    std::vector<GtnetLanAnswer> answers;
    // Copies stand next to each other: devices A and B with 2 copies give A A B B.
    for (const GtnetLanAnswer& device : devices)
        answers.insert(answers.end(), static_cast<size_t>(copies), device);
    for (int i = 0; i < blankMacs; ++i) {
        GtnetLanAnswer blank{};
        copyText(blank.address, sizeof blank.address, "127.0.0.1");
        copyText(blank.name, sizeof blank.name, "no MAC");
        answers.push_back(blank);
    }
    // Only whole records are written. With room for 2 and 5 answers the caller gets 2 and no
    // error; a size of 0 returns 0.
    const size_t room = static_cast<size_t>(size) / sizeof(GtnetLanAnswer);
    const size_t n = std::min(room, answers.size());
    if (n > 0)
        memcpy(buffer, answers.data(), n * sizeof(GtnetLanAnswer));
    setError(GTNET_OK);
    return static_cast<int>(n);
}

// Clamps both counts, so (0, -3) is stored as 1 and 0 and the cast to size_t in the search never
// sees a negative number.
GTNET_API void GTNET_TestSetSearchAnswers(int copies, int blankMacs) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().searchCopies = copies > 0 ? copies : 1;
    state().searchBlankMacs = blankMacs > 0 ? blankMacs : 0;
}
