/*
 * Drives a hierarchical state machine through state changes and messages, and checks the order in
 * which it calls its states. Each state appends to one shared string: a plus sign and its name on
 * entry, a minus sign on exit, a question mark when it is offered a message. The order of calls
 * can then be compared as plain text. Because the string is global, it is cleared before each step
 * that is checked.
 */
#include "vantor/VHierarchicalStateMachine.h"

#include <gtest/gtest.h>

#include <string>

using namespace vantor;

namespace {

std::string gTrace;

class NamedState : public VState {
public:
    NamedState(const char* name, const sp<VState>& parent, uint32_t accepts)
        : VState(parent), mName(name), mAccepts(accepts) {}

protected:
    void stateEntered() override { gTrace += std::string("+") + mName + " "; }
    void stateExited() override { gTrace += std::string("-") + mName + " "; }
    bool onMessageReceived(const sp<VMessage>& msg) override {
        gTrace += std::string("?") + mName + " ";
        // Returning false lets the message go on to the parent state; returning true ends its way
        // up.
        return msg->what() == mAccepts;
    }

private:
    // Only the pointer is kept, so the name must outlive the state; the string literals used here
    // do.
    const char* mName;
    uint32_t mAccepts;
};

// Makes the two inherited calls public so that the tests can call them directly.
class Machine : public VHierarchicalStateMachine {
public:
    using VHierarchicalStateMachine::changeState;
    using VHierarchicalStateMachine::handleMessage;
};

} // namespace

TEST(VHierarchicalStateMachine, ExitAndEnterOrder) {
    sp<VState> root = new NamedState("Root", nullptr, 0);
    sp<VState> a = new NamedState("A", root, 0);
    sp<VState> a1 = new NamedState("A1", a, 0);
    sp<VState> b = new NamedState("B", root, 0);
    sp<VState> other = new NamedState("Other", nullptr, 0);

    struct Step {
        sp<VState> to;
        const char* trace;
    } steps[] = {
        {a1, "+Root +A +A1 "}, // the first change enters the whole chain
        {a1, ""},              // the current state: nothing
        {b, "-A1 -A +B "},
        {a1, "-B +A +A1 "},
        {a, "-A1 "},
        {a1, "+A1 "},
        {other, "-A1 -A -Root +Other "},
        {nullptr, "-Other "},
    };
    Machine m;
    for (const Step& s : steps) {
        gTrace.clear();
        m.changeState(s.to);
        EXPECT_EQ(gTrace, s.trace);
    }
}

TEST(VHierarchicalStateMachine, MessagesBubbleToTheParents) {
    sp<VState> root = new NamedState("Root", nullptr, 3);
    sp<VState> a = new NamedState("A", root, 2);
    sp<VState> a1 = new NamedState("A1", a, 1);
    Machine m;
    m.changeState(a1);

    gTrace.clear();
    // A1 accepts only 1 and passes the 2 on; A accepts it, so Root is not asked.
    m.handleMessage(new VMessage(2));
    EXPECT_EQ(gTrace, "?A1 ?A ");

    gTrace.clear();
    testing::internal::CaptureStdout();
    // No state accepts 9, so it passes through all three and ends in the printed warning.
    m.handleMessage(new VMessage(9));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(gTrace, "?A1 ?A ?Root ");
    EXPECT_EQ(out, "[VHierarchicalStateMachine] Warning message VMessage(what = 0x00000009) = {\n} "
                   "unhandled in root state.\n");
}
