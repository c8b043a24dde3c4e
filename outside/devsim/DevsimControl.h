// Talking to the simulator's control port (scripting and the device-id registry).
#pragma once

#include <string>

namespace devsim {

constexpr int kDemoControlPort = 37010;
constexpr int kDemoSearchPort = 37020;

// VELMO_DEVSIM_CONTROL_PORT / VELMO_DEVSIM_SEARCH_PORT when set to a port, else the demo ports.
int defaultControlPort();
int defaultSearchPort();

// Sends one command line; the answer line without its newline, "" when unreachable or silent.
std::string controlCommand(const std::string& host, int port, const std::string& line, int timeoutMs = 5000);

} // namespace devsim
