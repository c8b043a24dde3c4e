#include "LoginSchedule.h"

#include <algorithm>
#include <iterator>

namespace {

// A lost device's failed logins: one quick retry, then no more than kLoginsPerMinute a minute without
// the sliding minute's bound having to hold any back, so a device whose link is mended is tried again
// within 15 to 60 s.
constexpr int64_t kLostSteps[] = {1000, 15000, 20000, 30000, 45000, 60000};
constexpr int64_t kNeverReachedSteps[] = {5000, 10000, 20000, 40000, 60000, 120000};
constexpr int64_t kMinuteMs = 60000;

template <size_t N> int64_t Step(const int64_t (&steps)[N], int failures) {
    const size_t i = static_cast<size_t>(std::max(1, failures) - 1);
    return steps[std::min(i, N - 1)];
}

// The order in which due devices are taken: asked, then lost, then by due time.
bool Before(const LoginSchedule::Entry& a, const LoginSchedule::Entry& b) {
    if (a.asked != b.asked)
        return a.asked;
    if (a.wasOnline != b.wasOnline)
        return a.wasOnline;
    if (a.dueMs != b.dueMs)
        return a.dueMs < b.dueMs;
    return a.deviceId < b.deviceId;
}

// What a waiting device's address is known to do: nothing more than it did before its turn.
void Forget(LoginSchedule::Entry& e) {
    e.answers = false;
    e.unprobed = false;
    e.doubtful = false;
    e.aside = false;
}

// A login under way that holds its maker's slot (or its share of them) and may step aside from it.
bool MayStepAside(const LoginSchedule::Entry& e) {
    return e.state == LoginSchedule::State::UnderWay && !e.aside;
}

} // namespace

LoginSchedule::FirstTurnWatch::FirstTurnWatch(LoginSchedule& schedule, int deviceId)
    : m_schedule(schedule), m_deviceId(deviceId), m_was(schedule.InFirstTurn(deviceId)) {}

LoginSchedule::FirstTurnWatch::~FirstTurnWatch() {
    m_schedule.m_firstTurns += int(m_schedule.InFirstTurn(m_deviceId)) - int(m_was);
}

bool LoginSchedule::InFirstTurn(int deviceId) const {
    auto it = m_entries.find(deviceId);
    if (it == m_entries.end())
        return false;
    const Entry& e = it->second;
    return !e.wasOnline && e.failures == 0 &&
           (e.state == State::Waiting || e.state == State::Probing || e.state == State::UnderWay);
}

int64_t LoginSchedule::BackOffMs(bool wasOnline, int failures) {
    return wasOnline ? Step(kLostSteps, failures) : Step(kNeverReachedSteps, failures);
}

int64_t LoginSchedule::LoginFreeMs(const Entry& e, int64_t afterMs) {
    if (static_cast<int>(e.logins.size()) < kLoginsPerMinute)
        return afterMs;
    return std::max(afterMs, e.logins.front() + kMinuteMs);
}

void LoginSchedule::NoteLogin(Entry& e, int64_t nowMs) {
    e.logins.push_back(nowMs);
    while (static_cast<int>(e.logins.size()) > kLoginsPerMinute)
        e.logins.pop_front();
}

int64_t LoginSchedule::ProbeStepMs(const Entry& e) {
    return e.wasOnline ? kLostProbeMs : Step(kNeverReachedSteps, e.failures);
}

void LoginSchedule::Queue(int deviceId, int fac, int64_t nowMs) {
    FirstTurnWatch watch(*this, deviceId);
    if (m_entries.count(deviceId))
        return;
    Entry& e = m_entries[deviceId];
    e.deviceId = deviceId;
    e.fac = fac;
    e.dueMs = nowMs;
    e.sinceMs = nowMs;
}

void LoginSchedule::Lost(int deviceId, int fac, int64_t nowMs) {
    FirstTurnWatch watch(*this, deviceId);
    Entry& e = m_entries[deviceId];
    e.deviceId = deviceId;
    if (e.state == State::UnderWay) {
        e.lost = true;
        e.wasOnline = true;
        return;
    }
    // A login that broke at once was no login: the device is not logged in again without pause.
    const bool shortLived = e.state == State::Online && nowMs - e.onlineSinceMs < kShortLivedMs;
    if (e.state == State::Online)
        e.loginFailures = shortLived ? e.loginFailures + 1 : 0;
    e.fac = fac;
    e.state = State::Waiting;
    e.wasOnline = true;
    e.failures = 0;
    e.mute = false;
    Forget(e);
    e.dueMs = shortLived ? LoginFreeMs(e, nowMs + BackOffMs(true, e.loginFailures)) : nowMs;
    e.sinceMs = nowMs;
}

bool LoginSchedule::Ask(int deviceId, int64_t nowMs) {
    FirstTurnWatch watch(*this, deviceId);
    auto it = m_entries.find(deviceId);
    if (it == m_entries.end() || it->second.state == State::Online)
        return false;
    Entry& e = it->second;
    e.asked = true;
    if (e.state == State::UnderWay)
        return true;
    e.state = State::Waiting; // a probe under way is told to nobody
    e.dueMs = nowMs;
    return true;
}

bool LoginSchedule::TellNext(int deviceId) {
    auto it = m_entries.find(deviceId);
    if (it == m_entries.end())
        return false;
    it->second.tell = true;
    return true;
}

void LoginSchedule::Remove(int deviceId) {
    FirstTurnWatch watch(*this, deviceId);
    auto it = m_entries.find(deviceId);
    if (it == m_entries.end())
        return;
    if (it->second.state == State::UnderWay)
        it->second.calledOff = true;
    else
        m_entries.erase(it);
}

void LoginSchedule::SetMaker(int deviceId, int fac) {
    auto it = m_entries.find(deviceId);
    if (it != m_entries.end() && it->second.state != State::Online && it->second.state != State::UnderWay)
        it->second.fac = fac;
}

LoginSchedule::Due LoginSchedule::TakeDue(int64_t nowMs) {
    std::map<int, int> perMaker, doubtful;
    int probing = 0;
    int aside = 0;
    std::vector<Entry*> due, overdue;
    for (auto& item : m_entries) {
        Entry& e = item.second;
        if (e.state == State::UnderWay && e.aside)
            ++aside;
        else if (MayStepAside(e) && nowMs - e.startedMs >= kStepAsideMs)
            overdue.push_back(&e);
    }
    // The longest under way step aside first.
    std::sort(overdue.begin(), overdue.end(), [](const Entry* a, const Entry* b) {
        return a->startedMs != b->startedMs ? a->startedMs < b->startedMs : a->deviceId < b->deviceId;
    });
    for (Entry* e : overdue) {
        if (aside >= m_limits.aside)
            break;
        e->aside = true;
        ++aside;
    }
    Due taken;
    for (auto& item : m_entries) {
        Entry& e = item.second;
        if (e.state == State::Online)
            ++taken.holding;
        if (e.state == State::UnderWay) {
            ++taken.holding;
            if (e.aside)
                continue;
            ++perMaker[e.fac];
            doubtful[e.fac] += e.doubtful ? 1 : 0;
        } else if (e.state == State::Probing) {
            ++probing;
        } else if (e.state == State::Waiting && e.dueMs <= nowMs) {
            due.push_back(&e);
        }
    }
    taken.holding += probing;
    std::sort(due.begin(), due.end(), [](const Entry* a, const Entry* b) { return Before(*a, *b); });
    for (Entry* e : due) {
        if (!e->asked && !e->answers && !e->unprobed) {
            if (probing >= m_limits.probes) {
                ++taken.left;
                ++taken.sure;
                continue;
            }
            ++probing;
            e->state = State::Probing;
            if (++m_lastProbe == 0) // 0 stands for none
                ++m_lastProbe;
            e->probe = m_lastProbe;
            taken.probes.push_back(e->deviceId);
            continue;
        }
        // The operator's device and one whose address answered have the maker's slots; the others
        // only their own share of them.
        const bool isDoubtful = !e->asked && (!e->answers || e->mute);
        int& ofMaker = perMaker[e->fac];
        int& doubtfulOfMaker = doubtful[e->fac];
        if (ofMaker >= m_limits.perMaker || (isDoubtful && doubtfulOfMaker >= m_limits.doubtfulPerMaker)) {
            ++taken.left;
            taken.sure += isDoubtful ? 0 : 1;
            continue;
        }
        ++ofMaker;
        doubtfulOfMaker += isDoubtful ? 1 : 0;
        e->doubtful = isDoubtful;
        taken.sure += isDoubtful ? 0 : 1;
        e->aside = false;
        e->state = State::UnderWay;
        e->startedMs = nowMs;
        NoteLogin(*e, nowMs);
        taken.logins.push_back(e->deviceId);
    }
    taken.holding += int(taken.probes.size() + taken.logins.size());
    taken.sure += int(taken.probes.size());
    return taken;
}

bool LoginSchedule::Take(int deviceId, int64_t nowMs) {
    FirstTurnWatch watch(*this, deviceId);
    auto it = m_entries.find(deviceId);
    if (it == m_entries.end())
        return false;
    Entry& e = it->second;
    if (e.state != State::Waiting && e.state != State::Probing && e.state != State::Refused)
        return false;
    e.state = State::UnderWay;
    e.doubtful = false;
    e.aside = false;
    e.startedMs = nowMs;
    NoteLogin(e, nowMs);
    return true;
}

uint32_t LoginSchedule::ProbeOf(int deviceId) const {
    auto it = m_entries.find(deviceId);
    return it != m_entries.end() && it->second.state == State::Probing ? it->second.probe : 0;
}

LoginSchedule::Change LoginSchedule::ProbeDone(int deviceId, uint32_t probe, Answer answer, int64_t nowMs) {
    FirstTurnWatch watch(*this, deviceId);
    Change change;
    auto it = m_entries.find(deviceId);
    if (it == m_entries.end() || it->second.state != State::Probing || it->second.probe != probe)
        return change; // taken out, asked for, lost or probed again meanwhile: the answer is of no use
    Entry& e = it->second;
    e.probe = 0;
    change.known = true;
    change.failures = e.failures;
    change.wasOnline = e.wasOnline;
    e.state = State::Waiting;
    if (answer == Answer::Taken || answer == Answer::NotProbed) {
        e.answers = answer == Answer::Taken;
        e.unprobed = answer == Answer::NotProbed;
        e.dueMs = LoginFreeMs(e, nowMs);
        change.retryInMs = e.dueMs - nowMs;
        return change;
    }
    change.firstFailure = e.failures == 0;
    change.tell = e.tell;
    e.tell = false;
    ++e.failures;
    change.retryInMs = ProbeStepMs(e);
    e.dueMs = nowMs + change.retryInMs;
    return change;
}

LoginSchedule::Change LoginSchedule::Finish(int deviceId, Outcome outcome, int64_t nowMs) {
    FirstTurnWatch watch(*this, deviceId);
    Change change;
    auto it = m_entries.find(deviceId);
    if (it == m_entries.end() || it->second.state != State::UnderWay)
        return change;
    Entry& e = it->second;
    change.known = true;
    change.failures = e.failures;
    change.wasOnline = e.wasOnline;
    if (e.calledOff || outcome == Outcome::Gone) {
        change.calledOff = e.calledOff;
        m_entries.erase(it);
        return change;
    }
    e.asked = false;
    e.lostHandles.clear();
    const bool addressAnswered = e.answers;
    Forget(e);
    if (outcome == Outcome::Edited) {
        // The operator changed the address, the credentials or the maker while the login ran: the
        // device is logged in again with them at once, whatever the old login met. Whether the
        // operator waits to hear of its failure stays for that login.
        e.lost = false;
        e.asked = true;
        e.mute = false;
        e.state = State::Waiting;
        e.failures = 0;
        e.loginFailures = 0;
        e.dueMs = nowMs;
        e.sinceMs = nowMs;
        return change;
    }
    if (e.lost) {
        // The connection went while the login ran: whatever it answered, the device waits again as
        // one just lost, tried at once the first time and then with the back-off of a lost device.
        e.lost = false;
        e.wasOnline = true;
        e.state = State::Waiting;
        change.firstFailure = e.failures == 0;
        ++e.failures;
        ++e.loginFailures;
        const int64_t retryMs = e.loginFailures == 1 ? 0 : BackOffMs(true, e.loginFailures);
        e.dueMs = LoginFreeMs(e, nowMs + retryMs);
        change.retryInMs = e.dueMs - nowMs;
        return change;
    }
    // A loss during the login leaves the operator waiting for the next one.
    change.tell = e.tell && outcome != Outcome::LoggedIn;
    e.tell = false;
    if (outcome == Outcome::LoggedIn) {
        change.back = e.wasOnline && e.failures > 0;
        change.downMs = nowMs - e.sinceMs;
        e.state = State::Online;
        e.failures = 0;
        e.mute = false;
        e.wasOnline = true;
        e.onlineSinceMs = nowMs;
        return change;
    }
    change.firstFailure = e.failures == 0;
    ++e.failures;
    if (outcome == Outcome::Silent && e.wasOnline) {
        // A device lost after a login whose address takes the connection while its login gets no
        // answer hangs: only a login tells when it answers again. It is tried again as soon as this
        // login has waited (a second after its start at the least), and a login without an answer
        // counts against none of its bounds, so it is back within one login wait of answering.
        e.mute = true;
        e.state = State::Waiting;
        if (!e.logins.empty())
            e.logins.pop_back(); // this login's start
        e.dueMs = LoginFreeMs(e, std::max(nowMs, e.startedMs + kLostProbeMs));
        change.retryInMs = e.dueMs - nowMs;
        return change;
    }
    ++e.loginFailures;
    if (outcome == Outcome::Credentials) {
        e.state = State::Refused;
        return change;
    }
    // An address that took the connection and a login that got no answer: its next logins are
    // doubtful until one succeeds.
    if (outcome == Outcome::Silent || (outcome == Outcome::Unreachable && addressAnswered))
        e.mute = true;
    e.state = State::Waiting;
    e.dueMs = LoginFreeMs(e, nowMs + BackOffMs(e.wasOnline, e.loginFailures));
    change.retryInMs = e.dueMs - nowMs;
    return change;
}

void LoginSchedule::MarkLost(int deviceId) {
    auto it = m_entries.find(deviceId);
    if (it != m_entries.end() && it->second.state == State::UnderWay)
        it->second.lost = true;
}

int LoginSchedule::NoteLostHandle(int fac, int handle) {
    int underWay = 0;
    for (auto& item : m_entries) {
        Entry& e = item.second;
        if (e.state == State::UnderWay && e.fac == fac) {
            e.lostHandles.push_back(handle);
            ++underWay;
        }
    }
    return underWay;
}

LoginSchedule::Spoilt LoginSchedule::SpoiltBy(int deviceId, int handle) const {
    auto it = m_entries.find(deviceId);
    if (it == m_entries.end() || it->second.state != State::UnderWay)
        return Spoilt::No;
    const Entry& e = it->second;
    if (e.calledOff)
        return Spoilt::CalledOff;
    if (e.lost || std::count(e.lostHandles.begin(), e.lostHandles.end(), handle))
        return Spoilt::Lost;
    return Spoilt::No;
}

int64_t LoginSchedule::NextDueMs() const {
    int64_t next = -1;
    for (const auto& item : m_entries) {
        const Entry& e = item.second;
        if (e.state == State::Waiting && (next < 0 || e.dueMs < next))
            next = e.dueMs;
    }
    return next;
}

int64_t LoginSchedule::NextStepAsideMs() const {
    int64_t next = -1;
    int aside = 0;
    for (const auto& item : m_entries) {
        const Entry& e = item.second;
        if (e.state == State::UnderWay && e.aside)
            ++aside;
        else if (MayStepAside(e) && (next < 0 || e.startedMs + kStepAsideMs < next))
            next = e.startedMs + kStepAsideMs;
    }
    return aside < m_limits.aside ? next : -1;
}

bool LoginSchedule::Find(int deviceId, Entry* entry) const {
    auto it = m_entries.find(deviceId);
    if (it == m_entries.end())
        return false;
    if (entry)
        *entry = it->second;
    return true;
}

LoginSchedule::State LoginSchedule::StateOf(int deviceId, bool* known) const {
    auto it = m_entries.find(deviceId);
    if (known)
        *known = it != m_entries.end();
    return it == m_entries.end() ? State::Waiting : it->second.state;
}

std::vector<int> LoginSchedule::Queued() const {
    std::vector<const Entry*> waiting;
    for (const auto& item : m_entries) {
        const State state = item.second.state;
        if (state == State::Waiting || state == State::Probing || state == State::Refused)
            waiting.push_back(&item.second);
    }
    std::stable_sort(waiting.begin(), waiting.end(), [](const Entry* a, const Entry* b) {
        if ((a->state == State::Refused) != (b->state == State::Refused))
            return b->state == State::Refused;
        return Before(*a, *b);
    });
    std::vector<int> ids;
    std::transform(waiting.begin(), waiting.end(), std::back_inserter(ids), [](const Entry* e) { return e->deviceId; });
    return ids;
}

int LoginSchedule::Count(State state) const {
    return static_cast<int>(std::count_if(m_entries.begin(), m_entries.end(),
                                          [state](const auto& item) { return item.second.state == state; }));
}

int LoginSchedule::UnderWayOf(int fac) const {
    return static_cast<int>(std::count_if(m_entries.begin(), m_entries.end(), [fac](const auto& item) {
        return item.second.state == State::UnderWay && item.second.fac == fac;
    }));
}

int LoginSchedule::Unreachable() const {
    return static_cast<int>(std::count_if(m_entries.begin(), m_entries.end(), [](const auto& item) {
        const Entry& e = item.second;
        return e.failures > 0 && e.state != State::Online && e.state != State::Refused;
    }));
}
