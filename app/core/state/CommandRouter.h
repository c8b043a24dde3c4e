#pragma once

#include "CommandMessage.h"

#include <functional>

// The user interface's callback for answers and events; runs on the router thread.
using UiCallback = int (*)(const CommandMessage* message, void* user);

// What the run-time state needs of the command bus's router: a place to post the user interface's
// messages and the one callback for what comes back. The bus implements it (CLogicMdl) and the
// layer that starts the bus installs how one is made (RuntimeState::SetLogicMdlFactory).
class CommandRouter {
public:
    virtual ~CommandRouter() = default;
    // Hands a message of the user interface to the bus.
    virtual void PostFromUi(const CommandMessage& message) = 0;
    // Set once at start-up, before messages flow.
    virtual void SetUiCallback(UiCallback callback, void* user) = 0;
};

// Makes a router with its threads running; the caller owns it.
using CommandRouterFactory = std::function<CommandRouter*()>;
