/*
 * Holds process-wide settings that make the layer refuse, fail or lose things on demand, and
 * records what was asked of it. Setters store a value and the layer's code queries it at the
 * matching step. Most settings last until changed or Reset, but the two read by the Take functions
 * fire once. All of them sit in one Switches object behind one mutex; the monitor layout is passed
 * on to DisplayLayout instead.
 */
#include "LayerSwitches.h"

#include "DisplayLayout.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace ddlayer {

namespace {

const std::vector<uint32_t> kAllFourCCs = {kFourCCUyvy, kFourCCYuy2, kFourCCYv12};
// The journal keeps the newest requests only, so that a long-running client does not grow it.
constexpr size_t kJournalLength = 256;

// These starting values are repeated in Reset, so a new field needs a line there too.
struct Switches {
    std::mutex mutex;
    bool withoutFourCCBlit = false;
    bool withoutStretch = false;
    std::vector<uint32_t> accepted = kAllFourCCs;
    SetupFailure failure = SetupFailure::None;
    bool loseAtNextLock = false;
    bool wrongModeAtNextRestore = false;
    std::vector<LayerSwitches::SurfaceRequest> requests;
    int objects = 0;
};

Switches& S() {
    static Switches* switches = new Switches; // lives as long as the process
    return *switches;
}

} // namespace

// Leaves a scripted monitor layout in place; SetMonitorLayout with an empty list ends that.
void LayerSwitches::Reset() {
    {
        Switches& s = S();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.withoutFourCCBlit = false;
        s.withoutStretch = false;
        s.accepted = kAllFourCCs;
        s.failure = SetupFailure::None;
        s.loseAtNextLock = false;
        s.wrongModeAtNextRestore = false;
        s.requests.clear();
        s.objects = 0;
    }
}

void LayerSwitches::SetCapsWithoutFourCCBlit(bool on) {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().withoutFourCCBlit = on;
}

void LayerSwitches::SetCapsWithoutStretch(bool on) {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().withoutStretch = on;
}

// Replaces the whole list, so an empty one makes Accepts refuse every format.
void LayerSwitches::SetAcceptedFourCCs(const std::vector<uint32_t>& formats) {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().accepted = formats;
}

void LayerSwitches::SetFailure(SetupFailure step) {
    std::lock_guard<std::mutex> lock(S().mutex);
    // One step can fail at a time; a new choice replaces the last, and None ends it.
    S().failure = step;
}

void LayerSwitches::LoseSurfacesAtNextLock() {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().loseAtNextLock = true;
}

void LayerSwitches::WrongModeAtNextPrimaryRestore() {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().wrongModeAtNextRestore = true;
}

void LayerSwitches::SetMonitorLayout(const std::vector<QRect>& monitors) {
    DisplayLayout::SetScripted(monitors);
}

std::vector<LayerSwitches::SurfaceRequest> LayerSwitches::SurfaceRequests() {
    std::lock_guard<std::mutex> lock(S().mutex);
    // A copy, oldest request first.
    return S().requests;
}

int LayerSwitches::ObjectsCreated() {
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().objects;
}

bool LayerSwitches::Fails(SetupFailure step) {
    std::lock_guard<std::mutex> lock(S().mutex);
    // None is excluded because it is also the resting value of failure and would otherwise match.
    return step != SetupFailure::None && S().failure == step;
}

bool LayerSwitches::CapsWithoutFourCCBlit() {
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().withoutFourCCBlit;
}

bool LayerSwitches::CapsWithoutStretch() {
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().withoutStretch;
}

bool LayerSwitches::Accepts(uint32_t fourCC) {
    std::lock_guard<std::mutex> lock(S().mutex);
    return std::find(S().accepted.begin(), S().accepted.end(), fourCC) != S().accepted.end();
}

bool LayerSwitches::TakeLoseSurfacesAtNextLock() {
    std::lock_guard<std::mutex> lock(S().mutex);
    // Reading and clearing happen under one lock, so when two threads ask at once only one of them
    // gets true.
    return std::exchange(S().loseAtNextLock, false);
}

bool LayerSwitches::TakeWrongModeAtNextPrimaryRestore() {
    std::lock_guard<std::mutex> lock(S().mutex);
    return std::exchange(S().wrongModeAtNextRestore, false);
}

void LayerSwitches::NoteSurfaceRequest(const SurfaceRequest& request) {
    std::lock_guard<std::mutex> lock(S().mutex);
    std::vector<LayerSwitches::SurfaceRequest>& requests = S().requests;
    // Makes room before adding: the 257th request pushes out the first, and the length stays at
    // 256.
    if (requests.size() == kJournalLength)
        requests.erase(requests.begin());
    requests.push_back(request);
}

// DirectDrawCreateEx calls this after making the object, so refused attempts are not counted.
void LayerSwitches::NoteObjectCreated() {
    std::lock_guard<std::mutex> lock(S().mutex);
    ++S().objects;
}

} // namespace ddlayer
