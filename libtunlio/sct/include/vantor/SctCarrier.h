// Inside the library only: the hand-over of a UDP socket that SCT sockets rode on.
#pragma once

// Takes over a UDP socket whose owner is done with it. While an SCT socket or a port record of
// the layer still uses it (a closed socket still sends its keep-alives and shutdown), the layer
// keeps it open and closes it as soon as nothing does; otherwise, or when the layer is not
// running, it is closed at once. Closing it earlier would let the system hand its number to a new
// socket that SCT would then read and write.
void sct_close_udp_when_unused(int udp);
