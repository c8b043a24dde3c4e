#pragma once

#include <atomic>
#include <cstdint>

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
// unrun (pending at exit), so no binding is left behind. The pointer is published with release and
// read with acquire: the GUI thread that runs or drops the event then sees everything the sending
// thread did to the binding before, also for the thread sanitizer, which cannot see Qt's event queue.
class BindingRef {
public:
    BindingRef() = default;
    explicit BindingRef(WindowBinding* binding) {
        if (binding)
            binding->AddRef();
        m_binding.store(binding, std::memory_order_release);
    }
    BindingRef(const BindingRef& other) : BindingRef(other.Get()) {}
    BindingRef& operator=(const BindingRef&) = delete;
    ~BindingRef() {
        if (WindowBinding* binding = Get())
            binding->Release();
    }
    WindowBinding* Get() const { return m_binding.load(std::memory_order_acquire); }

private:
    std::atomic<WindowBinding*> m_binding{nullptr};
};
