// The library's ports: decode ports 0 to 79 and the sound ports 99 and 100. They live as long as the
// library is loaded.
#ifndef VELMO_PLAYSDK_PORTTABLE_H
#define VELMO_PLAYSDK_PORTTABLE_H

#include "AudioCapture.h"
#include "PlayPort.h"

#include <array>
#include <memory>

namespace velmoplay {

class PortTable {
public:
    static PortTable& Instance();

    // The port, or null for a number that names none.
    PlayPort* Find(int port);
    void StopAllSound();
    AudioCapture& Capture() { return m_capture; }

private:
    PortTable();

    static constexpr int kSoundPorts = PLAYAPI_SOUND_PORT_LAST - PLAYAPI_SOUND_PORT_FIRST + 1;
    std::array<std::unique_ptr<PlayPort>, PLAYAPI_DECODE_PORTS + kSoundPorts> m_ports;
    AudioCapture m_capture;
};

} // namespace velmoplay

#endif
