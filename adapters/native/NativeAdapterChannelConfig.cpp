// Per-channel configuration commands whose interface records move single fields of the SDK's
// channel records: title areas and names, channel tables, channel sources, and the schedules.
#include "ConfigFields.h"
#include "DecoderSourceProtocol.h"
#include "NativeAdapter.h"
#include "TextConversion.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// A channel argument of -1 stands for all 32 channels, and 0 to 31 for one. The same number sizes
// the whole-block reads and counts the rows of the bit matrix in SDK 24.
constexpr int kChannels = 32;

// Command 42: SDK 30 (32 records of 348 bytes) and SDK 31 (32 names of 64 bytes).
constexpr int kAreaRecordBytes = 348, kNameBytes = 64;
// An area entry is laid out as the channel number at 0, the name at 4, two 16-byte blocks at 132
// and 148, and two single bytes at 164 and 165. On the SDK side the 68-byte text starts at 280 and
// so ends exactly at the record's 348 bytes.
constexpr int kAreaEntryBytes = 168, kAreaHeadBytes = 8, kAreaNameBytes = 128, kAreaTextBytes = 68;

// Commands 43 and 44: 60-byte SDK entries, 284-byte interface entries after an 8-byte head.
constexpr int kTableSdkBytes = 60, kTableEntryBytes = 284, kTableHeadBytes = 8, kTableNameBytes = 32;
// Each row gives the kind, the interface offset and the SDK offset, in that order. FieldsToUi and
// FieldsToSdk take the same rows, so one table can serve both directions.
constexpr ConfigField kTableFields[] = {
    {ConfigFieldKind::Int, 260, 44}, {ConfigFieldKind::Int, 264, 48}, {ConfigFieldKind::Int, 268, 52},
    {ConfigFieldKind::Int, 272, 56}, {ConfigFieldKind::Int, 276, 32}, {ConfigFieldKind::Int, 280, 40},
};
// Only these two fields and the name go back to the device. The other four that a read shows are
// left out on purpose of the table, so an edit of them by the caller has no effect and the device
// keeps its own values.
constexpr ConfigField kTableWritten[] = {
    {ConfigFieldKind::Int, 276, 32},
    {ConfigFieldKind::Int, 280, 40},
};

// Command 49: SDK 79 channel records of 2296 bytes with up to 8 sub-entries of 284 bytes from 24;
// interface entries of 6872 bytes after a 4-byte size, sub-entries of 212 bytes from 56. Every field
// a read fills is written back, so that a record read, edited and written reaches the device as
// edited; the device's other bytes stay as they were.
constexpr int kSourceSdkBytes = 2296, kSourceEntryBytes = 6872, kSourceSubSdkBytes = 284, kSourceSubUiBytes = 212;
// The eight sub-entries fill the SDK record to its end: 24 + 8 * 284 = 2296. A ninth would run
// into the next channel's record. The whole interface record takes 4 + 32 * 6872 = 219908 bytes.
constexpr int kSourceMaxSubs = 8, kSourceRecordBytes = 4 + kChannels * kSourceEntryBytes;
constexpr int kSourceCountSdk = 20, kSourceCountUi = 52;
// Enable, link mode, stay time, selected entry, and a further int of the device's.
constexpr ConfigField kSourceFields[] = {
    {ConfigFieldKind::Int, 0, 0},   {ConfigFieldKind::Int, 8, 4},   {ConfigFieldKind::Int, 12, 8},
    {ConfigFieldKind::Int, 16, 12}, {ConfigFieldKind::Int, 20, 16},
};
// Port, remote channel and stream type of a sub-entry.
constexpr ConfigField kSourceSubFields[] = {
    {ConfigFieldKind::Int, 100, 200},
    {ConfigFieldKind::Int, 172, 204},
    {ConfigFieldKind::Int, 176, 280},
};
// These two values are kept out of the field table because they are not plain copies in both
// directions: the protocol is translated between two code sets, and the state is copied on a read
// but set to 1 on a write.
constexpr int kSourceSubStateUi = 192, kSourceSubStateSdk = 196, kSourceSubProtocolUi = 168,
              kSourceSubProtocolSdk = 276;
// One text of a sub-entry, as offset and size on each side. The sizes differ, so both are handed
// to the copy and neither side may be assumed to hold what the other can.
struct SubText {
    int ui, uiBytes, sdk, sdkBytes;
};
// On the SDK side the texts leave no gaps: after the byte at 0 they cover 1 to 64, 65 to 128 and
// 129 to 195, the state follows at 196, and the text at 212 ends where the protocol starts at 276.
// Changing a size here would overwrite a neighbour.
constexpr SubText kSourceTexts[] = {{4, 32, 212, 64}, {36, 64, 129, 67}, {104, 32, 1, 64}, {136, 32, 65, 64}};

// A sub-entry's protocol: {SDK code, interface code}. An SDK code without a pair reads as 0.
constexpr int kProtocols[][2] = {{0, kDecoderSourceOwnProtocol}, {1, 1}, {2, 5}};

// Side 0 searches by SDK code and side 1 by interface code. The result points at the whole pair,
// so the caller picks the opposite column from it; null means the code has no pair.
const int* ProtocolPair(int value, int side) {
    for (const auto& pair : kProtocols) {
        if (pair[side] == value)
            return pair;
    }
    return nullptr;
}

// SDK code 2 gives 5, for example, while SDK code 3 has no pair and gives 0. That loses the
// original code, which is why ProtocolToSdk needs the device's current code to put it back.
int ProtocolToUi(int sdk) {
    const int* pair = ProtocolPair(sdk, 0);
    return pair ? pair[1] : 0;
}

// Every interface code gives a device code: a paired code its pair; any other keeps the device's
// code when that has no pair either (it was read as 0 and goes back as it was), else the device's
// own protocol 0.
int ProtocolToSdk(int ui, int deviceCode) {
    if (const int* pair = ProtocolPair(ui, 1))
        return pair[0];
    // An interface code without a pair gives 7 when the device holds 7, since 7 has no pair
    // either, but gives 0 when the device holds 2, since 2 would have been shown as 5 and the
    // caller has therefore changed it.
    return ProtocolPair(deviceCode, 0) ? 0 : deviceCode;
}

// Commands 61 and 62: the fields after the week schedule sit at the same offsets from the end of
// the schedule in both interface entries; the SDK offsets differ by record.
struct ScheduleLayout {
    int sdk;
    int sdkBytes;            // one channel
    // Added to the start of the interface record; the entry of channel n then starts at section +
    // n * entryBytes, even when only that one channel is read.
    int section;             // offset of the 32 interface entries
    int entryBytes;          // one interface entry
    int schedule;            // interface offset of the week schedule
    // One slot more than kTailKinds has rows: slot 0 is the schedule, so tail field i takes its
    // SDK offset from slot i + 1.
    int sdkOffsets[14];      // schedule, then the tail fields in the order of kTailKinds
    int enableUi, enableSdk; // byte copied to the entry's byte 4 (-1: none)
    int extraUi, extraSdk;   // a further byte (-1: none)
    // When set, each row is a 32-bit word on the SDK side and 32 single bytes on the interface
    // side, so 128 bytes become 1024.
    bool matrix;             // SDK 24's 32 rows of bits at 8 into the entry at 16
};

// Read in step with kTailOffsets and the layouts' sdkOffsets, so a kind added or moved here needs
// the same change in both. A Bits field takes 32 interface bytes, one for each bit: the one at
// offset 3 runs to 34, and the next Int follows at 36.
constexpr ConfigFieldKind kTailKinds[] = {
    ConfigFieldKind::Byte, ConfigFieldKind::Byte, ConfigFieldKind::Byte, ConfigFieldKind::Bits, ConfigFieldKind::Int,
    ConfigFieldKind::Byte, ConfigFieldKind::Bits, ConfigFieldKind::Int,  ConfigFieldKind::Byte, ConfigFieldKind::Bits,
    ConfigFieldKind::Byte, ConfigFieldKind::Bits, ConfigFieldKind::Int,
};
constexpr int kTailOffsets[] = {0, 1, 2, 3, 36, 40, 41, 76, 80, 81, 113, 114, 148};

constexpr ScheduleLayout kMotionLayout = {
    27, 1560, 8, 1340, 8, {296, 1477, 1478, 1475, 24, 36, 1472, 8, 12, 1474, 20, 1473, 16, 32}, 4, 4, 5, 0, false};
// The three sections lie one after another in a single interface record: 16 + 32 * 2952 = 94480,
// and 94480 + 94464 = 188944. The SDK offsets are shifted copies of each other: those of SDK 24
// are 128 higher than those of SDK 25, the size of the 32 matrix words, and those of SDK 26 are 4
// lower. The index in this array equals the kind that AlarmLayout reports.
constexpr ScheduleLayout kAlarmLayouts[] = {
    {24,
     1688,
     16,
     2952,
     1616,
     {424, 1605, 1606, 1603, 152, 164, 1600, 136, 140, 1602, 148, 1601, 144, 160},
     4,
     0,
     -1,
     -1,
     true},
    {25,
     1560,
     94480,
     2952,
     1616,
     {296, 1477, 1478, 1475, 24, 36, 1472, 8, 12, 1474, 20, 1473, 16, 32},
     4,
     0,
     -1,
     -1,
     false},
    {26,
     1556,
     188944,
     2952,
     1616,
     {292, 1473, 1474, 1471, 20, 32, 1468, 4, 8, 1470, 16, 1469, 12, 28},
     4,
     0,
     -1,
     -1,
     false},
};

// Which SDK record command 62 reads for its extra value, and the kind it reports.
const ScheduleLayout* AlarmLayout(int extra, int* kind) {
    // The extra value and the reported kind are crossed for 1 and 2: extra 1 selects SDK 26 and
    // reports kind 2, extra 2 selects SDK 25 and reports kind 1. Any other value gives null, and
    // both callers then fail before they ask the device.
    switch (extra) {
    case 0:
        *kind = 0;
        return &kAlarmLayouts[0];
    case 1:
        *kind = 2;
        return &kAlarmLayouts[2];
    case 2:
        *kind = 1;
        return &kAlarmLayouts[1];
    default:
        return nullptr;
    }
}

// Turns a layout into the flat field list that the read and the write both use, so the two
// directions cannot drift apart.
std::vector<ConfigField> ScheduleFields(const ScheduleLayout& layout) {
    std::vector<ConfigField> fields;
    fields.push_back({ConfigFieldKind::Schedule, layout.schedule, layout.sdkOffsets[0]});
    // The tail offsets count from the end of the schedule, so the same list fits the motion entry,
    // whose schedule starts at 8, and the alarm entries, whose schedule starts at 1616.
    const int tail = layout.schedule + kWeekScheduleBytes;
    for (size_t i = 0; i < std::size(kTailKinds); ++i)
        fields.push_back({kTailKinds[i], tail + kTailOffsets[i], layout.sdkOffsets[i + 1]});
    fields.push_back({ConfigFieldKind::Byte, layout.enableUi, layout.enableSdk});
    if (layout.extraUi >= 0)
        fields.push_back({ConfigFieldKind::Byte, layout.extraUi, layout.extraSdk});
    return fields;
}

} // namespace

// Reads one channel or all of them and reports the inclusive range it covered. The buffer holds
// only that range, so callers index it with ch - first, but index the interface record with ch
// itself. When the channel is out of range, first and last are not set and must not be used.
bool NativeAdapter::ReadChannelRecords(int login, int sdkCommand, int channel, int recordBytes, int timeoutMs,
                                       std::vector<uint8_t>& records, int* first, int* last) {
    if (channel < -1 || channel >= kChannels)
        return false;
    *first = channel < 0 ? 0 : channel;
    *last = channel < 0 ? kChannels - 1 : channel;
    // Sized before the read because ReadSdk asks for as many bytes as the buffer holds. For
    // 60-byte records that is 60 bytes for one channel and 1920 for all.
    records.assign(static_cast<size_t>((*last - *first + 1) * recordBytes), 0);
    return ReadSdk(login, sdkCommand, channel, records, timeoutMs);
}

// Gives 1 or 0 once LearnVersionFlag has stored a flag for the login, and -1 until then. It takes
// m_versionLock itself, so it must not be called with that lock held.
int NativeAdapter::VersionFlag(int login) {
    std::lock_guard<std::mutex> lock(m_versionLock);
    auto it = m_versionFlags.find(login);
    return it != m_versionFlags.end() ? it->second : -1;
}

// Asks the device at most until one answer is stored. The lock is not held during the device read,
// so other logins are not kept waiting; a failed read stores nothing, and the next call tries
// again.
void NativeAdapter::LearnVersionFlag(int login, int timeoutMs) {
    if (VersionFlag(login) != -1)
        return;
    CorvaneDeviceInfo info;
    if (!ReadDeviceInfo(login, timeoutMs, &info))
        return;
    // The extra zero byte ends the string even when the firmware text fills its whole field.
    char version[sizeof info.firmwareVersion + 1] = {};
    std::memcpy(version, info.firmwareVersion, sizeof info.firmwareVersion);
    // A comparison character by character: "V2.62.R07" itself and "V2.62.R10" give 1, "V2.61.R09"
    // gives 0.
    const int flag = std::strcmp(version, "V2.62.R07") >= 0 ? 1 : 0;
    std::lock_guard<std::mutex> lock(m_versionLock);
    // If two threads asked the device at once, emplace keeps the flag that was stored first.
    m_versionFlags.emplace(login, flag);
}

bool NativeAdapter::ReadCommand42(int login, int channel, int timeoutMs, void* out) {
    std::vector<uint8_t> areas(kChannels * kAreaRecordBytes), names(kChannels * kNameBytes);
    // Both blocks are read for all channels even when one is wanted, and each read gets half the
    // caller's timeout so that the two together stay within it.
    if (!ReadSdk(login, 30, -1, areas, timeoutMs / 2) ||
        !ReadSdk(login, CORVANE_CFG_CHANNEL_NAMES, -1, names, timeoutMs / 2))
        return false;
    uint8_t* record = static_cast<uint8_t*>(out);
    const bool one = channel >= 0 && channel < kChannels;
    // A channel outside 0 to 31, -1 included, fills all 32 entries.
    for (int ch = one ? channel : 0; ch <= (one ? channel : kChannels - 1); ++ch) {
        uint8_t* entry = record + kAreaHeadBytes + ch * kAreaEntryBytes;
        const uint8_t* area = &areas[static_cast<size_t>(ch * kAreaRecordBytes)];
        if (one) {
            WriteInt(record + 4, ch);
            WriteInt(entry, ch);
        }
        // Takes only the first 32 of the name's 64 SDK bytes, though the interface field has room
        // for 128.
        CopyTextField(entry + 4, kAreaNameBytes, &names[static_cast<size_t>(ch * kNameBytes)], 32);
        std::memcpy(entry + 132, area + 232, 16);
        std::memcpy(entry + 148, area + 260, 16);
        entry[164] = area[249];
        entry[165] = area[277];
    }
    return true;
}

// Reads both blocks whole, changes one channel in them and writes them back whole, since the
// device takes all 32 channels at once. Both reads come before the first write, so a failed read
// leaves the device unchanged.
bool NativeAdapter::WriteCommand42(int login, int channel, const void* in) {
    std::vector<uint8_t> areas(kChannels * kAreaRecordBytes), names(kChannels * kNameBytes);
    if (!ReadSdk(login, 30, -1, areas, 1000))
        return false;
    // Without the device's names, writing the block back would blank every other channel's name.
    if (!ReadSdk(login, CORVANE_CFG_CHANNEL_NAMES, -1, names, 1000))
        return false;
    if (channel >= 0 && channel < kChannels) {
        const uint8_t* entry = static_cast<const uint8_t*>(in) + kAreaHeadBytes + channel * kAreaEntryBytes;
        uint8_t* area = &areas[static_cast<size_t>(channel * kAreaRecordBytes)];
        std::memcpy(area + 232, entry + 132, 16);
        std::memcpy(area + 260, entry + 148, 16);
        area[249] = entry[164];
        area[277] = entry[165];
        // The title is stored twice: here as the caller's bytes, cut to the 68-byte field, and
        // below in the name block after conversion to the local Chinese encoding.
        CopyTextField(area + 280, kAreaTextBytes, entry + 4, kAreaNameBytes);
        // One byte longer than the field, so that the text is terminated for the conversion even
        // when the caller used all 128 bytes.
        char name[kAreaNameBytes + 1] = {};
        std::memcpy(name, entry + 4, kAreaNameBytes);
        const std::string local = WideToChinese(Utf8ToWide(name));
        CopyTextField(&names[static_cast<size_t>(channel * kNameBytes)], kNameBytes,
                      reinterpret_cast<const uint8_t*>(local.c_str()), local.size() + 1);
        WriteSdk(login, 30, -1, areas, 2000);
    }
    return WriteSdk(login, CORVANE_CFG_CHANNEL_NAMES, -1, names, 1000);
}

bool NativeAdapter::ReadChannelTable(int login, int command, int channel, void* out) {
    const int sdk = command == 43 ? 21 : 83;
    int first, last;
    std::vector<uint8_t> table;
    if (!ReadChannelRecords(login, sdk, channel, kTableSdkBytes, 2000, table, &first, &last))
        return false;
    uint8_t* record = static_cast<uint8_t*>(out);
    // Holds the channel as it was asked for, so -1 after a read of all. Entries of channels that
    // were not read keep whatever the caller's record held.
    WriteInt(record, channel);
    WriteInt(record + 4, kChannels);
    for (int ch = first; ch <= last; ++ch) {
        const uint8_t* from = &table[static_cast<size_t>((ch - first) * kTableSdkBytes)];
        uint8_t* entry = record + kTableHeadBytes + ch * kTableEntryBytes;
        WriteInt(entry, ch);
        CopyTextField(entry + 4, kTableNameBytes, from, kTableNameBytes);
        FieldsToUi(kTableFields, std::size(kTableFields), from, entry);
    }
    return true;
}

bool NativeAdapter::WriteChannelTable(int login, int command, int channel, const void* in) {
    const int sdk = command == 43 ? 21 : 83;
    int first, last;
    std::vector<uint8_t> table;
    // The record is read first because the write replaces all 60 bytes of it, while only the name
    // and two ints come from the caller.
    if (!ReadChannelRecords(login, sdk, channel, kTableSdkBytes, 2000, table, &first, &last))
        return false;
    for (int ch = first; ch <= last; ++ch) {
        uint8_t* to = &table[static_cast<size_t>((ch - first) * kTableSdkBytes)];
        const uint8_t* entry = static_cast<const uint8_t*>(in) + kTableHeadBytes + ch * kTableEntryBytes;
        CopyTextField(to, kTableNameBytes, entry + 4, kTableNameBytes);
        FieldsToSdk(kTableWritten, std::size(kTableWritten), entry, to);
    }
    return WriteSdk(login, sdk, channel, table, 2000);
}

bool NativeAdapter::ReadCommand49(int login, int channel, int timeoutMs, void* out) {
    int first, last;
    std::vector<uint8_t> sources;
    CorvaneDeviceInfo info;
    // Both reads must succeed before anything is put into the caller's record. The device
    // information is needed for its clock, which ends every entry that is filled.
    if (!ReadChannelRecords(login, 79, channel, kSourceSdkBytes, 1000, sources, &first, &last) ||
        !ReadDeviceInfo(login, timeoutMs, &info))
        return false;
    uint8_t* record = static_cast<uint8_t*>(out);
    if (channel < 0)
        WriteInt(record, kSourceRecordBytes);
    for (int ch = first; ch <= last; ++ch) {
        const uint8_t* from = &sources[static_cast<size_t>((ch - first) * kSourceSdkBytes)];
        uint8_t* entry = record + 4 + ch * kSourceEntryBytes;
        FieldsToUi(kSourceFields, std::size(kSourceFields), from, entry);
        const int count = ReadInt(from + kSourceCountSdk);
        WriteInt(entry + kSourceCountUi, count);
        // The device's count is not trusted as a loop limit; the loop stops at 8, the number of
        // sub-entries that the SDK record can hold.
        for (int k = 0; k < count && k < kSourceMaxSubs; ++k) {
            const uint8_t* sub = from + 24 + k * kSourceSubSdkBytes;
            uint8_t* to = entry + 56 + k * kSourceSubUiBytes;
            WriteInt(to, sub[0]);
            for (const SubText& t : kSourceTexts)
                CopyTextField(to + t.ui, static_cast<size_t>(t.uiBytes), sub + t.sdk, static_cast<size_t>(t.sdkBytes));
            FieldsToUi(kSourceSubFields, std::size(kSourceSubFields), sub, to);
            WriteInt(to + kSourceSubProtocolUi, ProtocolToUi(ReadInt(sub + kSourceSubProtocolSdk)));
            std::memcpy(to + kSourceSubStateUi, sub + kSourceSubStateSdk, 4);
        }
        // The last 32 bytes of the entry, 6840 + 32 = 6872. The clock was read once, so all
        // entries of one answer carry the same time.
        std::memcpy(entry + 6840, &info.clock, 32);
    }
    return true;
}

bool NativeAdapter::WriteCommand49(int login, int channel, const void* in) {
    int first, last;
    std::vector<uint8_t> sources;
    if (!ReadChannelRecords(login, 79, channel, kSourceSdkBytes, 1000, sources, &first, &last))
        return false;
    for (int ch = first; ch <= last; ++ch) {
        uint8_t* to = &sources[static_cast<size_t>((ch - first) * kSourceSdkBytes)];
        const uint8_t* entry = static_cast<const uint8_t*>(in) + 4 + ch * kSourceEntryBytes;
        // Sub-entries the device did not count hold no code of its own.
        const int held = ReadInt(to + kSourceCountSdk);
        FieldsToSdk(kSourceFields, std::size(kSourceFields), entry, to);
        // The record has room for 8 sub-entries whatever count the caller gives.
        const int count = std::clamp(ReadInt(entry + kSourceCountUi), 0, kSourceMaxSubs);
        WriteInt(to + kSourceCountSdk, count);
        // Sub-entries from count upwards keep the device's old bytes; only the count says that
        // they no longer apply.
        for (int k = 0; k < count; ++k) {
            uint8_t* sub = to + 24 + k * kSourceSubSdkBytes;
            const uint8_t* from = entry + 56 + k * kSourceSubUiBytes;
            sub[0] = ReadInt(from) != 0 ? 1 : 0;
            for (const SubText& t : kSourceTexts)
                CopyTextField(sub + t.sdk, static_cast<size_t>(t.sdkBytes), from + t.ui,
                              static_cast<size_t>(t.uiBytes));
            FieldsToSdk(kSourceSubFields, std::size(kSourceSubFields), from, sub);
            const int deviceCode = k < held ? ReadInt(sub + kSourceSubProtocolSdk) : 0;
            WriteInt(sub + kSourceSubProtocolSdk, ProtocolToSdk(ReadInt(from + kSourceSubProtocolUi), deviceCode));
            WriteInt(sub + kSourceSubStateSdk, 1);
        }
    }
    return WriteSdk(login, 79, channel, sources, 2000);
}

bool NativeAdapter::WriteCommand50(int login, int channel, const void* in) {
    constexpr int kEntry = 396;
    int first, last;
    std::vector<uint8_t> block;
    if (!ReadChannelRecords(login, 19, channel, kEntry, 1000, block, &first, &last))
        return false;
    const uint8_t* from = static_cast<const uint8_t*>(in);
    // Set by an earlier read of command 50, which is where the flag is learnt; this method does
    // not ask the device for it.
    const bool split = VersionFlag(login) != 0; // a flag not yet learnt counts as set
    if (channel < 0 && split) {
        bool any = false;
        // Sends the whole 32-channel block once after each channel is copied in, so the first
        // write carries one new record and the last carries all 32. The device's own records, read
        // above, fill the places not yet replaced.
        for (int ch = 0; ch < kChannels; ++ch) {
            std::memcpy(&block[static_cast<size_t>(ch * kEntry)], from + ch * kEntry, kEntry);
            // The write stands left of the ||, so it runs for every channel even after one has
            // succeeded. One accepted write is enough for a true result.
            any = WriteSdk(login, 19, -1, block, 2000) || any;
        }
        return any;
    }
    // The block is 396 bytes for one channel and 12672 for all, and the caller's record is indexed
    // by channel, so a single one is taken from first * 396.
    std::memcpy(block.data(), from + first * kEntry, block.size());
    const bool written = WriteSdk(login, 19, channel, block, 2000);
    if (channel < 0 || split)
        return written;
    return ReadSdk(login, 19, channel, block, 1000);
}

bool NativeAdapter::ReadScheduleTable(int login, int command, int channel, int timeoutMs, int extra, void* out) {
    int kind = 0;
    const ScheduleLayout* layout = command == 61 ? &kMotionLayout : AlarmLayout(extra, &kind);
    int first, last;
    std::vector<uint8_t> records;
    // The null test has to come first, since the read takes its command and size from the layout.
    if (!layout ||
        !ReadChannelRecords(login, layout->sdk, channel, layout->sdkBytes, timeoutMs, records, &first, &last))
        return false;
    uint8_t* record = static_cast<uint8_t*>(out);
    WriteInt(record, channel);
    // The two commands have different heads: 61 has the channel count at 4, 62 has the kind at 8.
    if (command == 61)
        WriteInt(record + 4, kChannels);
    else
        WriteInt(record + 8, kind);
    const std::vector<ConfigField> fields = ScheduleFields(*layout);
    for (int ch = first; ch <= last; ++ch) {
        const uint8_t* from = &records[static_cast<size_t>((ch - first) * layout->sdkBytes)];
        uint8_t* entry = record + layout->section + ch * layout->entryBytes;
        WriteInt(entry, ch);
        FieldsToUi(fields.data(), fields.size(), from, entry);
        if (layout->matrix) {
            for (int row = 0; row < kChannels; ++row) {
                const uint32_t bits = static_cast<uint32_t>(ReadInt(from + 8 + 4 * row));
                for (int k = 0; k < 32; ++k) {
                    // Bit 5 of row 2, for example, comes from the word at 16 and sets entry byte
                    // 16 + 64 + 5 = 85. Only set bits are written; for a clear bit the byte stays
                    // as the caller handed it in.
                    if (bits & (1u << k))
                        entry[16 + row * 32 + k] = 1;
                }
            }
        }
    }
    return true;
}

bool NativeAdapter::WriteScheduleTable(int login, int command, int channel, const void* in, int extra) {
    int kind = 0;
    const ScheduleLayout* layout = command == 61 ? &kMotionLayout : AlarmLayout(extra, &kind);
    int first, last;
    std::vector<uint8_t> records;
    // The records are read first so that SDK bytes that no field covers go back as the device had
    // them.
    if (!layout || !ReadChannelRecords(login, layout->sdk, channel, layout->sdkBytes, command == 61 ? 1000 : 2000,
                                       records, &first, &last))
        return false;
    const std::vector<ConfigField> fields = ScheduleFields(*layout);
    for (int ch = first; ch <= last; ++ch) {
        uint8_t* to = &records[static_cast<size_t>((ch - first) * layout->sdkBytes)];
        const uint8_t* entry = static_cast<const uint8_t*>(in) + layout->section + ch * layout->entryBytes;
        FieldsToSdk(fields.data(), fields.size(), entry, to);
        if (layout->matrix) {
            for (int row = 0; row < kChannels; ++row)
                WriteInt(to + 8 + 4 * row, static_cast<int32_t>(BytesToBits(entry + 16 + row * 32)));
        }
    }
    return WriteSdk(login, layout->sdk, channel, records, 2000);
}
