#pragma once

// Why a login gave no handle, from the error code the maker's SDK reported for it. Each adapter
// lists its SDK's codes once in a table; a code the table does not list leaves the host's cleared
// value, so an adapter never claims a reason its SDK did not give.

#include "DeviceAdapterTypes.h"

#include <cstddef>
#include <cstdint>

struct LoginFailureCode {
    int64_t code; // as the SDK reports it
    LoginFailure failure;
};

// Writes the failure into the login record (none: nothing is written).
inline void NoteLoginFailure(LoginDeviceInfo* info, LoginFailure failure) {
    if (info)
        info->failure = failure;
}

// Writes the failure the table gives the code into the login record (none: nothing is written).
template <size_t N> void NoteLoginFailure(LoginDeviceInfo* info, int64_t code, const LoginFailureCode (&table)[N]) {
    for (const LoginFailureCode& entry : table) {
        if (entry.code == code) {
            NoteLoginFailure(info, entry.failure);
            return;
        }
    }
}
