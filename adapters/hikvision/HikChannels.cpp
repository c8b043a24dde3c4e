/*
 * Stateless translations from device type codes, host channels and stream types to the numbers the
 * other side expects.
 */
#include "HikChannels.h"

#include "HCNetSDK.h"

namespace {

struct CodeRange {
    int low, high, kind;
};
// Both ends are inclusive and no ranges overlap, so order is free: 28 gives 4, 30 gives 2.
constexpr CodeRange kKinds[] = {
    {20, 20, 4}, {27, 29, 4}, {96, 96, 4}, {701, 704, 4}, {2201, 2206, 4}, {30, 69, 2},
};

} // namespace

int DeviceKindOfTypeCode(int typeCode) {
    for (const CodeRange& range : kKinds)
        if (typeCode >= range.low && typeCode <= range.high)
            return range.kind;
    return 1;
}

// With 4 analog channels from 1 and 8 IP channels from 33, channel 2 gives 3 and channel 5 gives
// 34.
int ToVendorChannel(const LoginRecord& login, int channel, bool live) {
    if (channel >= 0 && channel < login.analogCount)
        return login.firstAnalog + channel;
    if (channel >= login.analogCount && channel < login.analogCount + login.digitalCount)
        return login.firstDigital + (channel - login.analogCount);
    return live ? 0 : channel;
}

uint32_t LinkModeOfStreamType(int streamType) {
    return streamType >= 2 && streamType <= 4 ? HCNET_LINK_SUB : HCNET_LINK_MAIN;
}
