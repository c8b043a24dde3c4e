// Runs a state machine whose states form a tree through their parent links. A message goes to the
// current state and then up through its parents until one handles it. changeState() exits and
// enters only the states that the old and new paths do not share.
#define LOG_TAG "VHierarchicalStateMachine"

#include "vantor/VHierarchicalStateMachine.h"

#include "vantor/VDebug.h"
#include "vantor/Vector.h"

namespace vantor {

VState::VState(const sp<VState>& parentState) : mParentState(parentState) {}

VState::~VState() {}

sp<VState> VState::parentState() {
    return mParentState;
}

void VState::stateEntered() {}

void VState::stateExited() {}

VHierarchicalStateMachine::VHierarchicalStateMachine() {}

VHierarchicalStateMachine::~VHierarchicalStateMachine() {}

void VHierarchicalStateMachine::handleMessage(const sp<VMessage>& msg) {
    // Keeps the starting state alive even if its handler calls changeState().
    sp<VState> save = mState;
    sp<VState> cur = mState;
    while (cur != nullptr && !cur->onMessageReceived(msg)) {
        // A state that did not handle the message must not have changed the state.
        CHECK(save == mState);
        cur = cur->parentState();
    }
    if (cur != nullptr)
        return;
    VLOGW("Warning message %s unhandled in root state.", msg->debugString().c_str());
}

void VHierarchicalStateMachine::changeState(const sp<VState>& state) {
    if (state == mState)
        return;

    Vector<sp<VState>> A;
    sp<VState> cur = mState;
    for (;;) {
        A.push(cur);
        if (cur == nullptr)
            break;
        cur = cur->parentState();
    }

    Vector<sp<VState>> B;
    cur = state;
    for (;;) {
        B.push(cur);
        if (cur == nullptr)
            break;
        cur = cur->parentState();
    }

    // Common ancestors (and the shared null) drop out.
    while (A.size() > 0 && B.size() > 0 && A.editItemAt(A.size() - 1) == B.editItemAt(B.size() - 1)) {
        A.removeItemsAt(A.size() - 1);
        B.removeItemsAt(B.size() - 1);
    }

    // Set before the callbacks, so they already see the new state.
    mState = state;

    // Exits run from the leaf up, entries from the top down. Going from X1 under X to Y1 under Y,
    // with a common root, exits X1 and X, then enters Y and Y1; the root is not touched.
    for (size_t i = 0; i < A.size(); ++i)
        A.editItemAt(i)->stateExited();
    for (size_t i = B.size(); i > 0; --i)
        B.editItemAt(i - 1)->stateEntered();
}

} // namespace vantor
