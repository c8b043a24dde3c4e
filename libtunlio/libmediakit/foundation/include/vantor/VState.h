// One state of a hierarchical state machine, with an optional parent.
#pragma once

#include "vantor/Export.h"
#include "vantor/RefCounted.h"
#include "vantor/VMessage.h"

namespace vantor {

class VANTOR_EXPORT VState : public RefCounted {
public:
    explicit VState(const sp<VState>& parentState = nullptr);

    sp<VState> parentState();

protected:
    ~VState() override;

    virtual void stateEntered();
    virtual void stateExited();
    // True when the state handled the message.
    virtual bool onMessageReceived(const sp<VMessage>& msg) = 0;

private:
    friend class VHierarchicalStateMachine;

    sp<VState> mParentState;

    VState(const VState&) = delete;
    VState& operator=(const VState&) = delete;
};

} // namespace vantor
