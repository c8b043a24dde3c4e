// A handler that forwards messages to an owner held by a weak pointer; once the owner is gone
// messages are dropped silently.
#pragma once

#include "vantor/VHandler.h"

namespace vantor {

template <class T> class VHandlerReflector : public VHandler {
public:
    explicit VHandlerReflector(T* target) : mTarget(target) {}

protected:
    void onMessageReceived(const sp<VMessage>& msg) override {
        sp<T> target = mTarget.promote();
        if (target != nullptr)
            target->onMessageReceived(msg);
    }

private:
    wp<T> mTarget;
};

} // namespace vantor
