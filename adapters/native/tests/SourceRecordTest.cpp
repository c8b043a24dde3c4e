// The channel-source records of a decoder (configuration command 49) against a device that keeps
// one SDK record: what a read gives, an edit of every field and the write, and what the device then
// holds. The device's bytes that the interface record does not carry stay as they were.
#include "FakeSdk.h"
#include "NativeAdapter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kLogin = 100, kChannel = 2;
constexpr size_t kSdkBytes = 2296, kUiBytes = 219908, kEntry = 4 + kChannel * 6872;

int32_t Int(const Bytes& b, size_t at) {
    int32_t v;
    std::memcpy(&v, &b.at(at + 3) - 3, 4);
    return v;
}
void PutInt(Bytes& b, size_t at, int32_t v) {
    std::memcpy(&b.at(at + 3) - 3, &v, 4);
}
std::string Text(const Bytes& b, size_t at, size_t size) {
    const char* text = reinterpret_cast<const char*>(&b.at(at + size - 1) - (size - 1));
    return std::string(text, strnlen(text, size));
}
void PutText(Bytes& b, size_t at, size_t size, const std::string& text) {
    std::memset(&b.at(at + size - 1) - (size - 1), 0, size);
    std::memcpy(&b.at(at), text.data(), text.size());
}
size_t SdkSub(int k) {
    return 24 + static_cast<size_t>(k) * 284;
}
size_t UiSub(int k) {
    return kEntry + 56 + static_cast<size_t>(k) * 212;
}

// A decoder output as a device keeps it: distinct bytes everywhere, two of eight sources in use.
Bytes DeviceRecord() {
    Bytes b(kSdkBytes);
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<uint8_t>(i * 7 + 3);
    const int32_t heads[][2] = {{0, 1}, {4, 0}, {8, 5}, {12, 1}, {16, 77}, {20, 2}};
    for (const auto& [at, value] : heads)
        PutInt(b, static_cast<size_t>(at), value);
    for (int k = 0; k < 2; ++k) {
        const size_t s = SdkSub(k);
        const std::string n = std::to_string(k);
        b[s] = 1;
        PutText(b, s + 1, 64, "user" + n);
        PutText(b, s + 65, 64, "pass" + n);
        PutText(b, s + 129, 67, "10.0.0." + n);
        PutInt(b, s + 196, 1);
        PutInt(b, s + 200, 37000 + k);
        PutInt(b, s + 204, k);
        PutText(b, s + 212, 64, "Gate " + n);
        PutInt(b, s + 276, 0);
        PutInt(b, s + 280, k);
    }
    return b;
}

class SourceRecordTest : public ::testing::Test {
protected:
    SourceRecordTest() {
        fake.getConfig = [this](int, int command, int channel, void* buffer, int size) {
            std::memset(buffer, 0, static_cast<size_t>(size));
            if (command == 79) {
                if (channel != kChannel || size != static_cast<int>(kSdkBytes))
                    return 0;
                std::memcpy(buffer, device.data(), device.size());
            }
            return 1;
        };
        fake.setConfig = [this](int, int command, int channel, const void* buffer, int size) {
            if (command != 79 || channel != kChannel || size != static_cast<int>(kSdkBytes))
                return 0;
            std::memcpy(device.data(), buffer, device.size());
            return 1;
        };
    }
    ~SourceRecordTest() override {
        unlink(settingsPath.c_str());
        rmdir(m_dir.c_str());
    }
    Bytes Read() {
        Bytes ui(kUiBytes, 0);
        EXPECT_TRUE(adapter.GetDevConfig(kLogin, 49, kChannel, nullptr, ui.data(), 1000, 0, false));
        return ui;
    }
    void Write(const Bytes& ui) { ASSERT_TRUE(adapter.SetDevConfig(kLogin, 49, kChannel, ui.data(), 0, false)); }

    static std::string TempDir() {
        char dir[] = "/tmp/lumesdk-sources-XXXXXX";
        return mkdtemp(dir) ? dir : "/tmp";
    }
    std::string m_dir = TempDir();
    std::string settingsPath = m_dir + "/LumeSDK.ini";
    Bytes device = DeviceRecord();
    FakeSdk fake;
    NativeAdapter adapter{fake.Table(), settingsPath};
};

} // namespace

TEST_F(SourceRecordTest, ReadGivesEveryFieldOfTheRecord) {
    const Bytes ui = Read();
    // Enable, link mode, stay time, selected entry, the device's further int, the count.
    const int32_t heads[][2] = {{0, 1}, {8, 0}, {12, 5}, {16, 1}, {20, 77}, {52, 2}};
    for (const auto& [at, value] : heads)
        EXPECT_EQ(Int(ui, kEntry + static_cast<size_t>(at)), value) << "entry offset " << at;
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const size_t u = UiSub(k);
        EXPECT_EQ(Int(ui, u), 1);
        EXPECT_EQ(Text(ui, u + 4, 32), "Gate " + std::to_string(k));
        EXPECT_EQ(Text(ui, u + 36, 64), "10.0.0." + std::to_string(k));
        EXPECT_EQ(Int(ui, u + 100), 37000 + k);
        EXPECT_EQ(Text(ui, u + 104, 32), "user" + std::to_string(k));
        EXPECT_EQ(Text(ui, u + 136, 32), "pass" + std::to_string(k));
        EXPECT_EQ(Int(ui, u + 168), 2);
        EXPECT_EQ(Int(ui, u + 172), k);
        EXPECT_EQ(Int(ui, u + 176), k);
        EXPECT_EQ(Int(ui, u + 192), 1);
    }
}

TEST_F(SourceRecordTest, UnchangedRecordGoesBackAsTheDeviceHadIt) {
    const Bytes before = device;
    Write(Read());
    for (size_t i = 0; i < before.size(); ++i)
        ASSERT_EQ(device[i], before[i]) << "SDK offset " << i;
}

TEST_F(SourceRecordTest, EditedFieldsReachTheDevice) {
    const Bytes before = device;
    Bytes ui = Read();
    // The operator's edit: multiple mode with a 15 s stay, entry 3 selected, a third source.
    PutInt(ui, kEntry + 0, 0);
    PutInt(ui, kEntry + 8, 1);
    PutInt(ui, kEntry + 12, 15);
    PutInt(ui, kEntry + 16, 2);
    PutInt(ui, kEntry + 52, 3);
    const size_t u = UiSub(2);
    PutInt(ui, u, 1);
    PutText(ui, u + 4, 32, "Demo DVR:3");
    PutText(ui, u + 36, 64, "127.0.0.1");
    PutInt(ui, u + 100, 37001);
    PutText(ui, u + 104, 32, "admin");
    PutText(ui, u + 136, 32, "secret");
    PutInt(ui, u + 168, 0);
    PutInt(ui, u + 172, 2);
    PutInt(ui, u + 176, 1);
    PutInt(ui, UiSub(1), 0); // the second source switched off
    Write(ui);

    const int32_t heads[][2] = {{0, 0}, {4, 1}, {8, 15}, {12, 2}, {16, 77}, {20, 3}};
    for (const auto& [at, value] : heads)
        EXPECT_EQ(Int(device, static_cast<size_t>(at)), value) << "SDK offset " << at;
    const size_t s = SdkSub(2);
    EXPECT_EQ(device[s], 1);
    EXPECT_EQ(Text(device, s + 212, 64), "Demo DVR:3");
    EXPECT_EQ(Text(device, s + 129, 67), "127.0.0.1");
    EXPECT_EQ(Int(device, s + 200), 37001);
    EXPECT_EQ(Text(device, s + 1, 64), "admin");
    EXPECT_EQ(Text(device, s + 65, 64), "secret");
    EXPECT_EQ(Int(device, s + 204), 2);
    EXPECT_EQ(Int(device, s + 280), 1);
    EXPECT_EQ(Int(device, s + 276), 0);
    EXPECT_EQ(Int(device, s + 196), 1);
    EXPECT_EQ(device[SdkSub(1)], 0);
    // Bytes outside the fields stay as the device had them.
    for (const size_t at : {SdkSub(2) + 208, SdkSub(5) + 100, kSdkBytes - 1})
        EXPECT_EQ(device[at], before[at]) << "SDK offset " << at;

    // Read back, the record is the edited one.
    const Bytes again = Read();
    for (const size_t at : {size_t(0), size_t(8), size_t(12), size_t(16), size_t(52)})
        EXPECT_EQ(Int(again, kEntry + at), Int(ui, kEntry + at)) << "entry offset " << at;
    for (const size_t at : {size_t(0), size_t(100), size_t(172), size_t(176)})
        EXPECT_EQ(Int(again, u + at), Int(ui, u + at)) << "sub-entry offset " << at;
}

TEST_F(SourceRecordTest, EveryProtocolTheInterfaceGivesHasADeviceCode) {
    struct Case {
        int ui, device, written;
    };
    // Paired codes take their pair; others keep a device code that has none (it read as 0) and
    // otherwise become the device's own protocol 0.
    const Case cases[] = {
        {2, 7, 0},   {1, 0, 1}, {5, 0, 2}, {0, 0, 0}, {0, 1, 0},  {0, 9, 9},
        {0, -1, -1}, {3, 2, 0}, {7, 0, 0}, {8, 9, 9}, {14, 1, 0}, {11, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ui) + " over " + std::to_string(c.device));
        PutInt(device, SdkSub(0) + 276, c.device);
        Bytes ui = Read();
        PutInt(ui, UiSub(0) + 168, c.ui);
        Write(ui);
        EXPECT_EQ(Int(device, SdkSub(0) + 276), c.written);
    }
    // Read, each device code gives the interface code that writes it back.
    for (const int code : {0, 1, 2, 9, -1}) {
        PutInt(device, SdkSub(0) + 276, code);
        Write(Read());
        EXPECT_EQ(Int(device, SdkSub(0) + 276), code) << code;
    }
}

TEST_F(SourceRecordTest, CountBeyondTheRecordIsCut) {
    Bytes ui = Read();
    PutInt(ui, kEntry + 52, 40);
    Write(ui);
    EXPECT_EQ(Int(device, 20), 8);
    PutInt(ui, kEntry + 52, -3);
    Write(ui);
    EXPECT_EQ(Int(device, 20), 0);
}
