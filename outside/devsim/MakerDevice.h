// Whether a logged-in simulated device is one of a maker's: a maker's SDK speaks only to its own.
#pragma once

#include "DevsimClient.h"
#include "DevsimPersonality.h"

#include <string>

namespace devsim {

// Asks the session's device for its personality (the session reads already); true with it in
// personality when the device is of maker. The caller closes a session that is not.
bool isMakerDevice(DevsimSession& session, const std::string& maker, int waitMs, MakerPersonality* personality);

} // namespace devsim
