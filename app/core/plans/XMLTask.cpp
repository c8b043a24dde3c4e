/*
 * Keeps a task's windows in a fixed array of 64 owned pointers, where an empty slot is null.
 * SetWindowCount creates and deletes windows, and CopyFrom replaces them with clones.
 */
#include "XMLTask.h"

#include "XmlAttributes.h"

// Only records the count; no window is created here.
XMLTask::XMLTask(int32_t id, const QByteArray& name, int32_t windowCount)
    : m_name(XmlAttributes::Bounded(name, 63)), m_windowCount(windowCount), m_id(id) {}

XMLTask::~XMLTask() {
    for (XMLWindow*& window : m_windows) {
        delete window;
        window = nullptr;
    }
}

void XMLTask::SetName(const QByteArray& name) {
    m_name = XmlAttributes::Bounded(name, 63);
}

XMLWindow* XMLTask::GetWindow(int slot) const {
    return slot >= 0 && slot < kMaxWindows ? m_windows[slot] : nullptr;
}

int XMLTask::SetWindowCount(int32_t count) {
    if (count > kMaxWindows)
        return -1;
    // The stored count may be negative, as only the upper limit is checked, so it is clamped
    // before use as a slot. Going from 9 to 4 deletes slots 4 to 8; going back to 9 creates them
    // without channels.
    const int old = qBound(0, m_windowCount, kMaxWindows);
    for (int slot = qMax(count, 0); slot < old; ++slot) {
        delete m_windows[slot];
        m_windows[slot] = nullptr;
    }
    for (int slot = old; slot < count; ++slot) {
        if (!m_windows[slot])
            m_windows[slot] = new XMLWindow(slot);
    }
    m_windowCount = count;
    return 0;
}

int XMLTask::CopyFrom(const XMLTask* other) {
    if (!other)
        return -1;
    if (other == this)
        return 0;
    for (XMLWindow*& window : m_windows) {
        delete window;
        window = nullptr;
    }
    // Each clone goes to the slot its own window number names; the first window to claim a slot
    // keeps it.
    for (const XMLWindow* window : other->m_windows) {
        if (window && window->GetWndNo() >= 0 && window->GetWndNo() < kMaxWindows && !m_windows[window->GetWndNo()])
            m_windows[window->GetWndNo()] = window->Clone();
    }
    m_id = other->m_id;
    m_name = other->m_name;
    m_windowCount = other->m_windowCount;
    return 0;
}

XMLTask* XMLTask::Clone() const {
    auto* copy = new XMLTask(0, QByteArray(), 0);
    copy->CopyFrom(this);
    return copy;
}
