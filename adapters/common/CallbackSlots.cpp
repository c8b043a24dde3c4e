/*
 * Keeps the host's callbacks under one mutex, together with a count of the copies now held. A
 * reader raises the count and copies the slot in one locked step, calls through the copy with the
 * mutex released, and the copy's destructor lowers the count again. Set swaps a slot under the
 * same mutex and then sleeps until the count is zero, so it waits for calls of every kind, not
 * just the one replaced.
 */
#include "CallbackSlots.h"

namespace {
// Held copies on this thread: a callback that changes the slots must not wait for itself.
thread_local int t_held = 0;
} // namespace

// The creator must already have raised m_inUse under m_lock; the destructor gives back both that
// count and t_held.
template <typename Slot>
CallbackSlots::Held<Slot>::Held(const CallbackSlots& owner, const Slot& slot)
    : callback(slot.callback), user(slot.user), m_owner(owner) {
    ++t_held;
}

template <typename Slot> CallbackSlots::Held<Slot>::~Held() {
    --t_held;
    m_owner.Release();
}

// The member bodies are visible only in this source file, so each slot type has to be instantiated
// here for other sources to link.
template class CallbackSlots::Held<CallbackSlots::Message>;
template class CallbackSlots::Held<CallbackSlots::Exception>;
template class CallbackSlots::Held<CallbackSlots::RealPlay>;

void CallbackSlots::Release() const {
    std::lock_guard<std::mutex> lock(m_lock);
    if (--m_inUse == 0)
        m_idle.notify_all();
}

bool CallbackSlots::Set(int kind, void* callback, void* user) {
    std::unique_lock<std::mutex> lock(m_lock);
    if (kind == MessageCallbackDevice)
        m_message = {reinterpret_cast<DeviceMessageCallback>(callback), user};
    else if (kind == MessageCallbackException)
        m_exception = {reinterpret_cast<DeviceExceptionCallback>(callback), user};
    else if (kind == MessageCallbackRealPlay)
        m_realPlay = {reinterpret_cast<RealPlayEventCallback>(callback), user};
    else
        return false;
    // The old callback may still run on another thread: the change is complete once it has returned.
    if (t_held == 0)
        m_idle.wait(lock, [this] { return m_inUse == 0; });
    return true;
}

CallbackSlots::Held<CallbackSlots::Message> CallbackSlots::MessageSlot() const {
    std::lock_guard<std::mutex> lock(m_lock);
    ++m_inUse;
    // Held can be neither copied nor moved, so it is built directly in the caller's storage; a
    // temporary destroyed here would call Release and lock m_lock a second time.
    return Held<Message>(*this, m_message);
}

CallbackSlots::Held<CallbackSlots::Exception> CallbackSlots::ExceptionSlot() const {
    std::lock_guard<std::mutex> lock(m_lock);
    ++m_inUse;
    return Held<Exception>(*this, m_exception);
}

void CallbackSlots::ReportLoginLost(int login) const {
    const Held<Exception> slot = ExceptionSlot();
    if (login > 0 && slot.callback)
        slot.callback(login, 0, 0, slot.user);
}

void CallbackSlots::ReportStreamBroken(int stream) const {
    // The lambda confines the lock to taking the copy, so the callback below runs without it.
    const Held<RealPlay> slot = [this] {
        std::lock_guard<std::mutex> lock(m_lock);
        ++m_inUse;
        return Held<RealPlay>(*this, m_realPlay);
    }();
    if (stream > 0 && slot.callback)
        slot.callback(stream, RealPlayStreamBroken, slot.user);
}
