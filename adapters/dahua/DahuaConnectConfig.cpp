// DahuaConnect: channel names, talk formats and the network configuration.
#include "DahuaConnect.h"

#include "AdapterText.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// This count sizes the block array that GetChannelNames asks for and also bounds its loop over the
// host's entries, so it may not exceed what RQ_CHANNELNAME_CFG holds.
constexpr int kChannels = 32;
constexpr int kChannelWaitMs = 1000;
constexpr int kChannelWriteWaitMs = 500;
constexpr int kTalkWaitMs = 1000;
constexpr int kNetworkReadWaitMs = 2000;
constexpr int kNetworkWriteWaitMs = 1000;
// Counted from the array itself, so the bound in GetTalkFormats follows if the host's list changes
// size.
constexpr int kTalkListEntries = static_cast<int>(sizeof(TalkAudioFormatList::formats) / sizeof(TalkAudioFormat));

// The network configuration, whole; false when the read failed or was short.
bool ReadNetwork(int login, DhNetConfig* net, bool* read) {
    std::memset(net, 0, sizeof *net);
    uint32_t returned = 0;
    *read = DHSDK_GetConfig(login, DHSDK_CONFIG_NETWORK, 0, net, sizeof *net, &returned, kNetworkReadWaitMs) != 0;
    // The two failures are kept apart: a failed call leaves read false, while a short answer
    // leaves it true although the function returns false.
    return *read && returned == sizeof *net;
}

// One set bit among the low three of the third mode byte is enough: 0x01 and 0x07 count as
// flagged, 0x08 does not. SetNetwork writes 7, which reads back here as flagged.
bool InterfaceFlagged(const DhNetInterface& i) {
    return (i.mode[2] & 0x07) != 0;
}

} // namespace

// The command decides which structure out is cast to, and no size is passed along, so the caller
// must hand over a buffer of the matching type. The wait times are the constants above; the
// timeout argument is not used.
bool DahuaConnect::GetDevConfig(int login, int command, int channel, const void*, void* out, int, int, bool) {
    if (!out)
        return false;
    switch (command) {
    case DevConfigChannelNames:
        return GetChannelNames(login, channel, out);
    case DevConfigTalkFormats:
        return GetTalkFormats(login, out);
    case DevConfigNetwork:
        return GetNetwork(login, out);
    default:
        return false;
    }
}

// Talk formats can only be read, so their command ends in the default case here.
bool DahuaConnect::SetDevConfig(int login, int command, int channel, const void* in, int extra, bool) {
    if (!in)
        return false;
    switch (command) {
    case DevConfigChannelNames:
        return SetChannelName(login, channel, in);
    case DevConfigNetwork:
        return SetNetwork(login, in, extra);
    default:
        return false;
    }
}

bool DahuaConnect::GetChannelNames(int login, int channel, void* out) {
    // The blocks start out zeroed, so one the SDK does not fill gives an empty name.
    std::vector<DhChannelConfig> channels(kChannels);
    uint32_t returned = 0;
    if (!DHSDK_GetConfig(login, DHSDK_CONFIG_CHANNELS, channel, channels.data(),
                         static_cast<uint32_t>(channels.size() * sizeof(DhChannelConfig)), &returned, kChannelWaitMs))
        return false;
    auto* names = static_cast<RQ_CHANNELNAME_CFG*>(out);
    for (int j = 0; j < kChannels; ++j) {
        ChannelNameEntry& entry = names->entries[j];
        entry.channel = j;
        // One byte longer than the SDK's field: a name that fills the field has no terminator of
        // its own and gets it from here.
        char local[DHSDK_CHANNEL_NAME_SIZE + 1] = {};
        std::memcpy(local, channels[static_cast<size_t>(j)].name, DHSDK_CHANNEL_NAME_SIZE);
        LocalToUtf8(local, entry.name, sizeof entry.name);
    }
    return true;
}

bool DahuaConnect::GetTalkFormats(int login, void* out) {
    DhTalkFormatList list;
    std::memset(&list, 0, sizeof list);
    int returned = 0;
    if (!DHSDK_QueryDevState(login, DHSDK_STATE_TALK_FORMATS, reinterpret_cast<char*>(&list), sizeof list, &returned,
                             kTalkWaitMs))
        return false;
    auto* formats = static_cast<TalkAudioFormatList*>(out);
    // Cleared first, so the entries past count stay zero for the host. A negative count from the
    // device becomes 0 and copies nothing.
    std::memset(formats, 0, sizeof *formats);
    // The count as the device gives it, bounded by both lists.
    const int count = std::clamp(list.count, 0, std::min(DHSDK_MAX_TALK_FORMATS, kTalkListEntries));
    formats->count = count;
    for (int i = 0; i < count; ++i) {
        formats->formats[i].encoding = list.formats[i].encoding;
        formats->formats[i].bitsPerSample = list.formats[i].bitsPerSample;
        formats->formats[i].sampleRate = list.formats[i].sampleRate;
    }
    return true;
}

bool DahuaConnect::GetNetwork(int login, void* out) {
    auto* config = static_cast<RQ_NET_CONFIGURE*>(out);
    DhNetConfig net;
    bool read = false;
    // The host's structure is zeroed on both kinds of failure, so valid stays 0. A short answer
    // still returns true, and then only valid tells the host that there is no configuration.
    if (!ReadNetwork(login, &net, &read)) {
        std::memset(config, 0, sizeof *config);
        return read;
    }
    // Address, mask, gateway and MAC are those of the first interface; the ports belong to the
    // whole configuration, and the flags below cover the first two interfaces.
    const DhNetInterface& i = net.interfaces[0];
    std::memset(config, 0, sizeof *config);
    std::memcpy(config->address, i.address, sizeof i.address);
    std::memcpy(config->netmask, i.mask, sizeof i.mask);
    std::memcpy(config->gateway, i.gateway, sizeof i.gateway);
    std::memcpy(config->mac, i.mac, sizeof config->mac);
    config->port = net.tcpPort;
    config->thirdPort = net.udpPort;
    config->valid = 1;
    for (int n = 0; n < 2; ++n)
        config->interfaceFlags[n] = InterfaceFlagged(net.interfaces[n]) ? 1 : 0;
    return true;
}

bool DahuaConnect::SetChannelName(int login, int channel, const void* in) {
    DhChannelConfig block;
    std::memset(&block, 0, sizeof block);
    uint32_t returned = 0;
    if (!DHSDK_GetConfig(login, DHSDK_CONFIG_CHANNELS, channel, &block, sizeof block, &returned, kChannelWaitMs))
        return false;
    // The host puts the new name in entry 0 whichever channel is meant; the channel argument alone
    // picks the block on the device.
    const auto* names = static_cast<const RQ_CHANNELNAME_CFG*>(in);
    // The extra zero byte ends a name that fills the host's field completely.
    char utf8[sizeof names->entries[0].name + 1] = {};
    std::memcpy(utf8, names->entries[0].name, sizeof names->entries[0].name);
    // The local text cut at a character boundary to the block's name field, terminated; the rest
    // of the block goes back as the device gave it.
    char local[DHSDK_CHANNEL_NAME_SIZE] = {};
    Utf8ToLocal(reinterpret_cast<const unsigned char*>(utf8), local, sizeof local);
    std::memset(block.name, 0, sizeof block.name);
    std::memcpy(block.name, local, sizeof local);
    return DHSDK_SetConfig(login, DHSDK_CONFIG_CHANNELS, channel, &block, sizeof block, kChannelWriteWaitMs) != 0;
}

bool DahuaConnect::SetNetwork(int login, const void* in, int extra) {
    const auto* config = static_cast<const RQ_NET_CONFIGURE*>(in);
    DhNetConfig net;
    bool read = false;
    if (!ReadNetwork(login, &net, &read))
        return read;
    // The changes go into the block just read, so the fields not touched below return to the
    // device with their present values.
    DhNetInterface& i = net.interfaces[0];
    std::memcpy(i.address, config->address, sizeof i.address);
    // With extra 1 and a port given, only the address and the TCP port change; mask, gateway, MAC
    // and UDP port keep what was read.
    if (extra == 1 && config->port != 0) {
        net.tcpPort = static_cast<uint16_t>(config->port);
    } else {
        std::memcpy(i.mask, config->netmask, sizeof i.mask);
        std::memcpy(i.gateway, config->gateway, sizeof i.gateway);
        std::memcpy(i.mac, config->mac, sizeof config->mac);
        net.tcpPort = static_cast<uint16_t>(config->port);
        net.udpPort = static_cast<uint16_t>(config->thirdPort);
        // A flag of 1 sets the three bits that InterfaceFlagged tests; with other values the mode
        // byte stays as read.
        for (int n = 0; n < 2; ++n)
            if (config->interfaceFlags[n] == 1)
                net.interfaces[n].mode[2] = 7;
    }
    return DHSDK_SetConfig(login, DHSDK_CONFIG_NETWORK, 0, &net, sizeof net, kNetworkWriteWaitMs) != 0;
}
