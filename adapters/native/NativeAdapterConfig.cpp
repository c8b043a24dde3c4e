// Configuration commands of the interface translated into the device SDK's configuration records:
// the dispatch, the commands copied unchanged, and the device-wide records.
#include "ConfigFields.h"
#include "NativeAdapter.h"
#include "SdkTime.h"
#include "TextConversion.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// Stands in for a timeout of 0 in GetDevConfig. Several commands there use a fixed timeout of
// their own and ignore it.
constexpr int kDefaultTimeoutMs = 2000;

// Commands whose interface record is the SDK record, for all channels at once.
struct VerbatimCommand {
    int command;
    int sdk;
    int bytes;
    // False makes SetDevConfig refuse the command without asking the device; 112 and 120 can only
    // be read.
    bool writable;
};

// The size is both what the SDK is asked for and what is copied into the caller's record, so it
// must match that record exactly. None of these command numbers may also appear in the switch of
// GetDevConfig, because this table is searched first.
constexpr VerbatimCommand kVerbatim[] = {
    {111, 36, 516, true},  {112, 15, 324, false}, {113, 38, 1680, true}, {114, 39, 524, true}, {115, 57, 1720, true},
    {116, 65, 16, true},   {117, 60, 208, true},  {118, 59, 268, true},  {119, 66, 284, true}, {120, 67, 1404, false},
    {121, 41, 216, true},  {122, 42, 212, true},  {123, 40, 208, true},  {124, 73, 412, true}, {125, 44, 472, true},
    {126, 69, 1380, true}, {127, 74, 68, true},   {128, 81, 60, true},   {129, 82, 64, true},
};

const VerbatimCommand* FindVerbatim(int command) {
    for (const VerbatimCommand& v : kVerbatim) {
        if (v.command == command)
            return &v;
    }
    return nullptr;
}

// Writes of the records that command 130 reads, with the offsets of their texts.
struct AccountRecordWrite {
    int command;
    int sdk;
    int bytes;
    // Both texts are 32 bytes long and are converted as a pair: text1 alone is tested for -1, so a
    // row must give both offsets or neither.
    int text1, text2; // -1: none
};

// The offsets match the entries that ReadCommand130 converts: the 4232-byte records have their
// texts at 4100 and 4164, the 4164-byte ones at 4 and 36.
constexpr AccountRecordWrite kAccountWrites[] = {
    {131, 2, 4232, 4100, 4164}, {132, 3, 4264, -1, -1}, {133, 4, 4232, 4100, 4164}, {134, 5, 4164, 4, 36},
    {135, 6, 4196, -1, -1},     {136, 7, 4164, 4, 36},  {137, 8, 96, -1, -1},
};

// A 4104-byte head, 50 entries of 4164 bytes up to 212304, 4 bytes more, then 60 entries of 4232
// bytes from 212308, which end at 466228.
constexpr int kAccountBlockBytes = 466228;
// A 4-byte head and 128 entries of 160 bytes.
constexpr int kUserTableBytes = 20484;
constexpr int kDeviceStateBytes = 4 + 9216;
constexpr int kSdkNetworkBytes = 144;
constexpr int kSdkInterfaceBytes = 144; // SDK 37: four entries of 36 bytes
constexpr int kSdkSettingsBytes = 252;  // SDK 9

// Command 31's record.
constexpr int kDescriptionTextBytes = 256, kDescriptionDateBytes = 32;

// Gives null for a type outside 0 to 5, and the caller then writes no name.
const char* DeviceTypeName(int type) {
    static const char* const names[] = {"DVR", "NVR", "IPC", "HVR", "IVR", "MVR"};
    return type >= 0 && type < 6 ? names[type] : nullptr;
}

// The four bytes are copied as they stand, without swapping, because inet_ntop expects network
// order. Copying them also avoids reading an int through a pointer that may not be aligned.
void Ipv4ToDotted(const uint8_t* networkOrder, char* out, size_t outSize) {
    in_addr address;
    std::memcpy(&address.s_addr, networkOrder, 4);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof text);
    CopyTextField(reinterpret_cast<uint8_t*>(out), outSize, reinterpret_cast<const uint8_t*>(text), sizeof text);
}

// The opposite of Ipv4ToDotted. The field is copied with its size first, because DottedToIpv4 gets
// no length and the field may be filled to its last byte.
uint32_t DottedField(const char* field, size_t size) {
    char text[32] = {};
    CopyTextField(reinterpret_cast<uint8_t*>(text), sizeof text, reinterpret_cast<const uint8_t*>(field), size);
    return DottedToIpv4(text);
}

} // namespace

// Every configuration read except the raw one goes through here. The buffer's size is the size
// asked for, so callers must size it beforehand. On failure the buffer may have been cleared or
// partly filled, which is why callers read into a local one and copy it out only on success.
bool NativeAdapter::ReadSdk(int login, int sdkCommand, int channel, std::vector<uint8_t>& buffer, int timeoutMs,
                            int* returned) {
    // Bytes that the device does not fill then read as 0 instead of as leftovers.
    std::fill(buffer.begin(), buffer.end(), 0);
    int size = 0;
    const int answer =
        m_sdk.GetConfig(login, sdkCommand, channel, buffer.data(), static_cast<int>(buffer.size()), &size, timeoutMs);
    // Set even when the read fails, so the caller has to look at the result before using it.
    if (returned)
        *returned = size;
    return answer > 0;
}

// Reduces the SDK's answer to yes or no. A caller that must tell one answer from another, as
// WriteCommand139 does, has to call the SDK directly.
bool NativeAdapter::WriteSdk(int login, int sdkCommand, int channel, const std::vector<uint8_t>& buffer,
                             int timeoutMs) {
    return m_sdk.SetConfig(login, sdkCommand, channel, buffer.data(), static_cast<int>(buffer.size()), timeoutMs) > 0;
}

// For records that are the same on both sides. The caller's record always spans all entries, so a
// single channel lands in its own place: channel 3 with 396-byte entries goes to offset 1188, and
// the other entries are not touched.
bool NativeAdapter::ReadPerChannel(int login, int sdkCommand, int channel, int entryBytes, int entries, int timeoutMs,
                                   void* out) {
    if (channel < -1 || channel >= entries)
        return false;
    std::vector<uint8_t> buffer(static_cast<size_t>(channel < 0 ? entryBytes * entries : entryBytes));
    if (!ReadSdk(login, sdkCommand, channel, buffer, timeoutMs))
        return false;
    std::memcpy(static_cast<uint8_t*>(out) + (channel < 0 ? 0 : channel * entryBytes), buffer.data(), buffer.size());
    return true;
}

// Mirrors ReadPerChannel: one channel is taken from its place in the full record, and -1 sends all
// entries as one block.
bool NativeAdapter::WritePerChannel(int login, int sdkCommand, int channel, int entryBytes, int entries, int timeoutMs,
                                    const void* in) {
    if (channel < -1 || channel >= entries)
        return false;
    const uint8_t* from = static_cast<const uint8_t*>(in) + (channel < 0 ? 0 : channel * entryBytes);
    const std::vector<uint8_t> buffer(from, from + (channel < 0 ? entryBytes * entries : entryBytes));
    return WriteSdk(login, sdkCommand, channel, buffer, timeoutMs);
}

bool NativeAdapter::ReadDeviceInfo(int login, int timeoutMs, CorvaneDeviceInfo* info) {
    std::vector<uint8_t> buffer(sizeof *info);
    if (!ReadSdk(login, CORVANE_CFG_DEVICE_INFO, 0, buffer, timeoutMs))
        return false;
    std::memcpy(info, buffer.data(), sizeof *info);
    return true;
}

// Routes each command to the method that fills its interface record. The order matters: raw
// requests leave first, because their numbers are SDK commands and may equal an interface command,
// then come the verbatim table and the switch. The caller must supply a record of the full size
// for the command, as no size is passed for it.
bool NativeAdapter::GetDevConfig(int login, int command, int channel, const void* in, void* out, int timeoutMs,
                                 int extra, bool raw) {
    if (!out)
        return false;
    const int timeout = timeoutMs == 0 ? kDefaultTimeoutMs : timeoutMs;
    if (raw) {
        // The device's own command: extra is the size of the caller's buffer, and the SDK is never asked
        // for a record of the size the device keeps (it would copy it whole into whatever out holds).
        if (extra <= 0)
            return false;
        int returned = 0;
        return m_sdk.GetConfig(login, command, channel, out, extra, &returned, timeout) != 0;
    }
    // One entry and channel -1 make the record a single block; the caller's channel plays no part.
    if (const VerbatimCommand* v = FindVerbatim(command))
        return ReadPerChannel(login, v->sdk, -1, v->bytes, 1, 1000, out);

    switch (command) {
    case 1:
        return ReadChannelNames(login, channel, out);
    // Answered from constants, without asking the device.
    case 2: {
        TalkAudioFormatList* list = static_cast<TalkAudioFormatList*>(out);
        list->count = 1;
        list->formats[0] = TalkAudioFormat{2, 16, 8000, 0};
        return true;
    }
    case 31:
        return ReadDeviceDescription(login, timeout, out);
    case 32:
        return ReadUserTable(login, in, timeout, out);
    case 41:
        return ReadNetwork(login, timeout, out);
    case 42:
        return ReadCommand42(login, channel, timeout, out);
    case 43:
    case 44:
        return ReadChannelTable(login, command, channel, out);
    case 45:
    case 46:
        return ReadPerChannel(login, command == 45 ? 11 : 84, 0, 3204, 1, 2000, out);
    case 47:
        return ReadPerChannel(login, CORVANE_CFG_CLOCK, 0, 192, 1, 1000, out);
    case 48: {
        std::vector<uint8_t> buffer(kSdkSettingsBytes);
        if (!ReadSdk(login, 9, -1, buffer, 1000))
            return false;
        // Takes bytes 60 to 187 of the 252-byte SDK record.
        std::memcpy(out, buffer.data() + 60, 128);
        return true;
    }
    case 49:
        return ReadCommand49(login, channel, timeout, out);
    case 50:
        // Done on the read because WriteCommand50 chooses its way of writing by this flag. The
        // result is not checked: if the flag cannot be learnt, the read still goes ahead.
        LearnVersionFlag(login, timeout);
        return ReadPerChannel(login, 19, channel, 396, 32, timeout, out);
    case 52: {
        std::vector<uint8_t> buffer(kDeviceStateBytes);
        if (m_sdk.QueryDeviceState(login, 1, buffer.data(), 15000) <= 0)
            return false;
        std::memcpy(out, buffer.data(), buffer.size());
        return true;
    }
    case 61:
    case 62:
        return ReadScheduleTable(login, command, channel, timeout, extra, out);
    case 101:
        // This command has 64 entries rather than 32, so channels up to 63 are accepted and -1
        // needs room for 87040 bytes.
        return ReadPerChannel(login, 23, channel, 1360, 64, 3000, out);
    case 110:
        return ReadCommand110(login, channel, out);
    case 130:
        return ReadCommand130(login, out);
    case 138: {
        std::vector<uint8_t> buffer(2500);
        if (!ReadSdk(login, 34, channel, buffer, 3000))
            return false;
        std::memcpy(out, buffer.data(), buffer.size());
        return true;
    }
    default:
        return false;
    }
}

bool NativeAdapter::SetDevConfig(int login, int command, int channel, const void* in, int extra, bool raw) {
    if (raw) // extra: the size of the caller's record, as for a raw read
        return in && extra > 0 && m_sdk.SetConfig(login, command, channel, in, extra, 2000) > 0;
    // These commands come before the null test because 32, 47 and 140 need no record from the
    // caller. 139 does need one and tests for it itself.
    switch (command) {
    case 32:
        return m_sdk.DeviceAction(login, 1, 2000);
    case 47:
        // The caller's record is not used; the time is taken from this machine.
        return WriteClock(login);
    case 139:
        return in && WriteCommand139(login, channel, in);
    case 140:
        return m_sdk.DeviceAction(login, 0, 5000);
    default:
        break;
    }
    if (!in)
        return false;
    if (const VerbatimCommand* v = FindVerbatim(command))
        return v->writable && WritePerChannel(login, v->sdk, -1, v->bytes, 1, 2000, in);
    switch (command) {
    case 41:
        return WriteNetwork(login, channel, in, extra);
    case 42:
        return WriteCommand42(login, channel, in);
    case 43:
    case 44:
        return WriteChannelTable(login, command, channel, in);
    case 49:
        return WriteCommand49(login, channel, in);
    case 50:
        return WriteCommand50(login, channel, in);
    case 61:
    case 62:
        return WriteScheduleTable(login, command, channel, in, extra);
    case 101:
        return WritePerChannel(login, 23, channel, 1360, 64, 3000, in);
    case 131:
    case 132:
    case 133:
    case 134:
    case 135:
    case 136:
    case 137:
        return WriteCommand130Record(login, command, in);
    default:
        return false;
    }
}

// Sends this machine's time in a 32-byte record whose remaining bytes are zero. Unlike WriteClock
// it reads nothing from the device first.
bool NativeAdapter::SynDeviceTime(int login) {
    std::vector<uint8_t> record(32, 0);
    CorvaneTimeWithDay now;
    SplitTimeWithDay(static_cast<int32_t>(std::time(nullptr)), &now);
    std::memcpy(record.data(), &now, sizeof now);
    return WriteSdk(login, 45, -1, record, 2000);
}

bool NativeAdapter::ReadChannelNames(int login, int channel, void* out) {
    std::vector<uint8_t> names(32 * 64);
    if (!ReadSdk(login, CORVANE_CFG_CHANNEL_NAMES, channel, names, 1000))
        return false;
    RQ_CHANNELNAME_CFG* record = static_cast<RQ_CHANNELNAME_CFG*>(out);
    // Fills and numbers all 32 entries whichever channel was asked for.
    for (int i = 0; i < 32; ++i) {
        ChannelNameEntry& entry = record->entries[i];
        entry.channel = i;
        uint8_t* name = reinterpret_cast<uint8_t*>(entry.name);
        CopyTextField(name, sizeof entry.name, &names[static_cast<size_t>(i) * 64], 64);
        // Converts inside the interface field, so the text has to be copied there first.
        FieldLocalToUtf8(name, sizeof entry.name);
    }
    return true;
}

bool NativeAdapter::ReadDeviceDescription(int login, int timeoutMs, void* out) {
    CorvaneDeviceInfo info;
    if (!ReadDeviceInfo(login, timeoutMs, &info))
        return false;
    uint8_t* record = static_cast<uint8_t*>(out);
    // Copies the three letters without a terminator. For an unknown type the field stays as the
    // caller handed it in.
    if (const char* name = DeviceTypeName(info.deviceType))
        std::memcpy(record, name, std::strlen(name));
    // The record's parts follow each other: this text from 16, the firmware text from 272, the
    // date from 528 and four ints from 560 to 575. The conversion works in place on the whole
    // field.
    CopyTextField(record + 16, kDescriptionTextBytes, reinterpret_cast<const uint8_t*>(info.deviceText),
                  sizeof info.deviceText);
    FieldLocalToUtf8(record + 16, kDescriptionTextBytes);
    CopyTextField(record + 272, kDescriptionTextBytes, reinterpret_cast<const uint8_t*>(info.firmwareVersion),
                  sizeof info.firmwareVersion);
    FieldLocalToUtf8(record + 272, kDescriptionTextBytes);
    char date[kDescriptionDateBytes] = {};
    // The precision pads with zeros, so month 3 prints as 03. The usual 19 characters fit the
    // 32-byte field, and snprintf cuts anything longer.
    std::snprintf(date, sizeof date, "%.4d-%.2d-%.2d %.2d:%.2d:%.2d", info.clock.year, info.clock.month, info.clock.day,
                  info.clock.hour, info.clock.minute, info.clock.second);
    std::memcpy(record + 528, date, sizeof date);
    WriteInt(record + 560, info.alarmInputs);
    WriteInt(record + 564, info.alarmOutputs);
    WriteInt(record + 568, info.analogChannels);
    WriteInt(record + 572, info.ipChannels);
    return true;
}

bool NativeAdapter::ReadUserTable(int login, const void* in, int timeoutMs, void* out) {
    // The caller's record is handed to the SDK as the request, so this read cannot do without it.
    if (!in)
        return false;
    std::vector<uint8_t> table(kUserTableBytes, 0);
    if (!m_sdk.GetUserTable(login, in, table.data(), kUserTableBytes, timeoutMs))
        return false;
    // The texts of an entry lie at 0, 24 and 56 and end at 124; the remaining 36 bytes are copied
    // unchanged. All 128 entries are converted, used or not, which the zeroed table allows for.
    for (int i = 0; i < 128; ++i) {
        uint8_t* entry = &table[4 + static_cast<size_t>(i) * 160];
        FieldLocalToUtf8(entry, 24);
        FieldLocalToUtf8(entry + 24, 32);
        FieldLocalToUtf8(entry + 56, 68);
    }
    std::memcpy(out, table.data(), table.size());
    return true;
}

bool NativeAdapter::ReadNetwork(int login, int timeoutMs, void* out) {
    std::vector<uint8_t> net(kSdkNetworkBytes);
    if (!ReadSdk(login, CORVANE_CFG_NETWORK, -1, net, timeoutMs))
        return false;
    // The flags are an extra: if the settings or the interface record cannot be read, or the
    // settings hold 0 at 64, they stay 0 and the read still succeeds.
    uint8_t flags[4] = {};
    std::vector<uint8_t> settings(kSdkSettingsBytes);
    if (ReadSdk(login, 9, -1, settings, 1000) && ReadInt(&settings[64]) != 0) {
        std::vector<uint8_t> interfaces(kSdkInterfaceBytes);
        if (ReadSdk(login, 37, -1, interfaces, timeoutMs)) {
            for (int i = 0; i < 4; ++i)
                flags[i] = ReadInt(&interfaces[static_cast<size_t>(i) * 36]) != 0 ? 1 : 0;
        }
    }
    RQ_NET_CONFIGURE* record = static_cast<RQ_NET_CONFIGURE*>(out);
    Ipv4ToDotted(&net[64], record->address, sizeof record->address);
    Ipv4ToDotted(&net[68], record->netmask, sizeof record->netmask);
    Ipv4ToDotted(&net[72], record->gateway, sizeof record->gateway);
    CopyTextField(reinterpret_cast<uint8_t*>(record->mac), sizeof record->mac, &net[109], 32);
    // The SDK keeps the ports in another order than the interface: the second at 76, the first at
    // 80, the third at 88.
    record->port = ReadInt(&net[80]);
    record->secondPort = ReadInt(&net[76]);
    record->thirdPort = ReadInt(&net[88]);
    record->valid = 1;
    std::memcpy(record->interfaceFlags, flags, sizeof flags);
    return true;
}

bool NativeAdapter::WriteNetwork(int login, int channel, const void* in, int extra) {
    const RQ_NET_CONFIGURE* record = static_cast<const RQ_NET_CONFIGURE*>(in);
    std::vector<uint8_t> net(kSdkNetworkBytes);
    if (!ReadSdk(login, CORVANE_CFG_NETWORK, -1, net, -1))
        return false;
    // Extra 0 writes the whole interface record. Any other value changes only the address,
    // netmask, gateway and first port, and leaves the MAC text, the other two ports and the
    // interface flags as the device has them.
    if (extra == 0) {
        CopyTextField(&net[109], 32, reinterpret_cast<const uint8_t*>(record->mac), sizeof record->mac);
        WriteInt(&net[76], record->secondPort);
        WriteInt(&net[88], record->thirdPort);
    }
    const uint32_t address = DottedField(record->address, sizeof record->address);
    const uint32_t netmask = DottedField(record->netmask, sizeof record->netmask);
    const uint32_t gateway = DottedField(record->gateway, sizeof record->gateway);
    // The four bytes go in as DottedToIpv4 leaves them in memory, at the offsets from which
    // ReadNetwork takes them in network order.
    std::memcpy(&net[64], &address, 4);
    std::memcpy(&net[68], &netmask, 4);
    std::memcpy(&net[72], &gateway, 4);
    WriteInt(&net[80], record->port);
    // The answer of this write is the result: a refused block must not read as applied.
    const bool written = WriteSdk(login, CORVANE_CFG_NETWORK, channel, net, 1000);
    if (extra == 0) {
        std::vector<uint8_t> interfaces(kSdkInterfaceBytes);
        // Read first because only the leading int of each 36-byte entry is replaced. This part
        // does not affect the result.
        if (ReadSdk(login, 37, -1, interfaces, 1000)) {
            for (int i = 0; i < 4; ++i)
                WriteInt(&interfaces[static_cast<size_t>(i) * 36], record->interfaceFlags[i]);
            WriteSdk(login, 37, channel, interfaces, 1000);
        }
    }
    return written;
}

bool NativeAdapter::WriteClock(int login) {
    std::vector<uint8_t> record(192);
    int returned = 0;
    // Read for two reasons: to keep the bytes behind the clock, and to learn how many bytes the
    // device's own record has.
    if (!ReadSdk(login, CORVANE_CFG_CLOCK, 0, record, 1000, &returned))
        return false;
    const std::time_t now = std::time(nullptr);
    std::tm f{};
    localtime_r(&now, &f);
    // A std::tm counts years from 1900 and months from 0, hence the two corrections. A negative
    // tm_isdst means unknown and is sent as 0.
    const CorvaneClock clock{f.tm_year + 1900, f.tm_mon + 1, f.tm_mday, f.tm_wday,
                             f.tm_hour,        f.tm_min,     f.tm_sec,  f.tm_isdst > 0 ? 1 : 0};
    std::memcpy(record.data(), &clock, sizeof clock);
    // Sends the record back in the size the device gave: 100 bytes returned means 100 sent, but
    // never fewer than the clock itself needs. A returned size of 0, or of 192 and more, leaves
    // the full 192.
    if (returned > 0 && returned < static_cast<int>(record.size()))
        record.resize(static_cast<size_t>(std::max(returned, static_cast<int>(sizeof clock))));
    return WriteSdk(login, CORVANE_CFG_CLOCK, 0, record, 2000);
}

bool NativeAdapter::ReadCommand110(int login, int channel, void* out) {
    // The channel argument selects what is asked for here: 2 gives a 3028-byte SDK record, 0 the
    // 16 ability bytes, and anything else fails.
    if (channel == 2) {
        std::vector<uint8_t> buffer(3028);
        // Cleared before the read, so after a failure the caller finds zeros and not old contents.
        std::memset(out, 0, buffer.size());
        if (!ReadSdk(login, 10, 0, buffer, 1000))
            return false;
        std::memcpy(out, buffer.data(), buffer.size());
        return true;
    }
    if (channel != 0)
        return false;
    // Both device reads below are optional. If one fails, its bytes stay 0 and the method still
    // returns true; byte 0 tells whether the device information was read.
    uint8_t abilities[16] = {};
    abilities[1] = abilities[4] = abilities[8] = 1;
    CorvaneDeviceInfo info;
    if (ReadDeviceInfo(login, 2000, &info)) {
        abilities[0] = 1;
        abilities[7] = info.alarmInputs != 0 ? 1 : 0;
        const bool nvr = info.deviceType == CORVANE_TYPE_NVR;
        abilities[2] = abilities[3] = nvr ? 0 : 1;
        // The type test and the channel test are joined before the ?: applies. An NVR with 16 IP
        // channels thus gets 1 here and 0 in bytes 2 and 3; with no IP channels it gets 0 here
        // too.
        abilities[9] = (nvr || info.deviceType == CORVANE_TYPE_HVR) && info.ipChannels > 0 ? 1 : 0;
    }
    std::vector<uint8_t> settings(kSdkSettingsBytes);
    if (ReadSdk(login, 9, 0, settings, 1000))
        abilities[6] = ReadInt(&settings[8]) != 0 ? 1 : 0;
    std::memcpy(out, abilities, sizeof abilities);
    return true;
}

bool NativeAdapter::ReadCommand130(int login, void* out) {
    std::vector<uint8_t> block(kAccountBlockBytes);
    if (!ReadSdk(login, 1, -1, block, 1000))
        return false;
    // Works out to 208200 / 4164 = 50 entries. The texts are converted in the local block, so the
    // caller's record receives only finished data.
    for (int i = 0; i < (212304 - 4104) / 4164; ++i) {
        uint8_t* entry = &block[4104 + static_cast<size_t>(i) * 4164];
        FieldLocalToUtf8(entry + 4, 32);
        FieldLocalToUtf8(entry + 36, 32);
    }
    // Works out to 253920 / 4232 = 60 entries, with their texts near the end of each entry.
    for (int i = 0; i < (kAccountBlockBytes - 212308) / 4232; ++i) {
        uint8_t* entry = &block[212308 + static_cast<size_t>(i) * 4232];
        FieldLocalToUtf8(entry + 4100, 32);
        FieldLocalToUtf8(entry + 4164, 32);
    }
    std::memcpy(out, block.data(), block.size());
    return true;
}

bool NativeAdapter::WriteCommand130Record(int login, int command, const void* in) {
    for (const AccountRecordWrite& w : kAccountWrites) {
        if (w.command != command)
            continue;
        const uint8_t* from = static_cast<const uint8_t*>(in);
        // A copy, because the conversion changes the texts in place and the caller's record is
        // const. The caller must supply as many bytes as the table gives for the command, for
        // example 4232 for 131.
        std::vector<uint8_t> record(from, from + w.bytes);
        if (w.text1 >= 0) {
            FieldUtf8ToLocal(&record[static_cast<size_t>(w.text1)], 32);
            FieldUtf8ToLocal(&record[static_cast<size_t>(w.text2)], 32);
        }
        return WriteSdk(login, w.sdk, -1, record, 2000);
    }
    return false;
}

bool NativeAdapter::WriteCommand139(int login, int channel, const void* in) {
    // Only the write for the whole device is accepted.
    if (channel != -1)
        return false;
    // Waits up to five minutes for the answer. The SDK is called directly because WriteSdk would
    // hide the answer that asks for a restart.
    const int answer = m_sdk.SetConfig(login, CORVANE_CFG_RESTART_RECORD, -1, in, 24, 300000);
    // The device then gets the same action as command 140, and the result tells whether that
    // action was accepted.
    if (answer == CORVANE_CONFIG_NEEDS_RESTART)
        return m_sdk.DeviceAction(login, 0, 5000);
    return answer > 0;
}
