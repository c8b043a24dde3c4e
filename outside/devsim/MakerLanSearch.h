// One LAN search of a maker's simulated devices: the request goes to the simulator's search port
// on loopback and the answers come back to this search's own socket. The maker stand-ins drive
// it at their own pace (ask once, or again every so often) and shape the answers for their callers.
#pragma once

#include "DevsimPersonality.h"

#include <chrono>
#include <set>
#include <string>
#include <utility>

namespace devsim {

class MakerLanSearch {
public:
    explicit MakerLanSearch(const std::string& maker);
    ~MakerLanSearch();
    MakerLanSearch(const MakerLanSearch&) = delete;
    MakerLanSearch& operator=(const MakerLanSearch&) = delete;

    // False when no socket could be opened (nothing else works then).
    bool isOpen() const { return m_fd >= 0; }
    // Sends the request; false when it could not be sent.
    bool ask();
    // Sends the request when it has not been sent for period (or not at all yet).
    void askEvery(std::chrono::milliseconds period);
    // True once any request of this search has gone out.
    bool anySent() const { return m_anySent; }
    // Waits up to waitMs for a well-formed answer of the maker; true with it in entry.
    bool next(int waitMs, MakerLanEntry* entry);
    // True the first time this search hears of a device (by MAC and port).
    bool firstHeard(const MakerLanEntry& entry);

private:
    std::string m_maker;
    int m_fd = -1;
    bool m_anySent = false;
    std::chrono::steady_clock::time_point m_lastAsked;
    bool m_asked = false;
    std::set<std::pair<std::string, int>> m_seen;
};

} // namespace devsim
