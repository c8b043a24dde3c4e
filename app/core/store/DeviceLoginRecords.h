#pragma once

#include "DEVICE_INFO.h"
#include "DeviceAdapterTypes.h"

// What a device login needs from the store, read in one call (DataCenter::ReadLoginTicket): the
// settings the login is for, a copy of the stored record, and the device's status at that moment.
struct DeviceLoginTicket {
    DEVICE_INFO settings;
    int status = 0;
};

// What a device login hands back to the store in one call (DataCenter::StoreLoginOutcome).
struct DeviceLoginOutcome {
    // The record the login was made for (the ticket's settings).
    DEVICE_INFO settings;
    // The settings with what the login learnt: the handle (0: no login to keep) and the maker it
    // came through, the counts, the kind and the adapter's two bytes, and for a DDNS device the
    // address and port its id resolved to.
    DEVICE_INFO answer;
    // The two reads after a login; either may have failed, and then the stored values stay.
    bool named = false;
    RQ_CHANNELNAME_CFG names{};
    bool talks = false;
    TalkAudioFormatList formats{};
    // A failed login refused for the user name or password: the adapter's reason, recorded so that
    // the device is not tried again without the operator (0: none to record).
    int refusal = 0;
    // Why a failed login failed (a LoginFailure; 0: not told), kept as the device's last failure.
    int failure = 0;
};

// What the store made of a login's outcome.
struct DeviceLoginStored {
    enum class State {
        Stored,  // written onto the record (a failed login: only the refusal and the DDNS address)
        Changed, // the record's address, port, credentials, maker or connection mode were edited
                 // since the settings were read: nothing was written
        Gone,    // the device is no longer stored
    };
    State state = State::Gone;
    // The stored record after the call (left empty when the device is gone).
    DEVICE_INFO now;
    // A failed login stored a failure other than the device's last one.
    bool failureChanged = false;
};
