#pragma once
// Peer link slots of the rendezvous client: connect requests through the server, hole punching,
// the relay fallback, keepalives and the hand-over of a live link to a reliable stream.
#include <cstdint>

// Clears every slot; the rendezvous client's start calls it while no slot thread runs.
void PeerLink_ResetAll();
// Ends every slot thread; they close their sockets and streams on the way out.
void PeerLink_StopAll();
// A 1004 or 1005 from the server in use (the caller holds the client's lock and checked the sender).
void PeerLink_OnServerMessage(const uint8_t* message, int length);
