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
    switch (failure) {
    case LoginFailureCredentials:
    case LoginFailureLocked:
        return LoginSchedule::Outcome::Credentials;
    case LoginFailureRefused:
        return LoginSchedule::Outcome::Refused;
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
        return "nothing answered";
    default:
        return "the login failed";
    }
}

int LoginVerdict::Told(int result, int failure, const std::function<bool()>& answersAtAddress) {
    if (result != -2)
        return result;
    switch (failure) {
    case LoginFailureCredentials:
        return kLoginRefused;
    case LoginFailureLocked:
        return kLoginLocked;
    case LoginFailureRefused:
        return kLoginBusy;
    case LoginFailureUnknown:
        return answersAtAddress && answersAtAddress() ? kLoginRefused : -2;
    default:
        return -2;
    }
}
