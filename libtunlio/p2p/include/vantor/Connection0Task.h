// Outcome of one TCP connect started by a Connection0Handler, delivered as a scheduler event.
#pragma once

#include "vantor/Connection0.h"
#include "vantor/Export.h"
#include "vantor/MyUsageEnvironment.h"
#include "vantor/RefCounted.h"
#include "vantor/sp.h"

#include <functional>

namespace vantor {

// Carries a connect result and its connection to a callback. setResult takes both, postTaskDone
// takes the environment to post through, and connectedTaskDoneHandler has the TriggerFunc2
// signature that the environment's posting calls accept.
class VANTOR_EXPORT Connection0Task : public RefCounted {
public:
    using Callback = std::function<void(int result, sp<Connection0Task>& task)>;

    Connection0Task(const sp<RefCounted>& owner, Callback callback);

    void setResult(int result, const sp<Connection0>& connection);
    int getResult() const { return mResult; }
    const sp<RefCounted>& getObject() const { return mObject; }
    const sp<Connection0>& getConnection0() const { return mConnection; }
    void stop() { mArmed = false; }
    void postTaskDone(const sp<MyUsageEnvironment>& env);
    static void connectedTaskDoneHandler(sp<RefCounted>& task, sp<RefCounted>& unused);

private:
    sp<RefCounted> mObject;
    Callback mCallback;
    sp<Connection0> mConnection;
    // Reads 0 before any result is stored too, so the value alone does not show that the connect
    // has finished.
    int mResult = 0;
    bool mArmed = false;
};

} // namespace vantor
