#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

// One window bound to a decode channel: the pane's render widget (the key of the binding and the target
// its renderer draws into) and a reference count. The channel creates it with one reference; every
// hand-over to the play-window registry carries one in a BindingRef, so the binding outlives the
// channel's unbinding until those hand-overs have run or been dropped.
struct WindowBinding {
    explicit WindowBinding(void* window) : m_window(window) {}

    void AddRef() { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    // Gives a reference back; the binding is deleted when none is left.
    void Release() {
        if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) <= 1)
            delete this;
    }
    int RefCount() const { return m_refCount.load(std::memory_order_acquire); }

    // Whether the pictures come from live video, which is never paused: its window then keeps no copy
    // of the last frame for the paused redraw. Set by the channel with each frame.
    void SetLive(bool live) { m_live.store(live, std::memory_order_relaxed); }
    bool IsLive() const { return m_live.load(std::memory_order_relaxed); }

    void* const m_window;

private:
    ~WindowBinding() = default;
    std::atomic<int32_t> m_refCount{1};
    std::atomic<bool> m_live{false};
};

// A counted reference to a binding, as carried by a queued hand-over: the copy Qt keeps in the event
// takes a reference and gives it back when the event is done with, also when the event is dropped
// unrun (pending at exit), so no binding is left behind.
class BindingRef {
public:
    BindingRef() = default;
    explicit BindingRef(WindowBinding* binding) : m_binding(binding) {
        if (m_binding)
            m_binding->AddRef();
    }
    BindingRef(const BindingRef& other) : BindingRef(other.m_binding) {}
    BindingRef& operator=(const BindingRef& other) {
        BindingRef copy(other);
        std::swap(m_binding, copy.m_binding);
        return *this;
    }
    ~BindingRef() {
        if (m_binding)
            m_binding->Release();
    }
    WindowBinding* Get() const { return m_binding; }

private:
    WindowBinding* m_binding = nullptr;
};
