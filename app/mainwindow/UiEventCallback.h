#pragma once

#include "CommandMessage.h"

// The command bus's callback into the user interface; runs on the router thread. With a non-null
// user value it copies the message into the event queue, which the main window's poll thread
// dispatches. Always 0.
int UiEventCallback(const CommandMessage* message, void* user);
