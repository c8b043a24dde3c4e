/*
 * Forwards a bus message to RuntimeState, with user serving only as an on/off flag.
 */
#include "UiEventCallback.h"

#include "RuntimeState.h"

int UiEventCallback(const CommandMessage* message, void* user) {
    if (user && message)
        RuntimeState::GetInstance()->PostEvent(*message);
    return 0;
}
