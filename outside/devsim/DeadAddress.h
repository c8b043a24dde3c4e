#pragma once

#include <string>

namespace devsim {

// Test tool: a loopback address and port whose connects are never answered, as those of a recorder
// that is switched off or behind a link that is down. It is a listener that never accepts, with its
// backlog of one filled by a connection of its own: the system drops every further connect's first
// packet, so a connect waits until its caller gives up. Closed with the object.
class DeadAddress {
public:
    // address: a loopback address of the 127.0.0.0/8 range.
    explicit DeadAddress(const std::string& address = "127.0.0.1");
    ~DeadAddress();
    DeadAddress(const DeadAddress&) = delete;
    DeadAddress& operator=(const DeadAddress&) = delete;

    // Whether the listener is set up and its backlog is full.
    bool ok() const { return m_port > 0; }
    const std::string& address() const { return m_address; }
    int port() const { return m_port; }

private:
    std::string m_address;
    int m_listener = -1;
    int m_filler = -1;
    int m_port = 0;
};

} // namespace devsim
