#pragma once

#include "XMLWindow.h"

#include <QByteArray>

#include <cstdint>

// A monitor task: a named layout of up to 64 panes.
class XMLTask {
public:
    static constexpr int kMaxWindows = 64;
    // The window counts a task is laid out with.
    static constexpr int kLayouts[] = {1, 4, 9, 16};

    XMLTask(int32_t id, const QByteArray& name, int32_t windowCount);
    virtual ~XMLTask();
    XMLTask(const XMLTask&) = delete;
    XMLTask& operator=(const XMLTask&) = delete;

    int32_t GetId() const { return m_id; }
    XMLTask* SetId(int32_t id) {
        m_id = id;
        return this;
    }
    QByteArray GetName() const { return m_name; }
    void SetName(const QByteArray& name);
    int32_t GetWindowCount() const { return m_windowCount; }
    XMLWindow* GetWindow(int slot) const;
    // -1 above 64; shrinking deletes the windows beyond, growing fills empty slots.
    int SetWindowCount(int32_t count);
    int CopyFrom(const XMLTask* other);
    XMLTask* Clone() const;

private:
    QByteArray m_name; // at most 63 bytes
    int32_t m_windowCount = 0;
    int32_t m_id = 0;
    XMLWindow* m_windows[kMaxWindows] = {};
};
