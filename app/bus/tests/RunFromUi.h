#pragma once

#include "CProcessBase.h"

// Hands a message to a module that a test steps by hand, as the router delivers one the user
// interface posted (source the user interface, destination by code), and runs the module until its
// queue is empty.
inline void RunFromUi(CProcessBase* module, const CommandMessage& message) {
    RoutedMessage routed;
    routed.message = message;
    routed.source = kModuleUi;
    routed.destination = DestinationOfCode(message.code);
    module->Enqueue(routed);
    while (module->Step() == 0) {
    }
}
