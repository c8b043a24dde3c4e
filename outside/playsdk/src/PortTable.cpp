/*
 * Builds all ports once, on first use, and maps public port numbers onto one array that holds the
 * decode ports first and the sound ports behind them.
 */
#include "PortTable.h"

namespace velmoplay {

PortTable& PortTable::Instance() {
    static PortTable table;
    return table;
}

PortTable::PortTable() {
    for (int i = 0; i < PLAYAPI_DECODE_PORTS; ++i)
        m_ports[size_t(i)] = std::make_unique<PlayPort>(i);
    for (int i = 0; i < kSoundPorts; ++i)
        m_ports[size_t(PLAYAPI_DECODE_PORTS + i)] = std::make_unique<PlayPort>(PLAYAPI_SOUND_PORT_FIRST + i);
}

PlayPort* PortTable::Find(int port) {
    if (port >= 0 && port < PLAYAPI_DECODE_PORTS)
        return m_ports[size_t(port)].get();
    // Port 100 lands in slot 80 + 100 - 99 = 81, the last one.
    if (port >= PLAYAPI_SOUND_PORT_FIRST && port <= PLAYAPI_SOUND_PORT_LAST)
        return m_ports[size_t(PLAYAPI_DECODE_PORTS + port - PLAYAPI_SOUND_PORT_FIRST)].get();
    return nullptr;
}

void PortTable::StopAllSound() {
    for (auto& port : m_ports)
        port->StopSound();
}

} // namespace velmoplay
