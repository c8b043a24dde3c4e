/*
 * Turns a login's result and the adapter's failure reason into an outcome for the schedule, a
 * phrase for the log and a code for the waiting operator. The three functions keep no state and
 * split the same reasons differently: a locked account counts as Credentials for the schedule, yet
 * has its own phrase and its own code.
 */
#include "LoginVerdict.h"

#include "BusCodes.h"
#include "DeviceAdapterTypes.h"

LoginSchedule::Outcome LoginVerdict::OutcomeOf(int result, int failure) {
    if (result == 0 || result == 1)
        return LoginSchedule::Outcome::LoggedIn;
    if (result == kSettingsChanged)
        return LoginSchedule::Outcome::Edited;
    if (result == -1)
        return LoginSchedule::Outcome::Gone;
    // The reason counts only for the results left over, such as -2. A result of 0 is LoggedIn
    // whatever failure holds.
    switch (failure) {
    case LoginFailureCredentials:
    case LoginFailureLocked:
        return LoginSchedule::Outcome::Credentials;
    case LoginFailureRefused:
        return LoginSchedule::Outcome::Refused;
    case LoginFailureSilent:
        return LoginSchedule::Outcome::Silent;
    default:
        return LoginSchedule::Outcome::Unreachable;
    }
}

const char* LoginVerdict::FailureText(int failure) {
    switch (failure) {
    case LoginFailureCredentials:
        return "the user name or password was refused";
    case LoginFailureLocked:
        return "the account is locked";
    case LoginFailureRefused:
        return "the device refused the login";
    case LoginFailureUnreachable:
        return "nothing answered at its address";
    case LoginFailureSilent:
        return "it took the connection and did not answer the login";
    case LoginFailureBrokenOff:
        return "it answered, then broke the connection off";
    default:
        return "the login failed";
    }
}

int LoginVerdict::Told(int result, int failure, const std::function<bool()>& answersAtAddress) {
    // Everything but -2 passes through unchanged, kSettingsChanged included.
    if (result != -2)
        return result;
    switch (failure) {
    case LoginFailureCredentials:
        return kLoginRefused;
    case LoginFailureLocked:
        return kLoginLocked;
    case LoginFailureRefused:
        return kLoginBusy;
    case LoginFailureSilent:
        return kLoginSilent;
    case LoginFailureBrokenOff:
        return kLoginBrokenOff;
    case LoginFailureUnknown:
        // The function is tested before the call because calling an empty std::function throws.
        return answersAtAddress && answersAtAddress() ? kLoginRefused : -2;
    default:
        return -2;
    }
}
