#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

// Lets a worker that may outlive its owner touch the owner only while the owner lives. Each stretch
// of such work (never a call that blocks) holds a Pass; Close refuses every later pass and waits for
// the ones held to end. Workers keep the gate by shared_ptr.
class LifeGate {
public:
    class Pass {
    public:
        explicit Pass(const std::shared_ptr<LifeGate>& gate) : m_gate(gate.get()) {
            std::lock_guard<std::mutex> locker(m_gate->m_mutex);
            if (!m_gate->m_open) {
                m_gate = nullptr;
                return;
            }
            ++m_gate->m_inside;
        }
        ~Pass() {
            if (!m_gate)
                return;
            std::lock_guard<std::mutex> locker(m_gate->m_mutex);
            if (--m_gate->m_inside == 0)
                m_gate->m_left.notify_all();
        }
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;
        explicit operator bool() const { return m_gate != nullptr; }

    private:
        LifeGate* m_gate;
    };

    void Close() {
        std::unique_lock<std::mutex> locker(m_mutex);
        m_open = false;
        m_left.wait(locker, [this] { return m_inside == 0; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_left;
    bool m_open = true;
    int m_inside = 0;
};
