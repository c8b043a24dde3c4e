// LumeSDK end to end: configuration records written through the plug-in reach a simulated device as
// the device's own records and read back unchanged; clock setting; LAN search and re-addressing.
#include "LumeSdkSuite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Asking at() for the last of the four bytes makes an offset past the end throw instead of writing
// outside the buffer. The value is stored in the host's byte order.
void Put32(Bytes& b, size_t at, int32_t v) {
    std::memcpy(&b.at(at + 3) - 3, &v, 4);
}
// The checked byte is the one after the text, so room for a terminator is required: "Gate" needs
// five bytes. The terminator itself is not written, which is why callers zero a patterned field
// first.
void PutText(Bytes& b, size_t at, const std::string& text) {
    std::memcpy(&b.at(at + text.size()) - text.size(), text.data(), text.size());
}
int32_t ReadYear(const Bytes& clock) {
    int32_t year;
    std::memcpy(&year, clock.data(), 4);
    return year;
}
// Distinct, reproducible bytes.
Bytes Pattern(size_t size, uint32_t seed) {
    // The sequence depends on the seed alone, so equal seeds give equal records. The product wraps
    // modulo 2^32, and bits 16 to 23 are taken because the low bits of such a generator repeat
    // quickly. Seed 1 becomes 1103527590, whose first byte is 198.
    Bytes b(size);
    for (size_t i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        b[i] = static_cast<uint8_t>(seed >> 16);
    }
    return b;
}

// One SDK record of the device: what the test leaves on the device before the write (base) and what
// the write must leave there (expected).
struct DeviceRecord {
    // sdk is the device SDK's own command number, which differs from the interface's command
    // number; channel goes to that SDK as it stands, -1 included. The size of expected also
    // decides how much is read back.
    int sdk, channel;
    Bytes expected, base;
};

// One row of the round trip: context goes to the device first, then records in their expected or
// base form, and ui is the interface's view of both. The offsets in ui and in the records are
// written out separately, so a wrong mapping in the plug-in shows as a difference.
struct ConfigCase {
    std::string name;
    int command, channel, extra;
    Bytes ui;                          // the interface record read from and written to the device
    std::vector<DeviceRecord> records; // written by the command
    std::vector<DeviceRecord> context; // read only (expected is set on the device)
    std::function<void(Bytes&)> mask;  // clears what changes on its own (a clock)
};

// A record that the interface carries unchanged.
ConfigCase Verbatim(int command, int sdk, int bytes, int channel = -1, int entries = 1) {
    ConfigCase c{"verbatim " + std::to_string(command), command, channel, 0, {}, {}, {}, nullptr};
    const Bytes record = Pattern(static_cast<size_t>(bytes), static_cast<uint32_t>(command));
    // The interface buffer has room for all entries, but only the addressed one is filled: channel
    // 6 with 396 bytes starts at 2376. The rest stays zero, so a read that lands in the wrong
    // entry is noticed.
    c.ui.assign(static_cast<size_t>(bytes * entries), 0);
    std::memcpy(&c.ui[static_cast<size_t>(channel < 0 ? 0 : channel * bytes)], record.data(), record.size());
    // An all-zero base means that the write has to supply the whole record, unlike the cases below
    // where part of the device's bytes must survive.
    c.records.push_back({sdk, channel, record, Bytes(record.size(), 0)});
    return c;
}

// Network settings: the block of SDK 20 and the interface flags of SDK 37.
ConfigCase Network(int port) {
    ConfigCase c{"network", 41, -1, 0, Bytes(112, 0), {}, {}, nullptr};
    // Both copies start from the same pattern and base then loses only the fields the interface
    // carries. Bytes outside those fields, such as 84 to 87, must come through the write
    // unchanged.
    Bytes net = Pattern(144, 41), base = net;
    const uint8_t address[] = {192, 168, 7, 20, 255, 255, 255, 0, 192, 168, 7, 1};
    // The device holds address, mask and gateway as four raw bytes each, at 64, 68 and 72, while
    // the interface has them as dotted text in 20-byte steps.
    std::memcpy(&net[64], address, sizeof address);
    // The two sides order the ports differently: 8080 is at 76 here and at 96 in the interface
    // record, the port passed in is at 80 and at 92.
    Put32(net, 76, 8080);
    Put32(net, 80, port);
    Put32(net, 88, 9000);
    std::memset(&net[109], 0, 32);
    PutText(net, 109, "00:11:22:33:44:55");
    std::memset(&base[64], 0, 20); // addresses and the first two ports
    std::memset(&base[88], 0, 4);
    std::memset(&base[109], 0, 32);
    Bytes flags = Pattern(144, 37), flagsBase = flags;
    // Each flag is an int at the start of a 36-byte entry, so they lie at 0, 36, 72 and 108. The
    // interface packs the four into consecutive bytes at 108, and the 32 patterned bytes behind
    // each device flag must be kept.
    const int32_t flagValues[] = {1, 0, 1, 1};
    for (int i = 0; i < 4; ++i) {
        Put32(flags, static_cast<size_t>(36 * i), flagValues[i]);
        Put32(flagsBase, static_cast<size_t>(36 * i), 0);
    }
    Bytes settings(252, 0);
    // This int of SDK 9 appears at 104 of the interface record. It is context: put on the device
    // before the read, but not compared after the write.
    Put32(settings, 64, 1);
    c.records = {{20, -1, net, base}, {37, -1, flags, flagsBase}};
    c.context = {{9, -1, settings, {}}};
    PutText(c.ui, 0, "192.168.7.20");
    PutText(c.ui, 20, "255.255.255.0");
    PutText(c.ui, 40, "192.168.7.1");
    PutText(c.ui, 60, "00:11:22:33:44:55");
    Put32(c.ui, 92, port);
    Put32(c.ui, 96, 8080);
    Put32(c.ui, 100, 9000);
    Put32(c.ui, 104, 1);
    const uint8_t uiFlags[] = {1, 0, 1, 1};
    std::memcpy(&c.ui[108], uiFlags, 4);
    return c;
}

// Command 42, one channel: areas of SDK 30 and names of SDK 31.
ConfigCase Areas(int channel) {
    ConfigCase c{"areas", 42, channel, 0, Bytes(8 + 32 * 168, 0), {}, {}, nullptr};
    Bytes areas = Pattern(11136, 42), names(2048, 0);
    // The device uses 348 bytes per channel and the interface 168 behind an 8-byte head. Channel 5
    // therefore starts at 1740 in areas and at 848 in the interface record.
    const size_t at = static_cast<size_t>(channel) * 348;
    Bytes base = areas;
    std::memset(&areas[at + 280], 0, 68);
    PutText(areas, at + 280, "Gate");
    areas[at + 249] = 1;
    areas[at + 277] = 0;
    // Blanks what the write must restore: two 16-byte blocks at 232 and 260, and the single bytes
    // at 249 and 277. The other channels keep their pattern in both copies, so touching a
    // neighbour fails the comparison.
    for (size_t i : {232u, 249u, 260u, 277u})
        std::memset(&base[at + i], 0, i == 249 || i == 277 ? 1 : 16);
    std::memset(&base[at + 280], 0, 68);
    Bytes namesBase = names;
    // Names sit in 64-byte slots. In the base the edited channel's slot is empty while the other
    // seven are filled, so the write must add "Gate" and also preserve "Cam 0" and the rest.
    for (int ch = 0; ch < 8; ++ch) {
        PutText(names, static_cast<size_t>(ch * 64), ch == channel ? "Gate" : "Cam " + std::to_string(ch));
        if (ch != channel)
            PutText(namesBase, static_cast<size_t>(ch * 64), "Cam " + std::to_string(ch));
    }
    c.records = {{30, -1, areas, base}, {31, -1, names, namesBase}};
    const size_t e = 8 + static_cast<size_t>(channel) * 168;
    Put32(c.ui, 4, channel);
    Put32(c.ui, e, channel);
    PutText(c.ui, e + 4, "Gate");
    std::memcpy(&c.ui[e + 132], &areas[at + 232], 16);
    std::memcpy(&c.ui[e + 148], &areas[at + 260], 16);
    c.ui[e + 164] = 1;
    c.ui[e + 165] = 0;
    return c;
}

// Commands 43 and 44: a name and six ints per channel, two of them written back.
ConfigCase ChannelTable(int command, int sdk, int channel) {
    ConfigCase c{"table " + std::to_string(command), command, channel, 0, Bytes(8 + 32 * 284, 0), {}, {}, nullptr};
    // A negative channel covers all 32. With a single channel the device's table holds just that
    // entry, starting at 0, while the interface entry stays at its own index: channel 2 reads from
    // 0 and lands at 8 + 2 * 284 = 576.
    const int first = channel < 0 ? 0 : channel, last = channel < 0 ? 31 : channel;
    Bytes table = Pattern(static_cast<size_t>((last - first + 1) * 60), static_cast<uint32_t>(sdk)), base = table;
    Put32(c.ui, 0, channel);
    Put32(c.ui, 4, 32);
    for (int ch = first; ch <= last; ++ch) {
        const size_t s = static_cast<size_t>(ch - first) * 60, e = 8 + static_cast<size_t>(ch) * 284;
        std::memset(&table[s], 0, 32);
        PutText(table, s, "Name " + std::to_string(ch));
        std::memset(&base[s], 0, 32);
        // Only the name and the ints at 32 and 40 are blanked, so these are what the write has to
        // bring back; the ints at 36 and 44 to 56 must survive from the device's own table.
        Put32(base, s + 32, 0);
        Put32(base, s + 40, 0);
        Put32(c.ui, e, ch);
        PutText(c.ui, e + 4, "Name " + std::to_string(ch));
        // Device offsets in the order of the interface's six ints from 260 on. The two that are
        // written back come last, at 276 and 280; the device's int at 36 has no place in the
        // interface.
        const int sources[] = {44, 48, 52, 56, 32, 40};
        for (int i = 0; i < 6; ++i)
            std::memcpy(&c.ui[e + 260 + 4 * static_cast<size_t>(i)], &table[s + static_cast<size_t>(sources[i])], 4);
    }
    c.records = {{sdk, channel, table, base}};
    return c;
}

// Command 49, one channel with two sub-entries.
ConfigCase Sources(int channel) {
    ConfigCase c{"sources", 49, channel, 0, Bytes(219908, 0), {}, {}, nullptr};
    // 2296 bytes are a 24-byte head and eight slots of 284. The count of 2 leaves six slots as
    // pattern, which the write must not disturb.
    Bytes rec = Pattern(2296, 49);
    // Enable, link mode, stay time, selected entry, a further int, and the count: all written back.
    const int32_t heads[] = {11, 12, 13, 14, 15, 2};
    const size_t headAt[] = {0, 4, 8, 12, 16, 20};
    // Interface entries are 6872 bytes behind a 4-byte head, so channel 3 starts at 20620.
    const size_t e = 4 + static_cast<size_t>(channel) * 6872;
    const size_t uiHeads[] = {0, 8, 12, 16, 20, 52};
    Bytes base = rec;
    for (int i = 0; i < 6; ++i) {
        Put32(rec, headAt[i], heads[i]);
        Put32(base, headAt[i], 0);
        Put32(c.ui, e + uiHeads[i], heads[i]);
    }
    for (int k = 0; k < 2; ++k) {
        const size_t s = 24 + static_cast<size_t>(k) * 284, u = e + 56 + static_cast<size_t>(k) * 212;
        const std::string n = std::to_string(k);
        // The text areas are emptied in both copies: in rec so that each text ends in zeros, in
        // base so that the write has to supply it. Host text at 129 has 67 bytes and thus ends
        // right before the int at 196.
        for (const auto& [at, size] : std::vector<std::pair<size_t, size_t>>{{1, 64}, {65, 64}, {129, 67}, {212, 64}})
            std::memset(&rec[s + at], 0, size), std::memset(&base[s + at], 0, size);
        rec[s] = 1;
        PutText(rec, s + 1, "user" + n);
        PutText(rec, s + 65, "secret" + n);
        PutText(rec, s + 129, "10.0.0." + n);
        Put32(rec, s + 196, 1);
        Put32(rec, s + 200, 554 + k);
        Put32(rec, s + 276, k); // protocol 0 and 1
        base[s] = 0;
        Put32(base, s + 196, 0);
        Put32(base, s + 200, 0);
        // The protocol values are 0 and 1, so a zero in the base would hide a write that skips the
        // first sub-entry; 7 equals neither of them.
        Put32(base, s + 276, 7);
        Put32(base, s + 204, 0);
        Put32(base, s + 280, 0);
        PutText(rec, s + 212, "cam" + n);
        Put32(c.ui, u, 1);
        PutText(c.ui, u + 4, "cam" + n);
        PutText(c.ui, u + 36, "10.0.0." + n);
        Put32(c.ui, u + 100, 554 + k);
        PutText(c.ui, u + 104, "user" + n);
        PutText(c.ui, u + 136, "secret" + n);
        // The protocol numbers differ between the two sides: the device's 0 is the interface's 2,
        // while 1 stays 1.
        Put32(c.ui, u + 168, k == 0 ? 2 : 1);
        std::memcpy(&c.ui[u + 172], &rec[s + 204], 4);
        std::memcpy(&c.ui[u + 176], &rec[s + 280], 4);
        Put32(c.ui, u + 192, 1);
    }
    c.records = {{79, channel, rec, base}};
    // The clock fills the last 32 bytes of the 6872-byte entry and moves between reads. The offset
    // is captured by value because the function has returned by the time the mask runs.
    c.mask = [e](Bytes& ui) { std::memset(&ui[e + 6840], 0, 32); }; // the device's clock
    return c;
}

// The fields after a week schedule, as offsets from the schedule's end in the interface entry.
struct TailField {
    // A mask is one 32-bit int on the device but 32 separate bytes in the interface. The one at 3
    // therefore reaches to 34, and the int after it starts at 36 for alignment.
    int ui;
    char kind; // 'b' byte, 'm' bit mask, 'i' int
};
constexpr TailField kTail[] = {{0, 'b'},  {1, 'b'},  {2, 'b'},  {3, 'm'},   {36, 'i'},  {40, 'b'}, {41, 'm'},
                               {76, 'i'}, {80, 'b'}, {81, 'm'}, {113, 'b'}, {114, 'm'}, {148, 'i'}};

// Commands 61 and 62: schedule tables. sdkTail lists the SDK offsets of kTail's fields in order.
ConfigCase Schedule(const std::string& name, int command, int extra, int channel, int sdk, int sdkBytes, size_t section,
                    size_t entryBytes, size_t schedule, int scheduleAt, std::vector<int> sdkTail,
                    std::vector<std::pair<size_t, int>> bytes, int kind, bool matrix) {
    // Command 61 has one table of 32 entries. Command 62 has a 16-byte head and three tables of 32
    // * 2952 = 94464 bytes, together 283408; section is where the chosen one starts, and the other
    // two remain zero.
    ConfigCase c{name, command, channel, extra, Bytes(command == 61 ? 8 + 32 * 1340 : 283408, 0), {}, {}, nullptr};
    const int first = channel < 0 ? 0 : channel, last = channel < 0 ? 31 : channel;
    Bytes rec = Pattern(static_cast<size_t>((last - first + 1) * sdkBytes), static_cast<uint32_t>(sdk)), base = rec;
    Put32(c.ui, 0, channel);
    if (command == 61)
        Put32(c.ui, 4, 32);
    else
        Put32(c.ui, 8, kind);
    for (int ch = first; ch <= last; ++ch) {
        const size_t s = static_cast<size_t>(ch - first) * static_cast<size_t>(sdkBytes);
        const size_t e = section + static_cast<size_t>(ch) * entryBytes;
        Put32(c.ui, e, ch);
        // Pairs of interface offset and device offset for single bytes that lie outside the
        // schedule and its tail.
        for (const auto& [ui, from] : bytes) {
            c.ui[e + ui] = rec[s + static_cast<size_t>(from)];
            base[s + static_cast<size_t>(from)] = 0;
        }
        // A week is 42 periods of 28 bytes: an int flag and 24 bytes that both sides store alike.
        // Alternating the flag by period and channel makes a shift by one period or one channel
        // visible.
        for (int p = 0; p < 42; ++p) {
            const size_t sp = s + static_cast<size_t>(scheduleAt + p * 28), up = e + schedule + p * 28;
            Put32(rec, sp, (p + ch) % 2);
            Put32(base, sp, 0);
            c.ui[up] = static_cast<uint8_t>((p + ch) % 2);
            std::memcpy(&c.ui[up + 4], &rec[sp + 4], 24);
        }
        for (size_t i = 0; i < sdkTail.size(); ++i) {
            // 1176 is 42 * 28, the end of the schedule. sdkTail and kTail are matched by index, so
            // sdkTail must list its offsets in kTail's order and be no longer than it.
            const size_t from = s + static_cast<size_t>(sdkTail[i]), to = e + schedule + 1176 + kTail[i].ui;
            if (kTail[i].kind == 'b') {
                c.ui[to] = rec[from];
                base[from] = 0;
                continue;
            }
            uint32_t value;
            std::memcpy(&value, &rec[from], 4);
            if (kTail[i].kind == 'i')
                std::memcpy(&c.ui[to], &value, 4);
            // Bit k becomes byte k, lowest bit first: a mask of 5 gives 1, 0, 1 and then zeros.
            for (int k = 0; kTail[i].kind == 'm' && k < 32; ++k)
                c.ui[to + k] = (value >> k) & 1;
            Put32(base, from - s + s, 0);
        }
        // A matrix is 32 masks from device offset 8 on, one per row. Each is spread over 32
        // interface bytes, so the rows fill 1024 bytes from offset 16 of the entry.
        for (int row = 0; matrix && row < 32; ++row) {
            uint32_t value;
            std::memcpy(&value, &rec[s + 8 + 4 * row], 4);
            for (int k = 0; k < 32; ++k)
                c.ui[e + 16 + row * 32 + k] = (value >> k) & 1;
            Put32(base, s + 8 + 4 * row, 0);
        }
    }
    c.records = {{sdk, channel, rec, base}};
    return c;
}

std::vector<ConfigCase> Cases(int port) {
    std::vector<ConfigCase> cases = {Network(port),
                                     Areas(5),
                                     ChannelTable(43, 21, -1),
                                     ChannelTable(44, 83, 2),
                                     Sources(3),
                                     Verbatim(50, 19, 396, -1, 32),
                                     Verbatim(50, 19, 396, 6, 32),
                                     Verbatim(101, 23, 1360, 7, 64),
                                     Verbatim(101, 23, 1360, -1, 64)};
    // Verbatim fills one entry only, but command 101 with channel -1 carries all 64: 64 * 1360 =
    // 87040 bytes. The last case's records and interface buffer are replaced accordingly, so that
    // case must remain last in the list above.
    cases.back().records[0].expected = Pattern(87040, 101);
    cases.back().records[0].base = Bytes(87040, 0);
    cases.back().ui = cases.back().records[0].expected;
    // Shared by SDK 27 and SDK 25, whose records have the same size and tail. For SDK 24 each
    // offset is 128 higher, the size of its 32 matrix masks, and for SDK 26 each is 4 lower.
    const std::vector<int> sdk27 = {1477, 1478, 1475, 24, 36, 1472, 8, 12, 1474, 20, 1473, 16, 32};
    cases.push_back(Schedule("motion", 61, 0, -1, 27, 1560, 8, 1340, 8, 296, sdk27, {{4, 4}, {5, 0}}, 0, false));
    cases.push_back(Schedule("alarm 24", 62, 0, 4, 24, 1688, 16, 2952, 1616, 424,
                             {1605, 1606, 1603, 152, 164, 1600, 136, 140, 1602, 148, 1601, 144, 160}, {{4, 0}}, 0,
                             true));
    // The third argument, extra, does not count in section order: 1 selects the last section with
    // kind 2, and 2 selects the middle one with kind 1.
    cases.push_back(Schedule("alarm 26", 62, 1, 4, 26, 1556, 188944, 2952, 1616, 292,
                             {1473, 1474, 1471, 20, 32, 1468, 4, 8, 1470, 16, 1469, 12, 28}, {{4, 0}}, 2, false));
    cases.push_back(Schedule("alarm 25", 62, 2, -1, 25, 1560, 94480, 2952, 1616, 296, sdk27, {{4, 0}}, 1, false));
    const int verbatim[][2] = {{111, 36}, {113, 38}, {114, 39}, {115, 57}, {116, 65}, {117, 60},
                               {118, 59}, {119, 66}, {121, 41}, {122, 42}, {123, 40}, {124, 73},
                               {125, 44}, {126, 69}, {127, 74}, {128, 81}, {129, 82}};
    // Sizes by position in the table above, so both lists must be edited together: the first, 516,
    // belongs to command 111 and SDK 36.
    const int sizes[] = {516, 1680, 524, 1720, 16, 208, 268, 284, 216, 212, 208, 412, 472, 1380, 68, 60, 64};
    for (size_t i = 0; i < std::size(sizes); ++i)
        cases.push_back(Verbatim(verbatim[i][0], verbatim[i][1], sizes[i]));
    return cases;
}

// The simulated devices and the plug-in are started once per suite and each test logs in anew.
// Records left on a device outlast the test that wrote them, so a test first writes the ones whose
// content it relies on.
class LumeSdkConfigTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartLumeSdkSuite(&sim, &sdk, 3); }
    static void TearDownTestSuite() { StopLumeSdkSuite(&sim, &sdk); }
    void SetUp() override {
        // A fatal failure here skips the test body, but googletest still runs TearDown, which is
        // why that checks login before logging out.
        ASSERT_TRUE(sim && sdk) << "the suite did not start";
        LoginDeviceInfo info{};
        const SimulatedDevices::Device& nvr = sim->Nvr();
        login = sdk->Korv_LoginDevice("127.0.0.1", nvr.port, nvr.user.c_str(), nvr.password.c_str(), &info,
                                      LoginConnectDirect);
        ASSERT_NE(login, 0);
    }
    void TearDown() override {
        if (login)
            sdk->Korv_Logout(login);
    }

    // The device's own record, read through the device SDK.
    Bytes DeviceRead(int command, int channel, size_t size) const {
        Bytes out(size, 0);
        int returned = 0;
        // The handle from the plug-in's login is passed straight to the device SDK, so both must
        // share one login table. EXPECT is used because ASSERT needs a function without a return
        // value; after a failure the caller gets the buffer as it is.
        EXPECT_GT(Corvane_GetConfig(login, command, channel, out.data(), static_cast<int>(size), &returned, 5000), 0);
        return out;
    }
    void DeviceWrite(int command, int channel, const Bytes& record) const {
        // A failing ASSERT leaves only this helper. The test is marked as failed but goes on after
        // the call.
        ASSERT_GT(Corvane_SetConfig(login, command, channel, record.data(), static_cast<int>(record.size()), 5000), 0);
    }

    static SimulatedDevices* sim;
    static LumeSdkLibrary* sdk;
    int login = 0;
};

SimulatedDevices* LumeSdkConfigTest::sim = nullptr;
LumeSdkLibrary* LumeSdkConfigTest::sdk = nullptr;

// Where a byte of two records first differs, for a readable failure.
std::string FirstDifference(const Bytes& a, const Bytes& b) {
    if (a.size() != b.size())
        return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i])
            return "offset " + std::to_string(i) + ": " + std::to_string(a[i]) + " against " + std::to_string(b[i]);
    }
    return "none";
}

} // namespace

// Runs each case through read, write and second read. The first read checks the mapping to the
// interface on its own, so an error that the write would cancel out is still found.
TEST_F(LumeSdkConfigTest, RecordsReachTheDeviceAndReadBackUnchanged) {
    for (ConfigCase& c : Cases(sim->Nvr().port)) {
        SCOPED_TRACE(c.name);
        for (const DeviceRecord& r : c.context)
            DeviceWrite(r.sdk, r.channel, r.expected);
        // Read: the device's records give the interface record.
        for (const DeviceRecord& r : c.records)
            DeviceWrite(r.sdk, r.channel, r.expected);
        // Starts as zeros, as c.ui does, so places the plug-in leaves alone compare equal and
        // stray writes do not.
        Bytes read(c.ui.size(), 0);
        ASSERT_TRUE(sdk->Korv_GetDevConfig(login, c.command, c.channel, nullptr, read.data(), 0, c.extra, false));
        if (c.mask)
            c.mask(read);
        EXPECT_TRUE(read == c.ui) << FirstDifference(read, c.ui);

        // Write: from records holding none of the fields, the interface record gives the device's records.
        for (const DeviceRecord& r : c.records)
            DeviceWrite(r.sdk, r.channel, r.base);
        ASSERT_TRUE(sdk->Korv_SetDevConfig(login, c.command, c.channel, c.ui.data(), c.extra, false));
        // The whole device record is compared, not just the carried fields, so a write that builds
        // a record from scratch and loses the device's other bytes fails here.
        for (const DeviceRecord& r : c.records) {
            const Bytes stored = DeviceRead(r.sdk, r.channel, r.expected.size());
            EXPECT_TRUE(stored == r.expected) << "SDK " << r.sdk << " " << FirstDifference(stored, r.expected);
        }

        Bytes again(c.ui.size(), 0);
        ASSERT_TRUE(sdk->Korv_GetDevConfig(login, c.command, c.channel, nullptr, again.data(), 0, c.extra, false));
        if (c.mask)
            c.mask(again);
        EXPECT_TRUE(again == c.ui) << FirstDifference(again, c.ui);
    }
}

TEST_F(LumeSdkConfigTest, ChannelNamesComeInUtf8AndTalkFormatsWithoutAsking) {
    Bytes names(2048, 0);
    PutText(names, 0, "\xC3\xC5 1"); // "门 1" in the device's code page
    PutText(names, 64, "Yard");
    DeviceWrite(31, -1, names);
    RQ_CHANNELNAME_CFG record;
    // The filler makes the empty name of entry 31 meaningful: it passes only if the plug-in writes
    // a terminator there.
    std::memset(&record, 0x5A, sizeof record);
    ASSERT_TRUE(sdk->Korv_GetDevConfig(login, 1, -1, nullptr, &record, -1, 0, false));
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(record.entries[i].channel, i);
    EXPECT_STREQ(record.entries[0].name, "\xE9\x97\xA8 1");
    EXPECT_STREQ(record.entries[1].name, "Yard");
    EXPECT_STREQ(record.entries[31].name, "");

    TalkAudioFormatList formats;
    std::memset(&formats, 0, sizeof formats);
    ASSERT_TRUE(sdk->Korv_GetDevConfig(login, 2, -1, nullptr, &formats, 1000, 0, false));
    EXPECT_EQ(formats.count, 1);
    EXPECT_EQ(formats.formats[0].encoding, 2);
    EXPECT_EQ(formats.formats[0].bitsPerSample, 16);
    EXPECT_EQ(formats.formats[0].sampleRate, 8000);
}

TEST_F(LumeSdkConfigTest, DeviceDescriptionAndAbilities) {
    CorvaneDeviceInfo info{};
    int returned = 0;
    // The SDK's own answer serves as the reference for the firmware version, the clock's year and
    // the counts below.
    ASSERT_GT(Corvane_GetConfig(login, 17, 0, &info, sizeof info, &returned, 5000), 0);
    Bytes description(576, 0);
    ASSERT_TRUE(sdk->Korv_GetDevConfig(login, 31, -1, nullptr, description.data(), 0, 0, false));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&description[0]), 3), "NVR");
    EXPECT_EQ(description[3], 0);
    EXPECT_STREQ(reinterpret_cast<char*>(&description[16]), "Test NVR");
    EXPECT_STREQ(reinterpret_cast<char*>(&description[272]), info.firmwareVersion);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    ASSERT_EQ(std::sscanf(reinterpret_cast<char*>(&description[528]), "%4d-%2d-%2d %2d:%2d:%2d", &year, &month, &day,
                          &hour, &minute, &second),
              6);
    // Two reads cannot share one moment, so only the year is compared, while sscanf's six matches
    // prove the text's format.
    EXPECT_EQ(year, info.clock.year);
    const int32_t counts[] = {info.alarmInputs, info.alarmOutputs, info.analogChannels, info.ipChannels};
    EXPECT_EQ(std::memcmp(&description[560], counts, sizeof counts), 0);

    Bytes settings(252, 0);
    Put32(settings, 8, 1);
    DeviceWrite(9, 0, settings);
    // An NVR with IP channels: bytes 2 and 3 clear, byte 9 set.
    const uint8_t nvr[16] = {1, 1, 0, 0, 1, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0};
    uint8_t abilities[16];
    std::memset(abilities, 0x5A, sizeof abilities);
    ASSERT_TRUE(sdk->Korv_GetDevConfig(login, 110, 0, nullptr, abilities, 0, 0, false));
    EXPECT_EQ(std::memcmp(abilities, nvr, 16), 0);

    // For command 110 the channel argument picks the record: 0 gives the 16 ability bytes, 2 gives
    // SDK 10 as it stands, and 1 is refused.
    const Bytes block = Pattern(3028, 10);
    DeviceWrite(10, 0, block);
    Bytes out(3028, 0x5A);
    ASSERT_TRUE(sdk->Korv_GetDevConfig(login, 110, 2, nullptr, out.data(), 0, 0, false));
    EXPECT_TRUE(out == block);
    EXPECT_FALSE(sdk->Korv_GetDevConfig(login, 110, 1, nullptr, out.data(), 0, 0, false));

    // A DVR sets bytes 2 and 3.
    const SimulatedDevices::Device& dvr = sim->Dvr();
    LoginDeviceInfo dvrInfo{};
    // A second session beside the fixture's own. TearDown knows only login, so this one is logged
    // out in the test.
    const int dvrLogin = sdk->Korv_LoginDevice("127.0.0.1", dvr.port, dvr.user.c_str(), dvr.password.c_str(), &dvrInfo,
                                               LoginConnectDirect);
    ASSERT_NE(dvrLogin, 0);
    ASSERT_TRUE(sdk->Korv_GetDevConfig(dvrLogin, 110, 0, nullptr, abilities, 0, 0, false));
    EXPECT_EQ(abilities[2], 1);
    EXPECT_EQ(abilities[3], 1);
    EXPECT_EQ(abilities[9], 0);
    sdk->Korv_Logout(dvrLogin);
}

TEST_F(LumeSdkConfigTest, ReadOnlyRecordsCopyTheDevicesRecord) {
    struct Case {
        int command, channel, sdk, sdkChannel, bytes;
    };
    // The channel for the device can differ from the caller's: commands 45 and 46 are asked with
    // -1 but stored under channel 0, while 138 uses channel 2 on both sides.
    const Case cases[] = {{45, -1, 11, 0, 3204},
                          {46, -1, 84, 0, 3204},
                          {112, -1, 15, -1, 324},
                          {120, -1, 67, -1, 1404},
                          {138, 2, 34, 2, 2500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const Bytes record = Pattern(static_cast<size_t>(c.bytes), static_cast<uint32_t>(c.command));
        DeviceWrite(c.sdk, c.sdkChannel, record);
        Bytes out(record.size(), 0);
        ASSERT_TRUE(sdk->Korv_GetDevConfig(login, c.command, c.channel, nullptr, out.data(), 0, 0, false));
        EXPECT_TRUE(out == record) << FirstDifference(out, record);
        if (c.command == 112 || c.command == 120) {
            EXPECT_FALSE(sdk->Korv_SetDevConfig(login, c.command, c.channel, out.data(), 0, false));
        }
    }
    // Command 48: the 128 bytes at 60 of SDK 9.
    const Bytes settings = Pattern(252, 48);
    DeviceWrite(9, -1, settings);
    Bytes part(128, 0);
    ASSERT_TRUE(sdk->Korv_GetDevConfig(login, 48, -1, nullptr, part.data(), 0, 0, false));
    EXPECT_TRUE(part == Bytes(settings.begin() + 60, settings.begin() + 188));

    // Command 52: the device state as the SDK reports it.
    Bytes state(4 + 9216, 0x5A), direct(4 + 9216, 0);
    ASSERT_TRUE(sdk->Korv_GetDevConfig(login, 52, -1, nullptr, state.data(), 0, 0, false));
    ASSERT_GT(Corvane_QueryDeviceState(login, 1, direct.data(), 5000), 0);
    EXPECT_TRUE(state == direct);
    EXPECT_EQ(state[0], 8); // the NVR's channels
}

TEST_F(LumeSdkConfigTest, AccountRecordsConvertTheirTexts) {
    Bytes block(466228, 0);
    // One entry in each of two lists: a count at 4100 with entries from 4104, and a count at
    // 212304 with entries from 212308. The texts are at 4 and 36 in the first and at 4100 in the
    // second.
    Put32(block, 4100, 1);
    PutText(block, 4104 + 4, "\xC3\xC5");
    PutText(block, 4104 + 36, "ops");
    Put32(block, 212304, 1);
    PutText(block, 212308 + 4100, "\xC3\xC5\xC3\xC5");
    DeviceWrite(1, -1, block);
    Bytes out(block.size(), 0);
    ASSERT_TRUE(sdk->Korv_GetDevConfig(login, 130, -1, nullptr, out.data(), 0, 0, false));
    Bytes expected = block;
    // The two bytes on the device become three in UTF-8, so the field is rebuilt. "ops" is plain
    // ASCII and stays the same, as does the remainder of the block.
    std::memset(&expected[4104 + 4], 0, 32);
    PutText(expected, 4104 + 4, "\xE9\x97\xA8");
    std::memset(&expected[212308 + 4100], 0, 32);
    PutText(expected, 212308 + 4100, "\xE9\x97\xA8\xE9\x97\xA8");
    EXPECT_TRUE(out == expected) << FirstDifference(out, expected);

    struct Write {
        int command, sdk, bytes, text1, text2;
    };
    // text1 and text2 are offsets of 32-byte text fields, or -1 for a record that passes
    // unchanged.
    const Write writes[] = {{131, 2, 4232, 4100, 4164}, {132, 3, 4264, -1, -1}, {133, 4, 4232, 4100, 4164},
                            {134, 5, 4164, 4, 36},      {135, 6, 4196, -1, -1}, {136, 7, 4164, 4, 36},
                            {137, 8, 96, -1, -1}};
    for (const Write& w : writes) {
        SCOPED_TRACE(w.command);
        Bytes record = Pattern(static_cast<size_t>(w.bytes), static_cast<uint32_t>(w.command));
        Bytes device = record;
        for (const int at : {w.text1, w.text2}) {
            if (at < 0)
                continue;
            std::memset(&record[static_cast<size_t>(at)], 0, 32);
            // Here the conversion runs the other way: at 4100 the caller's text has 8 bytes and
            // the device's 7. The bytes behind the shorter text must be zero, or the comparison
            // fails.
            PutText(record, static_cast<size_t>(at), "\xE9\x97\xA8-" + std::to_string(at));
            std::memset(&device[static_cast<size_t>(at)], 0, 32);
            PutText(device, static_cast<size_t>(at), "\xC3\xC5-" + std::to_string(at));
        }
        ASSERT_TRUE(sdk->Korv_SetDevConfig(login, w.command, -1, record.data(), 0, false));
        const Bytes stored = DeviceRead(w.sdk, -1, device.size());
        EXPECT_TRUE(stored == device) << FirstDifference(stored, device);
    }
}

TEST_F(LumeSdkConfigTest, UserTableNeedsTheCallersInput) {
    Bytes out(20484, 0), direct(20484, 0);
    const int input = 0;
    EXPECT_FALSE(sdk->Korv_GetDevConfig(login, 32, -1, nullptr, out.data(), 0, 0, false));
    // The input's value is 0, yet the call succeeds, so it is the presence of the pointer that
    // counts.
    ASSERT_TRUE(sdk->Korv_GetDevConfig(login, 32, -1, &input, out.data(), 0, 0, false));
    ASSERT_TRUE(Corvane_GetUserTable(login, &input, direct.data(), 20484, 5000));
    EXPECT_TRUE(out == direct);
    EXPECT_STREQ(reinterpret_cast<char*>(&out[4]), "admin");
}

TEST_F(LumeSdkConfigTest, ActionsAndCommandsOutsideTheTable) {
    // These two commands take no record, hence the null pointer, and still have to report success.
    EXPECT_TRUE(sdk->Korv_SetDevConfig(login, 32, -1, nullptr, 0, false));
    EXPECT_TRUE(sdk->Korv_SetDevConfig(login, 140, -1, nullptr, 0, false));
    const Bytes record = Pattern(24, 139);
    // Command 139 is accepted for channel -1 only.
    EXPECT_FALSE(sdk->Korv_SetDevConfig(login, 139, 0, record.data(), 0, false));
    // The device takes the record and asks for a restart, which decides the result.
    EXPECT_TRUE(sdk->Korv_SetDevConfig(login, 139, -1, record.data(), 0, false));
    EXPECT_TRUE(DeviceRead(29, -1, 24) == record);

    // Larger than the 283408 bytes of command 62, the biggest record asked for below, so a request
    // that is wrongly accepted still fits.
    Bytes out(300000, 0);
    for (const int command : {0, 3, 30, 33, 40, 51, 53, 60, 63, 100, 102, 109, 139, 140, 141, 200, -5}) {
        EXPECT_FALSE(sdk->Korv_GetDevConfig(login, command, -1, nullptr, out.data(), 0, 0, false)) << command;
        // Commands 139 and 140 refuse reads but accept writes, as shown above, so only their read
        // is checked.
        if (command != 139 && command != 140) {
            EXPECT_FALSE(sdk->Korv_SetDevConfig(login, command, -1, out.data(), 0, false)) << command;
        }
    }
    // Channels outside the records' arrays, and command 62 with an unknown record.
    EXPECT_FALSE(sdk->Korv_GetDevConfig(login, 43, 32, nullptr, out.data(), 0, 0, false));
    EXPECT_FALSE(sdk->Korv_SetDevConfig(login, 61, 40, out.data(), 0, false));
    EXPECT_FALSE(sdk->Korv_GetDevConfig(login, 101, 64, nullptr, out.data(), 0, 0, false));
    EXPECT_FALSE(sdk->Korv_GetDevConfig(login, 62, -1, nullptr, out.data(), 0, 3, false));
}

// A raw call names the size of the caller's buffer in extra: the device's record comes at that size
// and nothing is written beyond it. Without a size the call is refused, so no record of the size the
// device keeps can overrun the caller's buffer.
TEST_F(LumeSdkConfigTest, RawRecordsPassAtTheSizeTheCallerGives) {
    const Bytes record = Pattern(516, 36);
    DeviceWrite(36, -1, record);
    Bytes read(4096, 0xEE);
    // With the last argument true, the command is the device SDK's own number: 36 here is the
    // record that the interface otherwise offers as command 111.
    EXPECT_FALSE(sdk->Korv_GetDevConfig(login, 36, -1, nullptr, read.data(), 0, 0, true));
    EXPECT_EQ(read[0], 0xEE);
    ASSERT_TRUE(sdk->Korv_GetDevConfig(login, 36, -1, nullptr, read.data(), 0, int(record.size()), true));
    EXPECT_TRUE(Bytes(read.begin(), read.begin() + 516) == record);
    EXPECT_EQ(read[516], 0xEE); // nothing beyond the record

    Bytes small(4096, 0xEE);
    // A size below the record's 516 bytes is not an error; the caller gets the first 100 bytes.
    ASSERT_TRUE(sdk->Korv_GetDevConfig(login, 36, -1, nullptr, small.data(), 0, 100, true));
    EXPECT_TRUE(Bytes(small.begin(), small.begin() + 100) == Bytes(record.begin(), record.begin() + 100));
    EXPECT_EQ(small[100], 0xEE); // nothing beyond the caller's size

    const Bytes changed = Pattern(516, 99);
    EXPECT_FALSE(sdk->Korv_SetDevConfig(login, 36, -1, changed.data(), 0, true));
    ASSERT_TRUE(sdk->Korv_SetDevConfig(login, 36, -1, changed.data(), int(changed.size()), true));
    EXPECT_TRUE(DeviceRead(36, -1, 516) == changed);
}

TEST_F(LumeSdkConfigTest, AddressOnlyNetworkWriteKeepsMacAndFurtherPorts) {
    Bytes net(144, 0);
    net[64] = 127, net[67] = 1;
    Put32(net, 76, 8080);
    Put32(net, 80, sim->Nvr().port);
    Put32(net, 88, 9000);
    PutText(net, 109, "02:00:00:00:01:03");
    DeviceWrite(20, -1, net);
    // Reading first fills the record with the device's values, so the four changes below are the
    // only differences offered to the write.
    RQ_NET_CONFIGURE record{};
    ASSERT_TRUE(sdk->Korv_GetDevConfig(login, 41, -1, nullptr, &record, 0, 0, false));
    std::strcpy(record.address, "127.0.0.2");
    std::strcpy(record.mac, "AA:AA:AA:AA:AA:AA");
    record.secondPort = 1;
    record.thirdPort = 2;
    // Here extra is 1, which restricts the write to the address part; the table of cases uses 0
    // and there the MAC and further ports are written as well.
    ASSERT_TRUE(sdk->Korv_SetDevConfig(login, 41, -1, &record, 1, false));
    Bytes expected = net;
    expected[66] = 0, expected[67] = 2;
    const Bytes stored = DeviceRead(20, -1, 144);
    EXPECT_TRUE(stored == expected) << FirstDifference(stored, expected);
}

TEST_F(LumeSdkConfigTest, ClockSettingsSetTheComputersLocalTime) {
    const std::pair<const char*, std::function<bool()>> setters[] = {
        {"command 47", [this] { return sdk->Korv_SetDevConfig(login, 47, -1, nullptr, 0, false); }},
        {"Korv_SynDeviceTime", [this] { return sdk->Korv_SynDeviceTime(login); }},
    };
    for (const auto& [name, set] : setters) {
        SCOPED_TRACE(name);
        // An old date is stored and read back first, so a clock near the present afterwards can
        // only come from the setter.
        const CorvaneClock past{2001, 2, 3, 6, 4, 5, 6, 0};
        Bytes record(192, 0);
        std::memcpy(record.data(), &past, sizeof past);
        DeviceWrite(18, 0, record);
        CorvaneClock clock{};
        std::memcpy(&clock, DeviceRead(18, 0, 192).data(), sizeof clock);
        ASSERT_EQ(clock.year, 2001);

        ASSERT_TRUE(set());
        const std::time_t now = std::time(nullptr);
        std::memcpy(&clock, DeviceRead(18, 0, 192).data(), sizeof clock);
        std::tm fields{};
        // std::tm counts years from 1900 and months from 0, so February 2001 is 101 and 1. With
        // tm_isdst at -1, mktime works out daylight saving itself; a fixed value could shift the
        // result by an hour.
        fields.tm_year = clock.year - 1900, fields.tm_mon = clock.month - 1, fields.tm_mday = clock.day;
        fields.tm_hour = clock.hour, fields.tm_min = clock.minute, fields.tm_sec = clock.second;
        fields.tm_isdst = -1;
        EXPECT_LE(std::labs(static_cast<long>(std::mktime(&fields) - now)), 5L) << "the device clock was not set";

        Bytes read(192, 0);
        ASSERT_TRUE(sdk->Korv_GetDevConfig(login, 47, -1, nullptr, read.data(), 0, 0, false));
        EXPECT_EQ(ReadYear(read), clock.year);
    }
}

// Finds the simulated devices by LAN search; one of them is moved to another port over the LAN.
class LumeSdkSearchTest : public LumeSdkConfigTest {
protected:
    static std::map<std::string, DeviceSearchResult> ByMac(const std::vector<DeviceSearchResult>& results, int count) {
        std::map<std::string, DeviceSearchResult> found;
        // The count comes from the plug-in, so it is capped at the 100 entries the buffers have.
        // If two results carried the same MAC, the later would replace the earlier.
        for (int i = 0; i < count && i < 100; ++i)
            found[results[static_cast<size_t>(i)].mac] = results[static_cast<size_t>(i)];
        return found;
    }
    // Binding to port 0 lets the system choose a free port, which getsockname then reports. The
    // socket is closed before returning so that a simulated device can take the port; 0 means that
    // binding or the query failed.
    static int FreePort() {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            addr.sin_port = 0;
        close(fd);
        return ntohs(addr.sin_port);
    }
};

TEST_F(LumeSdkSearchTest, FindsEveryDeviceWithItsNetworkBlock) {
    std::vector<DeviceSearchResult> results(100);
    std::memset(results.data(), 0, results.size() * sizeof(DeviceSearchResult));
    // An impossible start value shows that the search sets the count itself.
    int count = -7;
    ASSERT_TRUE(sdk->Korv_SearchDevice(results.data(), &count, 500));
    ASSERT_EQ(count, 3);
    struct Expected {
        const char* mac;
        int kind, port;
        const char* name;
        const char* key;
    };
    // Port 0 means that the port is not compared with a known one. It is used for the IPC, the
    // device that NetworkBlockOverTheLanMovesTheDevice moves to another port.
    const Expected devices[] = {{"02:00:00:00:01:01", DeviceKindDvr, sim->Dvr().port, "Test DVR", "dvr"},
                                {"02:00:00:00:01:02", DeviceKindIpc, 0, "Test IPC", "ipc"},
                                {"02:00:00:00:01:03", DeviceKindNvr, sim->Nvr().port, "Test NVR", "nvr"}};
    const std::map<std::string, DeviceSearchResult> found = ByMac(results, count);
    for (const Expected& e : devices) {
        SCOPED_TRACE(e.mac);
        ASSERT_EQ(found.count(e.mac), 1u);
        const DeviceSearchResult& r = found.at(e.mac);
        EXPECT_EQ(r.deviceKind, e.kind);
        if (e.port) {
            EXPECT_EQ(r.port, e.port);
        }
        EXPECT_EQ(std::string(r.address), sim->Address(e.key)); // each answers from its own address
        EXPECT_EQ(r.fac, 3);
        EXPECT_STREQ(r.userName, "admin");
        EXPECT_EQ(std::count(r.password, r.password + sizeof r.password, 0), 64);
        EXPECT_EQ(std::count(r.name, r.name + sizeof r.name, 0), 64);
        // The block is the device's own: its service port and MAC where the device keeps them.
        int32_t port;
        // The block has the layout of SDK 20, as in Network: the service port at 80 and the MAC
        // text at 109.
        std::memcpy(&port, &r.netConfig.bytes[80], 4);
        EXPECT_EQ(port, r.port);
        EXPECT_STREQ(reinterpret_cast<const char*>(&r.netConfig.bytes[109]), e.mac);
        EXPECT_STREQ(reinterpret_cast<const char*>(r.netConfig.bytes), e.name);
    }
    // Entries beyond the three found must be left as the caller had them, here zero.
    const DeviceSearchResult zero{};
    for (size_t i = 3; i < results.size(); ++i)
        EXPECT_EQ(std::memcmp(&results[i], &zero, sizeof zero), 0) << "result " << i;
}

TEST_F(LumeSdkSearchTest, NoAnswerLeavesTheCount) {
    ASSERT_TRUE(sim->SilenceAll(true));
    std::vector<DeviceSearchResult> results(100);
    std::memset(results.data(), 0, results.size() * sizeof(DeviceSearchResult));
    int count = 42;
    // EXPECT rather than ASSERT lets the test go on after a failure and reach the call that makes
    // the devices answer again; the other tests of the suite share them.
    EXPECT_FALSE(sdk->Korv_SearchDevice(results.data(), &count, 300));
    EXPECT_EQ(count, 42);
    ASSERT_TRUE(sim->SilenceAll(false));
}

TEST_F(LumeSdkSearchTest, NetworkBlockOverTheLanMovesTheDevice) {
    std::vector<DeviceSearchResult> results(100);
    std::memset(results.data(), 0, results.size() * sizeof(DeviceSearchResult));
    int count = 0;
    ASSERT_TRUE(sdk->Korv_SearchDevice(results.data(), &count, 500));
    std::map<std::string, DeviceSearchResult> found = ByMac(results, count);
    ASSERT_EQ(found.count("02:00:00:00:01:02"), 1u);
    // The block found by the search is copied and only its port is changed, so the device receives
    // its own MAC and other settings back.
    RQ_CONFIG_NET_COMMON block = found["02:00:00:00:01:02"].netConfig;
    const int port = FreePort();
    ASSERT_NE(port, 0);
    const int32_t newPort = port;
    std::memcpy(&block.bytes[80], &newPort, 4);
    // Kind, channel and timeout are the caller's; the device gets network settings whatever they say.
    EXPECT_EQ(sdk->KORV_SetConfigOverNet(7, 3, &block, sizeof block, 1), 1);

    LoginDeviceInfo info{};
    // A login on the new port shows that the device really listens there, and the device kind
    // shows that it is the IPC that answers.
    const int moved = sdk->Korv_LoginDevice("127.0.0.1", port, "admin", "admin", &info, LoginConnectDirect);
    EXPECT_NE(moved, 0);
    EXPECT_EQ(info.deviceKind, DeviceKindIpc);
    sdk->Korv_Logout(moved);

    std::memset(results.data(), 0, results.size() * sizeof(DeviceSearchResult));
    // A second search must report the new port under the same MAC, so the device has also taken
    // over the setting it announces.
    ASSERT_TRUE(sdk->Korv_SearchDevice(results.data(), &count, 500));
    found = ByMac(results, count);
    EXPECT_EQ(found["02:00:00:00:01:02"].port, port);
}
