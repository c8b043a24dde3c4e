// What a simulated device of another maker tells that maker's SDK stand-in beyond the login's
// description (request op 13, Personality), and how it answers that maker's LAN search
// ("VDSRCH2" + maker name on the search port). See PROTOCOL.md.
#pragma once

#include "DevsimWire.h"

#include <string>

namespace devsim {

// The maker's view of a device: its type code and how the maker's SDK numbers the device's
// channels (analog channels first, then IP channels, each range from its own first number).
struct MakerPersonality {
    std::string maker;          // "native", "hikvision", ...
    int32_t typeCode = 0;       // the maker's device type code
    int32_t analogChannels = 0; // device channels 0 .. analogChannels - 1
    int32_t reportedAnalog = 0; // the analog count a login reports (255: not reported)
    int32_t firstAnalog = 1;    // SDK number of device channel 0
    int32_t ipChannels = 0;     // device channels analogChannels .. analogChannels + ipChannels - 1
    int32_t firstIp = 33;       // SDK number of the first IP channel
    void write(Writer& w) const;
    bool read(Reader& r);
    // The device channel of an SDK channel number; -1 when the number names no channel.
    int deviceChannel(int sdkChannel) const;
};

// One answer to a maker's LAN search.
struct MakerLanEntry {
    std::string maker, name, model, mac, address, mask;
    int32_t port = 0, typeCode = 0, channels = 0;
    void write(Writer& w) const;
    bool read(Reader& r);
};

class DevsimSession;

// Asks a logged-in device for its personality (op 13); true when it answered and is of that maker.
bool requestPersonality(DevsimSession& session, const std::string& maker, int timeoutMs, MakerPersonality* out);

// The 8-byte heads of the maker search: request "VDSRCH2\0" + str maker, answers "VDLAN2\0\0" + entry.
constexpr char kMakerSearchHead[8] = "VDSRCH2";
constexpr char kMakerAnswerHead[8] = "VDLAN2";

} // namespace devsim
