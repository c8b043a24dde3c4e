// Configuration, LAN search and network settings against a scripted SDK: the failure paths and the
// limits that a simulated device cannot be made to show.
#include "FakeSdk.h"
#include "NativeAdapter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Only kLoginNew gets the new firmware text from AnswerReads; any other handle, kLoginOld
// included, gets the old one.
constexpr int kLoginNew = 100, kLoginOld = 200;

// A test scripts the SDK through the handlers of fake, calls the adapter, then checks the calls
// that fake recorded. The member order matters: settingsPath is built from m_dir, and adapter
// takes both the table of fake and settingsPath, so moving one up would use a member that is not
// yet constructed.
class NativeConfigTest : public ::testing::Test {
protected:
    // mkdtemp overwrites the X's in place, so the template has to be a writable array and not a
    // pointer to a literal. If it fails, the settings file is placed directly in /tmp.
    static std::string TempDir() {
        char dir[] = "/tmp/lumesdk-config-XXXXXX";
        return mkdtemp(dir) ? dir : "/tmp";
    }
    // The file goes first because rmdir removes only an empty directory. In tests that write no
    // settings file unlink fails, and the result is ignored.
    ~NativeConfigTest() override {
        unlink(settingsPath.c_str());
        rmdir(m_dir.c_str());
    }

    // Every read answers a zeroed record, device information with the login's firmware version.
    void AnswerReads() {
        fake.getConfig = [](int login, int command, int, void* buffer, int size) {
            std::memset(buffer, 0, static_cast<size_t>(size));
            if (command == CORVANE_CFG_DEVICE_INFO) {
                auto* info = static_cast<CorvaneDeviceInfo*>(buffer);
                // The old version has the higher R number, 99 against 07, so a comparison that
                // looked at that part before 2.62 against 2.61 would order the two wrongly.
                std::strcpy(info->firmwareVersion, login == kLoginNew ? "V2.62.R07 build" : "V2.61.R99");
            }
            return 1;
        };
    }

    // Adds one per matching write since configWrites was last cleared, whatever the login or
    // channel.
    int WritesOf(int command) {
        int n = 0;
        for (const FakeSdk::ConfigCall& call : fake.configWrites)
            n += call.command == command;
        return n;
    }

    std::string m_dir = TempDir();
    std::string settingsPath = m_dir + "/LumeSDK.ini";
    FakeSdk fake;
    NativeAdapter adapter{fake.Table(), settingsPath};
};

CorvaneLanEntry LanEntry(int type, int port, const char* mac) {
    CorvaneLanEntry entry{};
    // The address is stored in network byte order, the port below as a plain host integer.
    entry.net.ipAddress = htonl(0xC0A80105); // 192.168.1.5
    entry.net.servicePort = port;
    std::strcpy(entry.net.mac, mac);
    entry.deviceType = type;
    return entry;
}

} // namespace

TEST_F(NativeConfigTest, NetworkWriteReportsTheDevicesAnswer) {
    AnswerReads();
    RQ_NET_CONFIGURE record{};
    std::strcpy(record.address, "192.168.1.9");
    // The read before the write succeeds both times, so the result has to follow the answer to the
    // write: 0 gives false, 1 gives true.
    for (const int answer : {0, 1}) {
        fake.setConfig = [answer](int, int, int, const void*, int) { return answer; };
        EXPECT_EQ(adapter.SetDevConfig(kLoginNew, 41, -1, &record, 1, false), answer > 0) << answer;
    }
    // Without the current block there is nothing to change.
    fake.getConfig = nullptr;
    fake.setConfig = [](int, int, int, const void*, int) { return 1; };
    EXPECT_FALSE(adapter.SetDevConfig(kLoginNew, 41, -1, &record, 1, false));
}

TEST_F(NativeConfigTest, SplitWritesFollowEachDevicesOwnFirmware) {
    AnswerReads();
    fake.setConfig = [](int, int, int, const void*, int) { return 1; };
    std::vector<uint8_t> record(12672, 0);
    // The new firmware is learnt first; the old device must still get its single write.
    ASSERT_TRUE(adapter.GetDevConfig(kLoginNew, 50, -1, nullptr, record.data(), 0, 0, false));
    ASSERT_TRUE(adapter.GetDevConfig(kLoginOld, 50, -1, nullptr, record.data(), 0, 0, false));

    fake.configWrites.clear();
    ASSERT_TRUE(adapter.SetDevConfig(kLoginOld, 50, -1, record.data(), 0, false));
    // Command 50 reaches the SDK as command 19: one write for the old firmware, 32 for the new one
    // below.
    EXPECT_EQ(WritesOf(19), 1);

    fake.configWrites.clear();
    ASSERT_TRUE(adapter.SetDevConfig(kLoginNew, 50, -1, record.data(), 0, false));
    EXPECT_EQ(WritesOf(19), 32);

    // A device never read counts as new firmware.
    fake.configWrites.clear();
    // AnswerReads would report the old version for handle 201, so 32 writes also show that
    // SetDevConfig does not go by a version it looked up itself.
    ASSERT_TRUE(adapter.SetDevConfig(kLoginOld + 1, 50, -1, record.data(), 0, false));
    EXPECT_EQ(WritesOf(19), 32);
}

TEST_F(NativeConfigTest, SplitWritesSucceedWhenAnyWriteDoes) {
    AnswerReads();
    int writes = 0;
    // Only the 17th write is accepted, so a single success among the split writes has to be enough
    // for true.
    fake.setConfig = [&writes](int, int, int, const void*, int) { return ++writes == 17 ? 1 : 0; };
    std::vector<uint8_t> record(12672, 0);
    EXPECT_TRUE(adapter.SetDevConfig(kLoginNew, 50, -1, record.data(), 0, false));
    // Counting on from 100, the counter no longer meets 17, so no write succeeds and the result
    // must be false.
    writes = 100;
    EXPECT_FALSE(adapter.SetDevConfig(kLoginNew, 50, -1, record.data(), 0, false));
}

TEST_F(NativeConfigTest, TextsAreCutToTheirFields) {
    AnswerReads();
    std::vector<uint8_t> written;
    fake.setConfig = [&written](int, int command, int, const void* buffer, int size) {
        // Other commands are accepted but not kept, so a further write made by the same call
        // cannot replace the record under test.
        if (command == 30 || command == 21) {
            const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
            written.assign(bytes, bytes + size);
        }
        return 1;
    };
    // Command 43: a 32-byte name without a terminator.
    std::vector<uint8_t> table(8 + 32 * 284, 0);
    // The table is an 8-byte head and 32 rows of 284 bytes, with the name 4 bytes into its row.
    // This fills bytes 12 to 43 and leaves no zero inside the field.
    std::memset(&table[8 + 4], 'N', 32);
    ASSERT_TRUE(adapter.SetDevConfig(kLoginNew, 43, 0, table.data(), 0, false));
    ASSERT_EQ(written.size(), 60u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(written.data())), std::string(31, 'N'));
    EXPECT_EQ(written[31], 0);

    // Command 42: a 127-byte name into the 68-byte text of the area record.
    std::vector<uint8_t> areas(8 + 32 * 168, 0);
    // Row 3 starts at 8 + 3 * 168 = 512, so its name begins at byte 516.
    std::memset(&areas[8 + 3 * 168 + 4], 'A', 127);
    ASSERT_TRUE(adapter.SetDevConfig(kLoginNew, 42, 3, areas.data(), 0, false));
    ASSERT_EQ(written.size(), 11136u);
    // In the written record row 3 starts at 3 * 348 = 1044 and its text at 1324. The 68 bytes hold
    // 67 letters and the terminator at 1391; byte 1392 already belongs to the next field and must
    // keep the 0 that was read.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&written[3 * 348 + 280])), std::string(67, 'A'));
    EXPECT_EQ(written[3 * 348 + 280 + 68], 0) << "the next field was overwritten";
}

TEST_F(NativeConfigTest, AreaWriteKeepsNamesItCouldNotRead) {
    fake.getConfig = [](int, int command, int, void* buffer, int size) {
        std::memset(buffer, 0, static_cast<size_t>(size));
        // The buffer is zeroed even when the read fails. An adapter that ignored the answer would
        // go on to write blank names, and setConfig would accept them.
        return command == 30 ? 1 : 0;
    };
    fake.setConfig = [](int, int, int, const void*, int) { return 1; };
    std::vector<uint8_t> areas(8 + 32 * 168, 0);
    EXPECT_FALSE(adapter.SetDevConfig(kLoginNew, 42, 3, areas.data(), 0, false));
    EXPECT_EQ(WritesOf(CORVANE_CFG_CHANNEL_NAMES), 0);
}

TEST_F(NativeConfigTest, SearchListsAtMostTheCallersHundredEntries) {
    // The fake fills only what fits in the buffer but reports 150 entries, so the adapter must not
    // trust the byte count when it walks the list.
    fake.searchLan = [](CorvaneLanEntry* buffer, int size, int* bytes) {
        const int room = size / static_cast<int>(sizeof(CorvaneLanEntry));
        for (int i = 0; i < room; ++i)
            buffer[i] = LanEntry(i % 7, 5000 + i, "02:00:00:00:00:01");
        *bytes = 150 * static_cast<int>(sizeof(CorvaneLanEntry)); // claims more than it could hold
        return true;
    };
    ASSERT_TRUE(adapter.Init(9));
    std::vector<DeviceSearchResult> results(100);
    std::memset(results.data(), 0, results.size() * sizeof(DeviceSearchResult));
    int count = -1;
    // SearchDevice is not told how many entries results can hold. The limit of 100 is therefore
    // part of its contract, and a larger count would write past the vector.
    ASSERT_TRUE(adapter.SearchDevice(results.data(), &count, 500));
    EXPECT_EQ(count, 100);
    // Indexed by the SDK's device type, which the fake cycles as i % 7: type 0 becomes kind 1,
    // type 1 becomes kind 4, and type 6 becomes 0.
    const int kinds[] = {1, 4, 2, 5, 7, 8, 0};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(results[static_cast<size_t>(i)].deviceKind, kinds[i]) << "type " << i;
    EXPECT_STREQ(results[99].address, "192.168.1.5");
    EXPECT_EQ(results[99].port, 5099);
    // The value given to Init comes back in the results.
    EXPECT_EQ(results[99].fac, 9);
}

TEST_F(NativeConfigTest, SearchOffersTheConfiguredDefaultPassword) {
    fake.searchLan = [](CorvaneLanEntry* buffer, int, int* bytes) {
        buffer[0] = LanEntry(0, 37777, "02:00:00:00:00:09");
        *bytes = static_cast<int>(sizeof(CorvaneLanEntry));
        return true;
    };
    for (const char* configured : {"", "9c-default"}) {
        if (*configured) {
            // The adapter already exists when this file is written, so the setting has to be read
            // at search time. The stream closes at the end of the block, which puts the text on
            // disk before the search.
            std::ofstream ini(settingsPath);
            ini << "[Search]\nDefaultPassword=" << configured << "\n";
        }
        DeviceSearchResult result;
        std::memset(&result, 0, sizeof result);
        // Filling the field without a terminator exposes leftovers: the adapter has to write the
        // end of the text itself, and the last byte must be zero too.
        std::memset(result.password, 'x', sizeof result.password);
        int count = 0;
        ASSERT_TRUE(adapter.SearchDevice(&result, &count, 100));
        EXPECT_EQ(count, 1);
        EXPECT_STREQ(result.userName, "admin");
        EXPECT_STREQ(result.password, configured);
        EXPECT_EQ(result.password[sizeof result.password - 1], 0);
    }
}

TEST_F(NativeConfigTest, NetworkSettingsOverTheLanAlwaysGoAsTheNetworkKind) {
    RQ_CONFIG_NET_COMMON block{};
    fake.lanSetResult = 1;
    EXPECT_EQ(adapter.SetConfigOverNet(&block, sizeof block), 1);
    ASSERT_EQ(fake.lanSets.size(), 1u);
    EXPECT_EQ(fake.lanSets[0].command, 20);
    EXPECT_EQ(fake.lanSets[0].channel, -1);
    EXPECT_EQ(fake.lanSets[0].size, 144);
    EXPECT_EQ(fake.lanSets[0].timeout, 10000);
    // No block, or a short one, is not sent: the SDK's 0 for bad arguments would read as success.
    EXPECT_EQ(adapter.SetConfigOverNet(nullptr, 144), -1);
    EXPECT_EQ(adapter.SetConfigOverNet(&block, 100), -1);
    // Still one entry, so neither of the two refused calls reached the SDK.
    EXPECT_EQ(fake.lanSets.size(), 1u);
}

TEST_F(NativeConfigTest, FailedReadsLeaveTheCallersRecord) {
    fake.getConfig = [](int, int, int, void*, int) { return 0; };
    for (const int command : {1, 31, 41, 42, 43, 48, 49, 50, 61, 62, 101, 111, 130, 138}) {
        // The pattern shows up a stray write, and also a buffer cleared before the read was known
        // to succeed.
        std::vector<uint8_t> out(300000, 0x5A);
        EXPECT_FALSE(adapter.GetDevConfig(kLoginNew, command, -1, nullptr, out.data(), 0, 0, false)) << command;
        EXPECT_EQ(std::count(out.begin(), out.end(), 0x5A), static_cast<long>(out.size())) << command;
    }
}

// A raw command goes to the SDK bounded by the caller's size (extra); the SDK's size 0 would hand over
// the record at whatever size the device keeps, here 200,000 bytes.
TEST_F(NativeConfigTest, RawConfigurationIsBoundedByTheCallersSize) {
    constexpr int kDeviceRecord = 200000, kRawCommand = 99;
    fake.getConfig = [](int, int, int, void* buffer, int size) {
        // Size 0 is accepted and copies the whole record, as a caller's 0 passed straight through
        // would do. The 300,000-byte buffer below has room for that, so the mistake would appear
        // as a count of changed bytes.
        if (size != 0 && size != kDeviceRecord)
            return 0; // the device keeps a record of another size
        std::memset(buffer, 0x11, kDeviceRecord);
        return 1;
    };
    fake.setConfig = [](int, int, int, const void*, int) { return 1; };
    struct Case {
        const char* name;
        int extra;
        bool answer;
        int bytesChanged;
    } const cases[] = {
        {"small buffer", 64, false, 0},
        {"no size", 0, false, 0},
        {"negative size", -1, false, 0},
        {"buffer of the record's size", kDeviceRecord, true, kDeviceRecord},
    };
    for (const Case& c : cases) {
        fake.configReads.clear();
        fake.configWrites.clear();
        std::vector<uint8_t> out(300000, 0x5A);
        EXPECT_EQ(adapter.GetDevConfig(kLoginNew, kRawCommand, 0, nullptr, out.data(), 0, c.extra, true), c.answer)
            << c.name;
        EXPECT_EQ(std::count(out.begin(), out.end(), 0x11), c.bytesChanged) << c.name;
        // For sizes of 0 or less this loop proves little, since a forwarded 0 would equal extra;
        // the byte count above is what catches that case.
        for (const FakeSdk::ConfigCall& call : fake.configReads)
            EXPECT_EQ(call.size, c.extra) << c.name;

        // The write handler takes any size, so 64 bytes are written although the read of 64
        // failed. Only sizes of 0 or less are refused, and those must not reach the SDK.
        EXPECT_EQ(adapter.SetDevConfig(kLoginNew, kRawCommand, 0, out.data(), c.extra, true), c.extra > 0) << c.name;
        if (c.extra > 0) {
            ASSERT_EQ(fake.configWrites.size(), 1u) << c.name;
            EXPECT_EQ(fake.configWrites[0].size, c.extra) << c.name;
            EXPECT_EQ(fake.configWrites[0].command, kRawCommand) << c.name;
        } else {
            EXPECT_TRUE(fake.configWrites.empty()) << c.name;
        }
    }
}
