/*
 * Accepts a policy without storing it, so a later get still reports foreground.
 */
#include "vantor/sched_policy.h"

extern "C" int set_sched_policy(int, SchedPolicy) {
    return 0;
}

extern "C" int get_sched_policy(int, SchedPolicy* policy) {
    if (policy)
        *policy = SP_FOREGROUND;
    return 0;
}

extern "C" const char* get_sched_policy_name(SchedPolicy policy) {
    static const char* const kNames[SP_CNT] = {"bg", "fg", "  ", "aa", "as"};
    // The default, -1, is mapped first, or the range check below would reject it.
    if (policy == SP_DEFAULT)
        policy = SP_FOREGROUND;
    if (policy < SP_BACKGROUND || policy >= SP_CNT)
        return "error";
    return kNames[policy];
}
