#pragma once

#include "LoginSchedule.h"

#include <functional>

// What the end of a device login means: for the login schedule, for the log, and for the operator
// who waits for it. Results are those of a login: 0 logged in, 1 online already, -1 no such device
// or adapter (or called off), -2 failed, kSettingsChanged edited meanwhile.
class LoginVerdict {
public:
    // The device's address, credentials or maker were edited during the login: what it got is
    // logged out again, and the device logs in again with the new settings.
    static constexpr int kSettingsChanged = -100;

    // How the login ends in the schedule, from its result and the adapter's reason (a LoginFailure).
    static LoginSchedule::Outcome OutcomeOf(int result, int failure);
    // The reason of a failed login as the log gives it.
    static const char* FailureText(int failure);
    // The answer to a login the operator waits for: refused, locked, busy, took the connection
    // without answering the login, answered and broke off, or -2 when nothing answered. A failure
    // without a reason counts as refused when answersAtAddress (asked only then; it may block) says
    // that something took a connection at the device's address.
    static int Told(int result, int failure, const std::function<bool()>& answersAtAddress);
};
