// Offers each message to the current state and then its ancestors; a change of state exits and
// enters the states along the path through the tree.
#pragma once

#include "vantor/Export.h"
#include "vantor/VState.h"

namespace vantor {

class VANTOR_EXPORT VHierarchicalStateMachine {
protected:
    VHierarchicalStateMachine();
    virtual ~VHierarchicalStateMachine();

    virtual void handleMessage(const sp<VMessage>& msg);

    // Only to be called in response to a message.
    void changeState(const sp<VState>& state);

private:
    sp<VState> mState;

    VHierarchicalStateMachine(const VHierarchicalStateMachine&) = delete;
    VHierarchicalStateMachine& operator=(const VHierarchicalStateMachine&) = delete;
};

} // namespace vantor
