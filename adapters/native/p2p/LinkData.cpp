#include "LinkData.h"

#include "NatClientState.h"
#include "P2pTime.h"
#include "RudpStream.h"
#include "WireBytes.h"

#include <vector>

namespace {
constexpr int kFrameHeader = 8;
constexpr uint32_t kMaxFrameData = 65528;

// Reads exactly length bytes, waiting 1 ms whenever nothing comes; false on a stream error.
bool readFully(int streamId, uint8_t* out, int length)
{
    int got = 0;
    while (got < length) {
        const int n = Rudp_Read(streamId, out + got, length - got);
        if (n < 0)
            return false;
        if (n == 0) {
            if (!Nat().running)
                return false;
            P2pTime_PreciseWait(1000);
        }
        got += n;
    }
    return true;
}

void deliver(int slotId, int channel, int type, const uint8_t* data, int length)
{
    const PeerCallbacks& c = Nat().callbacks;
    if (channel == 0) {
        if (c.onData)
            c.onData(slotId, data, length);
        return;
    }
    if (!c.onChannelData)
        return;
    while (c.onChannelData(slotId, channel, type, data, length) < 0 && Nat().running)
        P2pTime_PreciseWait(1000);
}
} // namespace

int LinkData_ReadStreamFrame(int slotId, int streamId)
{
    uint8_t header[kFrameHeader];
    const int first = Rudp_Read(streamId, header, kFrameHeader);
    if (first < 0)
        return -1;
    if (first == 0)
        return 0;
    if (!readFully(streamId, header + first, kFrameHeader - first))
        return -1;
    const uint32_t length = GetLe32(header + 4);
    if (length > kMaxFrameData)
        return -1;
    std::vector<uint8_t> data(length);
    if (!readFully(streamId, data.data(), int(length)))
        return -1;
    deliver(slotId, int(GetLe16(header)), int(GetLe16(header + 2)), data.data(), int(length));
    return 1;
}
