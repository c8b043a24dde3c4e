/*
 * Translates the simulator's results into a maker's own error codes; results without a case of
 * their own, such as ResultFailed and ResultBadToken, count as refused.
 */
#include "ResultErrors.h"

#include "DevsimClient.h"

namespace devsim {

int64_t ResultErrors::of(int32_t result) const {
    switch (result) {
    case ResultOk:
        return ok;
    case ResultBadPassword:
        return password;
    case ResultRefused:
        return refused;
    case ResultTimeout:
        return timeout;
    case ResultNoConnection:
        return connect;
    case ResultUnsupported:
        return unsupported;
    case ResultBadArgument:
        return argument;
    default:
        return refused;
    }
}

} // namespace devsim
