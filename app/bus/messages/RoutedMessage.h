#pragma once

#include "BusCodes.h"
#include "CommandMessage.h"

// A CommandMessage on its way between the bus threads, with where it comes from and goes to.
struct RoutedMessage {
    CommandMessage message;
    int32_t source = kModuleRouter;
    int32_t destination = kModuleRouter;
};
