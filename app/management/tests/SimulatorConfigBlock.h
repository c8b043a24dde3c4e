// A configuration block that a simulated device keeps, read at the simulator through a login of the
// test's own, so that a test sees what reached the device and not what the client believes.
#pragma once

#include "DevsimClient.h"
#include "DevsimWire.h"

#include <QByteArray>

#include <memory>
#include <vector>

// The block of the given command number (channel -1) at the device listening on port; "no login" or
// "no block" when the simulator does not give it.
inline QByteArray SimulatorConfigBlock(int port, int command) {
    using namespace devsim;
    std::shared_ptr<DevsimSession> session;
    if (DevsimSession::login("127.0.0.1", port, "admin", "admin", 2000, session) != ResultOk)
        return QByteArray("no login");
    session->start([](int, int, int) {}, [] {});
    Writer w;
    w.i32(command).i32(-1).i32(0);
    std::vector<uint8_t> data;
    const int32_t result = session->request(OpGetConfig, w.data(), &data, 2000);
    session->close();
    if (result != ResultOk)
        return QByteArray("no block");
    return QByteArray(reinterpret_cast<const char*>(data.data()), int(data.size()));
}
