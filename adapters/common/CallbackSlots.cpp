#include "CallbackSlots.h"

bool CallbackSlots::Set(int kind, void* callback, void* user) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (kind == MessageCallbackDevice) {
        m_message = {reinterpret_cast<DeviceMessageCallback>(callback), user};
        return true;
    }
    if (kind == MessageCallbackException) {
        m_exception = {reinterpret_cast<DeviceExceptionCallback>(callback), user};
        return true;
    }
    if (kind == MessageCallbackRealPlay) {
        m_realPlay = {reinterpret_cast<RealPlayEventCallback>(callback), user};
        return true;
    }
    return false;
}

CallbackSlots::Message CallbackSlots::MessageSlot() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_message;
}

CallbackSlots::Exception CallbackSlots::ExceptionSlot() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_exception;
}

void CallbackSlots::ReportLoginLost(int login) const {
    const Exception slot = ExceptionSlot();
    if (login > 0 && slot.callback)
        slot.callback(login, 0, 0, slot.user);
}

void CallbackSlots::ReportStreamBroken(int stream) const {
    RealPlay slot;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        slot = m_realPlay;
    }
    if (stream > 0 && slot.callback)
        slot.callback(stream, RealPlayStreamBroken, slot.user);
}
