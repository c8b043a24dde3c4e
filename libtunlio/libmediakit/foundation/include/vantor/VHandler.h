// Receives messages once registered with a looper, which gives it a process-wide id.
#pragma once

#include "vantor/Export.h"
#include "vantor/RefCounted.h"
#include "vantor/VMessage.h"

namespace vantor {

class VLooper;

class VANTOR_EXPORT VHandler : public RefCounted {
public:
    VHandler() : mID(0) {}

    handler_id id() const { return mID; }
    // The looper the handler is registered with, or null.
    sp<VLooper> looper();

protected:
    virtual void onMessageReceived(const sp<VMessage>& msg) = 0;

private:
    friend class VLooperRoster;

    void setID(handler_id id) { mID = id; }

    handler_id mID;
};

} // namespace vantor
