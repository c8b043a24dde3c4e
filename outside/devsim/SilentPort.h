#pragma once

#include <string>

namespace devsim {

// Test tool: a loopback port that takes every connection (into a backlog of 4096) and never reads or
// says a word, as a device that hangs does: its connects are answered, nothing else is. Closed with
// the object.
class SilentPort {
public:
    explicit SilentPort(const std::string& address = "127.0.0.1");
    ~SilentPort();
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;

    bool ok() const { return m_port > 0; }
    const std::string& address() const { return m_address; }
    int port() const { return m_port; }

private:
    std::string m_address;
    int m_fd = -1;
    int m_port = 0;
};

} // namespace devsim
