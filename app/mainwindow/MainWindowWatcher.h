#pragma once

#include "CommandMessage.h"
#include "MainWindowCall.h"

// What a test puts on a main window to see what it does: the relays it carried out, the calls it has
// no page for yet, and the events its side panel was told of. The program puts none on it, and the
// window then keeps nothing of them.
class MainWindowWatcher {
public:
    virtual ~MainWindowWatcher() = default;
    // A relay carried out (GUI thread), an answer handed on to the PTZ panel (poll thread) or a call
    // without a page to carry it out yet (either thread).
    virtual void Relayed(const MainWindowCall& call) = 0;
    // An event that reached the live page's side panel (poll thread).
    virtual void Notified(const CommandMessage& event) = 0;
};
