#pragma once

// A live grid for the monitor-scheme runner's tests: what each pane shows, which panes the operator
// holds, and every operation the runner asked for, in order. Callable from the runner's thread.

#include "IMonitorProjectHandler.h"
#include "XMLChannel.h"
#include "XMLTask.h"

#include <QByteArray>

#include <initializer_list>
#include <mutex>
#include <ostream>
#include <vector>

struct GridCall {
    enum Kind { CloseAll, Open, CloseUnlessUser } kind;
    int pane;         // CloseAll: the count
    int deviceId = 0; // Open and CloseUnlessUser
    int channel = 0;
    int streamType = 0;
    bool operator==(const GridCall& o) const {
        return kind == o.kind && pane == o.pane && deviceId == o.deviceId && channel == o.channel &&
               streamType == o.streamType;
    }
};

// Test output names a call.
inline void PrintTo(const GridCall& c, std::ostream* os) {
    static const char* const kinds[] = {"CloseAll", "Open", "CloseUnlessUser"};
    *os << kinds[c.kind] << "(" << c.pane << ", " << c.deviceId << ":" << c.channel << "/" << c.streamType << ")";
}

class SchemeGrid : public IMonitorProjectHandler {
public:
    static constexpr int kPanes = 64;

    SchemeGrid() {
        for (QByteArray& text : m_shown)
            text = "0:0";
    }

    bool IsWindowTaken(int pane) override {
        std::lock_guard<std::mutex> locker(m_mutex);
        return m_taken[pane];
    }
    int CloseWindows(int count) override {
        std::lock_guard<std::mutex> locker(m_mutex);
        m_calls.push_back({GridCall::CloseAll, count});
        for (int pane = 0; pane < count; ++pane)
            m_shown[pane] = "0:0";
        return 0;
    }
    QByteArray GetWindowCamera(int pane) override {
        std::lock_guard<std::mutex> locker(m_mutex);
        return m_unshown[pane] ? QByteArray() : m_shown[pane];
    }
    int OpenCameraInWindow(const XMLChannel* entry, int pane) override {
        std::lock_guard<std::mutex> locker(m_mutex);
        m_calls.push_back({GridCall::Open, pane, entry->deviceId, entry->channelNo, entry->subStream});
        m_shown[pane] = QByteArray::number(entry->deviceId) + ':' + QByteArray::number(entry->channelNo);
        return 0;
    }
    int Reserved(int, int, int, int) override { return 0; }
    int CloseWindowUnlessUserView(int deviceId, int channel, int pane) override {
        std::lock_guard<std::mutex> locker(m_mutex);
        m_calls.push_back({GridCall::CloseUnlessUser, pane, deviceId, channel});
        return 0;
    }

    // The operator's side.
    void Take(int pane, const QByteArray& shows) {
        std::lock_guard<std::mutex> locker(m_mutex);
        m_taken[pane] = true;
        m_shown[pane] = shows;
    }
    void Release(int pane) {
        std::lock_guard<std::mutex> locker(m_mutex);
        m_taken[pane] = false;
        m_shown[pane] = "0:0";
    }
    // A pane left showing a channel, not held by the operator (a restored layout).
    void Restore(int pane, const QByteArray& shows) {
        std::lock_guard<std::mutex> locker(m_mutex);
        m_shown[pane] = shows;
    }
    void CloseByHand(int pane) {
        std::lock_guard<std::mutex> locker(m_mutex);
        m_shown[pane] = "0:0";
    }
    // The pane answers empty text (as a pane without a record does).
    void SetUnshown(int pane, bool unshown) {
        std::lock_guard<std::mutex> locker(m_mutex);
        m_unshown[pane] = unshown;
    }
    QByteArray Shown(int pane) {
        std::lock_guard<std::mutex> locker(m_mutex);
        return m_shown[pane];
    }
    std::vector<GridCall> TakeCalls() {
        std::lock_guard<std::mutex> locker(m_mutex);
        std::vector<GridCall> calls;
        calls.swap(m_calls);
        return calls;
    }
    std::vector<GridCall> Calls() {
        std::lock_guard<std::mutex> locker(m_mutex);
        return m_calls;
    }

private:
    std::mutex m_mutex;
    QByteArray m_shown[kPanes];
    bool m_taken[kPanes] = {};
    bool m_unshown[kPanes] = {};
    std::vector<GridCall> m_calls;
};

// One channel of a task window: device id, channel, dwell seconds and stream type.
struct TaskEntry {
    int deviceId;
    int channel;
    int timeSpan;
    int subStream = 0;
};

// A task of window count panes; windows[i] lists the channels of pane i.
inline XMLTask* MakeTask(int windowCount, std::initializer_list<std::initializer_list<TaskEntry>> windows) {
    auto* task = new XMLTask(1, "task", 0);
    task->SetWindowCount(windowCount);
    int pane = 0;
    for (const auto& entries : windows) {
        for (const TaskEntry& e : entries)
            task->GetWindow(pane)->AddChannel(e.deviceId, e.channel, e.subStream, e.timeSpan, -1);
        ++pane;
    }
    return task;
}
