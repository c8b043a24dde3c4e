/*
 * Tests what DataCenter keeps beside the device records: talk formats, channel names, play states,
 * presets and tours, search answers, adapter records and the saved user card. The fixture fetches
 * the singleton when it is built and releases it in TearDown, so each test begins with a new
 * instance and fills it through the public calls. Several tests hand over unterminated text or
 * counts far too large, to pin down where reading stops. Two tests use threads, one for edits of a
 * shared play state and one for the positions of walks.
 */
#include "AppPaths.h"
#include "DataCenter.h"

#include "FixtureFiles.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

// The struct is zeroed and the copy stops one byte short, so the name stays terminated. The preset
// is cut to 8 bits, which makes 0 to 255 the distinct numbers.
PtzPoint Point(int preset, const char* name = "") {
    PtzPoint p = {};
    p.preset = uint8_t(preset);
    std::strncpy(p.name, name, sizeof p.name - 1);
    return p;
}

DeviceSearchResult Answer(int fac, const char* address, const char* name = "") {
    DeviceSearchResult r;
    std::memset(&r, 0, sizeof r);
    r.fac = fac;
    std::strncpy(r.address, address, sizeof r.address - 1);
    std::strncpy(r.name, name, sizeof r.name - 1);
    return r;
}

class ChannelDataTest : public ::testing::Test {
protected:
    void TearDown() override { DataCenter::ReleaseInstance(); }
    // The list comes back empty both for an unknown channel and for one stored without presets;
    // HasPresets tells the two apart.
    QList<int> Presets(const QByteArray& key) {
        auto list = std::make_unique<PtzPresetList>();
        QList<int> out;
        if (dc->GetPresets(key, list.get()))
            for (int i = 0; i < list->count; ++i)
                out.append(list->points[i].preset);
        return out;
    }
    DataCenter* dc = DataCenter::GetInstance();
};

} // namespace

TEST_F(ChannelDataTest, TalkFormatsAndChannelNames) {
    TalkAudioFormatList formats = {};
    TalkAudioFormat f;
    EXPECT_EQ(dc->GetTalkAudioFormat(1, 7, &f), -1);
    dc->SetDeviceTalkAbility(1, formats);
    // A stored list with count 0 is answered like a missing one.
    EXPECT_EQ(dc->GetTalkAudioFormat(1, 7, &f), -1); // count 0
    formats.count = 2;
    formats.formats[0].encoding = 3;
    formats.formats[1].encoding = 7;
    formats.formats[1].sampleRate = 8000;
    dc->SetDeviceTalkAbility(1, formats);
    ASSERT_EQ(dc->GetTalkAudioFormat(1, 7, &f), 0);
    EXPECT_EQ(f.sampleRate, 8000);
    // Encoding 99 is not listed, so the first format is expected in its place, the one with
    // encoding 3.
    ASSERT_EQ(dc->GetTalkAudioFormat(1, 99, &f), 0);
    EXPECT_EQ(f.encoding, 3);

    RQ_CHANNELNAME_CFG names = {};
    std::strcpy(names.entries[31].name, "Last");
    std::memset(names.entries[2].name, 'x', sizeof names.entries[2].name); // not terminated
    dc->SetDeviceChannelNames(1, names);
    EXPECT_EQ(dc->GetChannelName(1, 31), QStringLiteral("Last"));
    // The name fills its whole field without a terminator, so reading has to stop at the field's
    // end, after 128 characters.
    EXPECT_EQ(dc->GetChannelName(1, 2).size(), 128);
    // Valid channels run from 0 to 31; those outside give an empty name instead of reading beyond
    // the entries.
    for (int bad : {-1, 32, 1000})
        EXPECT_TRUE(dc->GetChannelName(1, bad).isEmpty()) << bad;
    EXPECT_TRUE(dc->GetChannelName(2, 0).isEmpty());

    // Deleting the device removes both.
    dc->DeleteDevice(1);
    // No device record was stored for device 1 in this test, yet deleting it has to drop its
    // formats and names.
    RQ_CHANNELNAME_CFG out;
    EXPECT_EQ(dc->GetDeviceChannelNames(1, &out), -1);
    EXPECT_EQ(dc->GetTalkAudioFormat(1, 7, &f), -1);
}

TEST_F(ChannelDataTest, PlayStatesOfOneDevice) {
    // Keys are "device:channel". "12:0" and "10:1" also begin with a 1, so matching device 1
    // without the colon would change them too.
    for (const char* key : {"1:0", "1:5", "12:0", "10:1"})
        dc->SetChannelPlayState(key, ChannelPlayState{1, 1, 1, 0});
    dc->SetDevicePlayStates(1, ChannelPlayState());
    ChannelPlayState s;
    for (const char* key : {"1:0", "1:5"}) {
        ASSERT_TRUE(dc->GetChannelPlayState(key, &s));
        EXPECT_EQ(s.opened, 0) << key;
        EXPECT_EQ(s.openAnswered, 1) << key;
    }
    for (const char* key : {"12:0", "10:1"}) {
        ASSERT_TRUE(dc->GetChannelPlayState(key, &s));
        EXPECT_EQ(s.opened, 1) << key;
    }
    // Setting the states of a whole device changes the channels already there and adds none.
    EXPECT_FALSE(dc->GetChannelPlayState("1:9", &s));
}

// The pane's open (the open waits for its answer) and two window kinds of one channel change the
// state from three threads at once; each sees its own last change every time and none is lost.
TEST_F(ChannelDataTest, PlayStateChangesOfThreeThreadsAreNeverLost) {
    const QByteArray key = DataCenter::ChannelKey(3, 1);
    // All three fields must start out clear, because the first round of each thread expects to
    // find its field that way.
    dc->SetChannelPlayState(key, ChannelPlayState{1, 0, 0, 1});
    // Lets one thread body serve three different fields: isSet reads the thread's own field and
    // put changes it, leaving the rest of the state alone.
    struct Field {
        const char* name;
        std::function<bool(const ChannelPlayState&)> isSet;
        std::function<void(ChannelPlayState&, bool)> put;
    };
    // The two kinds are bits of the same integer, so an edit that read, changed and wrote back
    // without a lock could wipe out the other thread's bit. The first field is inverted: it counts
    // as set while openAnswered is 0.
    const Field fields[] = {
        {"open waits for its answer", [](const ChannelPlayState& s) { return s.openAnswered == 0; },
         [](ChannelPlayState& s, bool on) { s.openAnswered = on ? 0 : 1; }},
        {"live pane kind", [](const ChannelPlayState& s) { return (s.windowKinds & 1) != 0; },
         [](ChannelPlayState& s, bool on) { s.windowKinds = on ? s.windowKinds | 1 : s.windowKinds & ~1; }},
        {"alarm pane kind", [](const ChannelPlayState& s) { return (s.windowKinds & 2) != 0; },
         [](ChannelPlayState& s, bool on) { s.windowKinds = on ? s.windowKinds | 2 : s.windowKinds & ~2; }},
    };
    constexpr int kRounds = 20000;
    std::atomic<int> ready{0};
    // Each thread counts in its own element, and the counts are read after the joins, so plain
    // ints are enough.
    int lost[3] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&, t] {
            const Field& field = fields[t];
            ready.fetch_add(1);
            // Waiting until all three threads have arrived makes their edits overlap instead of
            // running one after the other.
            while (ready.load() < 3)
                std::this_thread::yield();
            for (int round = 0; round < 2 * kRounds; ++round) {
                const bool on = round % 2 == 0; // set, then clear again
                dc->EditChannelPlayState(key, [&](ChannelPlayState& s) {
                    // Rounds alternate between set and clear, so the field should now hold the
                    // opposite of what this round wants. If round 1, which clears, finds it clear
                    // already, the set of round 0 was lost.
                    if (field.isSet(s) == on) // this thread's last change did not stay
                        ++lost[t];
                    field.put(s, on);
                    return true;
                });
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < 3; ++t)
        EXPECT_EQ(lost[t], 0) << fields[t].name;
    ChannelPlayState s;
    ASSERT_TRUE(dc->GetChannelPlayState(key, &s));
    EXPECT_EQ(s.opened, 1);
    // Each thread makes 40000 edits and the last, round 39999, clears; both bits must be gone and
    // the answer no longer awaited.
    EXPECT_EQ(s.windowKinds, 0);
    EXPECT_EQ(s.openAnswered, 1);

    // An edit that keeps nothing writes nothing: an absent channel stays absent.
    EXPECT_FALSE(dc->EditChannelPlayState("3:9", [](ChannelPlayState& s) {
        s.opened = 1;
        return false;
    }));
    EXPECT_FALSE(dc->GetChannelPlayState("3:9", &s));
}

TEST_F(ChannelDataTest, PresetsAndTours) {
    for (int p : {1, 2, 3})
        dc->AddOrUpdatePreset("1:0", Point(p));
    auto list = std::make_unique<PtzPresetList>();
    std::memset(list.get(), 0, sizeof *list);
    list->count = 2;
    list->points[0] = Point(2, "new name");
    list->points[1] = Point(4);
    // Presets are merged by number: 2 takes the new name, 4 is added, and 1 and 3 stay although
    // the new list lacks them.
    dc->SetPresets("1:0", *list);
    EXPECT_EQ(Presets("1:0"), (QList<int>{1, 2, 3, 4}));
    PtzPoint found;
    ASSERT_TRUE(dc->FindPreset("1:0", 2, &found));
    EXPECT_STREQ(found.name, "new name");

    list->count = 0;
    // An empty list is still recorded, so the channel counts as having presets known, with none in
    // them.
    dc->SetPresets("2:0", *list);
    EXPECT_TRUE(dc->HasPresets("2:0"));
    EXPECT_EQ(Presets("2:0"), QList<int>());
    // All 256 numbers differ, so merging cannot shrink the list and the size shows where the count
    // was cut.
    for (int i = 0; i < 256; ++i)
        list->points[i] = Point(i);
    list->count = 100000; // a bad count is bounded
    dc->SetPresets("3:0", *list);
    EXPECT_EQ(Presets("3:0").size(), 256);

    // A tour may visit a preset more than once, so tour 1 now runs 5, 6, 5.
    for (int p : {5, 6, 5}) {
        PtzTourPoint tp;
        tp.tour = 1;
        tp.point = Point(p);
        dc->AddTourPoint("1:0", tp);
    }
    // Preset 5 goes into the channel's list as well, so that it has to vanish from both places:
    // the list returns to 1 to 4, and the tour loses both its visits and keeps 6.
    dc->AddOrUpdatePreset("1:0", Point(5));
    dc->DeletePreset("1:0", Point(5));
    dc->DeletePresetFromTours("1:0", Point(5));
    EXPECT_EQ(Presets("1:0"), (QList<int>{1, 2, 3, 4}));
    auto tour = std::make_unique<PtzTour>();
    std::memset(tour.get(), 0, sizeof *tour);
    dc->GetTourPoints("1:0", 1, tour.get());
    ASSERT_EQ(tour->pointCount, 1);
    EXPECT_EQ(tour->points[0].preset, 6);

    auto tours = std::make_unique<PtzTourList>();
    std::memset(tours.get(), 0, sizeof *tours);
    // Tours are replaced, not merged like presets: tour 1 still held a point before this call and
    // is expected empty after it.
    dc->SetTours("1:0", *tours);
    EXPECT_TRUE(dc->HasTours("1:0"));
    QList<PtzPoint> points;
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(dc->GetTourPointList("1:0", t, &points), 0);

    tours->tourCount = 1000; // bounded to 32 tours of at most 64 points
    tours->tours[0].tour = 2;
    tours->tours[0].pointCount = 255;
    dc->SetTours("1:0", *tours);
    EXPECT_EQ(dc->GetTourPointList("1:0", 2, &points), 64);
    PtzTourPoint first;
    first.tour = 2;
    // The last argument is the point's index. Index 0 removes one point, while 500 lies past the
    // end and is ignored, so 64 becomes 63.
    dc->DeleteTourPoint("1:0", first, 0);
    dc->DeleteTourPoint("1:0", first, 500);
    EXPECT_EQ(dc->GetTourPointList("1:0", 2, &points), 63);
    // Clearing removes the channel's entry itself, unlike storing an empty list, after which
    // HasTours was still true.
    dc->ClearTours("1:0");
    EXPECT_FALSE(dc->HasTours("1:0"));

    PtzRunState run;
    run.mode = 4;
    EXPECT_EQ(dc->GetPtzRunState("1:0", &run), -1);
    // A failed read leaves the caller's struct as it was, so the mode set beforehand is still 4.
    EXPECT_EQ(run.mode, 4);
    dc->SetPtzRunState("1:0", run);
    PtzRunState back;
    EXPECT_EQ(dc->GetPtzRunState("1:0", &back), 0);
    EXPECT_EQ(back.mode, 4);
}

// The steps build on each other, so their order matters: whether an answer is kept depends on what
// the same address is already listed under.
TEST_F(ChannelDataTest, SearchAnswersByMaker) {
    const struct {
        DeviceSearchResult answer;
        const char* effect;
    } steps[] = {
        {Answer(2, "10.0.0.1", "first"), "kept"},
        {Answer(2, "10.0.0.1", "second"), "replaces the first"},
        {Answer(1, "10.0.0.1"), "dropped: listed under maker 2"},
        {Answer(11, "10.0.0.2"), "kept"},
        {Answer(3, "10.0.0.2"), "dropped: listed under maker 11"},
        {Answer(3, "10.0.0.3", "a"), "kept"},
        {Answer(3, "10.0.0.3", "b"), "replaces"},
        {Answer(0, "10.0.0.4", "a"), "kept"},
        {Answer(0, "10.0.0.4", "b"), "dropped: the first stays"},
    };
    for (const auto& s : steps)
        dc->AddSearchResult(s.answer);
    // Maker 1 ends with no entries, because its one answer came from an address already listed
    // under maker 2.
    const struct {
        int fac;
        QList<QByteArray> names;
    } expected[] = {{0, {"a"}}, {1, {}}, {2, {"second"}}, {3, {"b"}}, {11, {""}}};
    for (const auto& e : expected) {
        QList<QByteArray> names;
        DeviceSearchResult r;
        // A walk starts with the First call and goes on with Next for the same maker until the
        // result is no longer 0.
        for (int rc = dc->GetFirstSearchResult(&r, e.fac); rc == 0; rc = dc->GetNextSearchResult(&r, e.fac))
            names.append(QByteArray(r.name));
        EXPECT_EQ(names, e.names) << e.fac;
    }
    // A step past the end returns -1 and must not touch the record passed in.
    DeviceSearchResult keep = Answer(9, "unchanged");
    EXPECT_EQ(dc->GetNextSearchResult(&keep, 2), -1);
    EXPECT_STREQ(keep.address, "unchanged");

    DEVICE_INFO d;
    std::strcpy(d.Adress, "10.0.0.3");
    // The device is matched by its address alone and takes over the maker found there, here 3.
    EXPECT_EQ(dc->FillDeviceFromSearch(&d), 0);
    EXPECT_EQ(d.DevFac, 3);
    std::strcpy(d.Adress, "10.9.9.9");
    EXPECT_EQ(dc->FillDeviceFromSearch(&d), -1);
}

TEST_F(ChannelDataTest, ReaddressingAnswers) {
    dc->AddSearchResult(Answer(2, "10.0.0.1"));
    RQ_NET_CONFIGURE settings;
    std::memset(&settings, 'x', sizeof settings); // the address field is not terminated within 20 bytes
    std::memcpy(settings.address, "192.168.1.64xxxxxxxx", 20);
    settings.address[12] = '\0';
    settings.port = 8001;
    EXPECT_EQ(dc->UpdateSearchResultAddress("10.0.0.9", settings), -1);
    ASSERT_EQ(dc->UpdateSearchResultAddress("10.0.0.1", settings), 0);
    // The address is the key: the entry is found although it is stored under maker 2 and the
    // request says 0.
    DeviceSearchResult r = Answer(0, "192.168.1.64");
    ASSERT_EQ(dc->GetSearchResultByAddress(&r), 0);
    EXPECT_EQ(r.port, 8001);
    // The new address must also reach the raw network block: its four parts as bytes 64 to 67 and
    // the port as a 32-bit int at byte 80.
    EXPECT_EQ(r.netConfig.bytes[64], 192);
    EXPECT_EQ(r.netConfig.bytes[65], 168);
    EXPECT_EQ(r.netConfig.bytes[66], 1);
    EXPECT_EQ(r.netConfig.bytes[67], 64);
    int32_t port = 0;
    std::memcpy(&port, r.netConfig.bytes + 80, 4);
    EXPECT_EQ(port, 8001);

    // This text uses all 20 bytes of the field, so the update has to stop there by itself and
    // still keep the last digit.
    std::memcpy(settings.address, "10.1.2.3.4.5.6.7.8.9", 20); // 20 bytes, no terminator
    ASSERT_EQ(dc->UpdateSearchResultAddress("192.168.1.64", settings), 0);
    r = Answer(0, "10.1.2.3.4.5.6.7.8.9");
    EXPECT_EQ(dc->GetSearchResultByAddress(&r), 0);

    // Now the other way round: the four bytes of the network block become the entry's address
    // text, 172.16.0.9.
    RQ_CONFIG_NET_COMMON net = {};
    net.bytes[64] = 172;
    net.bytes[65] = 16;
    net.bytes[66] = 0;
    net.bytes[67] = 9;
    ASSERT_EQ(dc->UpdateSearchResultNet("10.1.2.3.4.5.6.7.8.9", net), 0);
    r = Answer(0, "172.16.0.9");
    EXPECT_EQ(dc->GetSearchResultByAddress(&r), 0);
}

// A whole walk on another thread, between two steps of a walk, changes nothing for the first.
TEST_F(ChannelDataTest, WalksOnTwoThreadsKeepTheirOwnPositions) {
    // The numbers go in out of order on purpose: adapter records are expected sorted by maker
    // number (1, 4, 6), search results in order of arrival (4, 1, 6).
    for (int fac : {4, 1, 6}) {
        SdkInfo sdk;
        sdk.fac = fac;
        dc->AddSdkInfo(fac, sdk);
        dc->AddSearchResult(Answer(2, QByteArray::number(fac).prepend("10.0.0.").constData(), "x"));
    }
    const struct {
        const char* name;
        std::function<int(int*)> first, next; // 0 and the entry's number, or -1 at the end
        QList<int> expected;
    } walks[] = {
        {"adapter records",
         [this](int* n) {
             SdkInfo s;
             const int r = dc->GetFirstSdkInfo(&s);
             *n = s.fac;
             return r;
         },
         [this](int* n) {
             SdkInfo s;
             const int r = dc->GetNextSdkInfo(&s);
             *n = s.fac;
             return r;
         },
         {1, 4, 6}},
        {"search results",
         [this](int* n) {
             DeviceSearchResult r;
             const int rc = dc->GetFirstSearchResult(&r, 2);
             *n = QByteArray(r.address).mid(7).toInt();
             return rc;
         },
         [this](int* n) {
             DeviceSearchResult r;
             const int rc = dc->GetNextSearchResult(&r, 2);
             *n = QByteArray(r.address).mid(7).toInt();
             return rc;
         },
         {4, 1, 6}},
    };
    for (const auto& w : walks) {
        QList<int> here, there;
        int n = 0;
        ASSERT_EQ(w.first(&n), 0) << w.name;
        here.append(n);
        // The other thread walks to the end and is joined before this walk takes its second step.
        // With one shared position the loop below would find nothing left, and here would hold a
        // single entry.
        std::thread([&] {
            int m = 0;
            for (int rc = w.first(&m); rc == 0; rc = w.next(&m))
                there.append(m);
        }).join();
        while (w.next(&n) == 0)
            here.append(n);
        EXPECT_EQ(here, w.expected) << w.name;
        EXPECT_EQ(there, w.expected) << w.name;
    }
}

TEST_F(ChannelDataTest, SaveUserInfoAndTheRememberedPassword) {
    QTemporaryDir root;
    // With bin as the program folder, "../User" is the User folder under the temporary root, which
    // does not exist until mkpath below.
    AppPaths::SetProgramFolder(root.filePath(QStringLiteral("bin")));
    dc->SetCurrentUser(QStringLiteral("admin"), root.filePath(QStringLiteral("home/admin")));
    dc->GetUserCard()->UserName = "admin";
    dc->GetUserCard()->UserType = 1;
    dc->GetUserCard()->UserPassword = "ABCDEF0123456789";
    EXPECT_EQ(dc->SaveUserInfo(false), -1); // no ../User beside the program, but the card is saved
    EXPECT_TRUE(QFile::exists(root.filePath(QStringLiteral("home/admin/userinfo.xml"))));
    QDir(root.path()).mkpath(QStringLiteral("User"));
    EXPECT_EQ(dc->SaveUserInfo(true), 0);
    {
        // The inner scope closes this QSettings before the next save changes the file; a new
        // object then reads the result.
        QSettings ini(root.filePath(QStringLiteral("User/Config.ini")), QSettings::IniFormat);
        EXPECT_EQ(ini.value(QStringLiteral("Login/PW")).toString(), QStringLiteral("ABCDEF0123456789"));
    }
    EXPECT_EQ(dc->SaveUserInfo(false), 0);
    QSettings ini(root.filePath(QStringLiteral("User/Config.ini")), QSettings::IniFormat);
    EXPECT_FALSE(ini.value(QStringLiteral("Login/RemeberPW")).toBool());
    // With remember password off no kept password stays behind.
    EXPECT_FALSE(ini.contains(QStringLiteral("Login/PW")));
    // The program folder is set for the whole process, so it is reset for the tests that follow.
    // The checks above are EXPECT ones, which do not leave the test early, so this line is reached
    // even when one fails.
    AppPaths::SetProgramFolder(QString());
}
