/*
 * Checks the shared RuntimeState instance: its play windows, its queues of requests, events and
 * linkages, its notice pool and its message router. The fixture fetches the instance for each test
 * and releases it afterwards, and the tests count on that, since they expect ids to start at 1.
 * Most checks run on one thread; one test drives the id counters, event queue and notice pool from
 * two. The router is replaced by a local class that counts its living objects, which makes
 * ownership visible.
 */
#include "RuntimeState.h"

#include <QSet>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {
// Sets only the code, which the tests use as a marker to recognise a message when it comes back.
CommandMessage Message(int code) {
    CommandMessage m;
    m.code = code;
    return m;
}

class RuntimeStateTest : public ::testing::Test {
protected:
    void TearDown() override { RuntimeState::ReleaseInstance(); }
    // Runs whenever a fixture object is built, and GoogleTest builds a new one for each test, so
    // this follows the release made by the test before.
    RuntimeState* rs = RuntimeState::GetInstance();
};
} // namespace

TEST_F(RuntimeStateTest, PlayWindowTable) {
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(rs->GetPreviewWndInfo(i)->nWndNo, i);
    for (int i = 0; i < 9; ++i) {
        ASSERT_EQ(rs->GetAlarmWndInfo(i)->nWndNo, i);
        ASSERT_EQ(rs->GetPlaybackWndInfo(i)->nWndNo, i);
    }
    // The three kinds of window must not share records: 64 preview, 9 alarm and 9 playback windows
    // make 82 different pointers.
    QSet<CPlayWndInfo*> distinct;
    for (int i = 0; i < 64; ++i)
        distinct.insert(rs->GetPreviewWndInfo(i));
    for (int i = 0; i < 9; ++i)
        distinct << rs->GetAlarmWndInfo(i) << rs->GetPlaybackWndInfo(i);
    EXPECT_EQ(distinct.size(), 82);
    // The first index on either side of the valid range gives null rather than a neighbouring
    // record.
    for (int bad : {-1, 64})
        EXPECT_EQ(rs->GetPreviewWndInfo(bad), nullptr);
    for (int bad : {-1, 9}) {
        EXPECT_EQ(rs->GetAlarmWndInfo(bad), nullptr);
        EXPECT_EQ(rs->GetPlaybackWndInfo(bad), nullptr);
    }
    rs->BindPlaybackWnd(nullptr, 77, 9); // ignored
    rs->BindPlaybackWnd(nullptr, 77, 8);
    EXPECT_EQ(rs->GetPlaybackWndInfo(8)->m_hWnd, 77u);
    EXPECT_EQ(rs->m_nPtzSpeed, 8);

    // Live lookups skip idle and playback panes and take the lowest live one.
    CPlayWndInfo* p5 = rs->GetPreviewWndInfo(5);
    CPlayWndInfo* p9 = rs->GetPreviewWndInfo(9);
    CPlayWndInfo* p2 = rs->GetPreviewWndInfo(2);
    for (CPlayWndInfo* p : {p5, p9, p2}) {
        p->m_nDevID = 3;
        p->m_nChannel = 1;
    }
    // All three panes match device 3, channel 1. Pane 2 has the lowest number but is in mode 2, so
    // the lookup has to pass it over and choose 5 before 9.
    p5->m_nMode = p9->m_nMode = 1;
    p2->m_nMode = 2;
    EXPECT_EQ(rs->FindLivePreviewWnd(3, 1), p5);
    EXPECT_EQ(rs->FindLivePreviewWnd(3, 2), nullptr);
    CPlayWndInfo* b = rs->GetPlaybackWndInfo(4);
    b->m_nDevID = 3;
    b->m_nChannel = 1;
    // Mode 1 does not count as busy for a playback pane, though it counts as live for a preview
    // pane; mode 3 does.
    b->m_nMode = 1;
    EXPECT_EQ(rs->FindBusyPlaybackWnd(3, 1), nullptr);
    b->m_nMode = 3;
    EXPECT_EQ(rs->FindBusyPlaybackWnd(3, 1), b);
}

TEST_F(RuntimeStateTest, PlayWindowRecord) {
    CPlayWndInfo a(4), b(7);
    a.m_hWnd = 11;
    b.m_hWnd = 22;
    a.m_nDevID = 3;
    a.m_nChannel = 2;
    a.m_nStreamType = 1;
    a.m_nSpeed = 2048;
    a.m_strTitle = QStringLiteral("Gate");
    a.m_bSoundOn = 1;
    // The copy takes over the stream, speed and title, while b keeps its own number and window
    // handle, and the sound flag stays off.
    b.CopyFrom(a);
    EXPECT_EQ(b.nWndNo, 7);
    EXPECT_EQ(b.m_hWnd, 22u);
    EXPECT_EQ(b.m_nSpeed, 2048);
    EXPECT_EQ(b.m_strTitle, QStringLiteral("Gate"));
    EXPECT_EQ(b.m_bSoundOn, 0);
    EXPECT_TRUE(b.IsSameStream(a));
    EXPECT_TRUE(b.IsChannel(3, 2));

    std::vector<uint32_t> day(CPlayWndInfo::kTimelineEntries, 0x80);
    a.SaveDayTimeline(day.data());
    // The pointer is kept to show that SaveLastFrame writes into the buffer SaveDayTimeline made:
    // the address stays the same and entry 100 changes to 5.
    const uint32_t* buffer = a.DayTimeline();
    day[100] = 5;
    a.SaveLastFrame(day.data());
    EXPECT_EQ(a.DayTimeline(), buffer);
    EXPECT_EQ(a.DayTimeline()[100], 5u);
    // Reset drops the timeline and puts stream settings back to their defaults, but number 4 and
    // handle 11 stay, as they belong to the pane and not to the stream.
    a.Reset();
    EXPECT_EQ(a.DayTimeline(), nullptr);
    EXPECT_EQ(a.m_nSpeed, 1024);
    EXPECT_EQ(a.m_nFunctionMode, -1);
    EXPECT_TRUE(a.m_strTitle.isEmpty());
    EXPECT_EQ(a.nWndNo, 4);
    EXPECT_EQ(a.m_hWnd, 11u);
    // A failed lookup must leave the caller's text alone, which a preset value makes visible.
    QString name = QStringLiteral("keep");
    EXPECT_FALSE(b.GetDeviceName(&name));
    EXPECT_EQ(name, QStringLiteral("keep"));
}

TEST_F(RuntimeStateTest, RequestsEventsAndLinkages) {
    CommandMessage request = Message(152);
    // The id is written into the message passed in, and NextRequestId draws from the same counter,
    // hence 1 and then 2.
    rs->RegisterRequest(&request);
    EXPECT_EQ(request.requestId, 1);
    EXPECT_EQ(rs->NextRequestId(), 2);
    CommandMessage out = Message(0);
    EXPECT_EQ(rs->TakeRequest(1, &out), 0);
    EXPECT_EQ(out.code, 152);
    // Taking a request removes it. The 9 shows that the failed second take does not write to the
    // output, which would otherwise still hold 152.
    out.code = 9;
    EXPECT_EQ(rs->TakeRequest(1, &out), -1);
    EXPECT_EQ(out.code, 9);

    for (int code : {1, 2, 3})
        rs->PostEvent(Message(code));
    for (int code : {1, 2, 3}) {
        ASSERT_EQ(rs->TakeFirstEvent(&out), 0);
        EXPECT_EQ(out.code, code);
    }
    EXPECT_EQ(rs->TakeFirstEvent(&out), -1);
    // Still the last event taken, since an empty queue leaves the output alone.
    EXPECT_EQ(out.code, 3);

    PendingLinkage link;
    link.deviceId = 3;
    link.alarmType = 1;
    const int id = rs->AddPendingLinkage(&link);
    EXPECT_EQ(link.linkageId, id);
    PendingLinkage taken;
    EXPECT_EQ(rs->TakePendingLinkage(id, &taken), 0);
    EXPECT_EQ(taken.deviceId, 3);
    EXPECT_EQ(rs->TakePendingLinkage(id, &taken), -1);
}

TEST_F(RuntimeStateTest, NoticePoolReuse) {
    NoticeRecord* a = rs->AllocNoticeRecord();
    NoticeRecord* b = rs->AllocNoticeRecord();
    EXPECT_EQ(a->noticeId, 1u);
    EXPECT_EQ(b->noticeId, 2u);
    // Ids belong to pool records: freeing 1 makes the next allocation return the same record with
    // id 1, and only then does a new id, 3, appear. The record stays readable after the free, with
    // its read flag set.
    EXPECT_TRUE(rs->FreeNoticeRecord(1));
    EXPECT_EQ(a->readFlag, 1);
    EXPECT_FALSE(rs->FreeNoticeRecord(1));
    EXPECT_EQ(rs->FindNoticeRecord(1), nullptr);
    NoticeRecord* again = rs->AllocNoticeRecord();
    EXPECT_EQ(again, a);
    EXPECT_EQ(rs->FindNoticeRecord(1), a);
    EXPECT_EQ(rs->AllocNoticeRecord()->noticeId, 3u);
}

// A notice is read and acknowledged under the pool's lock, and only while its id still names it.
TEST_F(RuntimeStateTest, NoticeReadAndAcknowledgeFollowTheNotice) {
    NoticeRecord fields;
    fields.noticeId = 77; // the pool's own id wins
    fields.deviceId = 5;
    fields.channel = 2;
    fields.noticeType = 1;
    fields.time = 1000;
    NoticeRecord* record = rs->AllocNoticeRecord(fields);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->noticeId, 1u);
    NoticeRecord copy;
    EXPECT_EQ(rs->ReadNoticeRecord(1, &copy), record);
    EXPECT_EQ(copy.deviceId, 5);
    EXPECT_EQ(copy.time, 1000);
    // Kept as the caller's view of the first notice, to be tried again once id 1 names another
    // one.
    const NoticeRecord first = copy;
    EXPECT_TRUE(rs->AcknowledgeNotice(first));
    EXPECT_EQ(record->readFlag, 1);

    // Released and handed out again for another notice under the same id.
    ASSERT_TRUE(rs->FreeNoticeRecord(1));
    EXPECT_EQ(rs->ReadNoticeRecord(1, &copy), nullptr);
    EXPECT_FALSE(rs->AcknowledgeNotice(first));
    // Only the time differs from the first notice, so the stale copy matches in id but must still
    // be refused.
    fields.time = 1001;
    NoticeRecord* later = rs->AllocNoticeRecord(fields);
    EXPECT_EQ(later->noticeId, 1u);
    EXPECT_EQ(later->readFlag, 0);
    EXPECT_FALSE(rs->AcknowledgeNotice(first));
    EXPECT_EQ(later->readFlag, 0);
    // Each case changes one field of the copy: 1 time, 2 type, 3 device, 4 channel. Case 0 changes
    // none of them and must compare as the same notice.
    const struct {
        int field;
        bool same;
    } cases[] = {{0, true}, {1, false}, {2, false}, {3, false}, {4, false}};
    for (const auto& c : cases) {
        NoticeRecord other = *later;
        if (c.field == 1)
            other.time += 1;
        else if (c.field == 2)
            other.noticeType += 1;
        else if (c.field == 3)
            other.deviceId += 1;
        else if (c.field == 4)
            other.channel += 1;
        other.readFlag = 1; // the read flag is no part of the notice
        EXPECT_EQ(SameNotice(other, *later), c.same) << c.field;
    }
}

// Two threads post and register at once: ids stay unique, each thread's events keep their order,
// and the notice pool is used from both.
TEST_F(RuntimeStateTest, TwoThreads) {
    const int perThread = 2000;
    std::vector<int32_t> ids[2];
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        // perThread needs no capture, being a constant known at compile time. Each thread appends
        // only to its own list in ids, so the lists need no lock.
        threads.emplace_back([this, t, &ids] {
            for (int i = 0; i < perThread; ++i) {
                // The code carries the thread number and param1 the position, which lets the drain
                // loop below check the order per thread.
                CommandMessage m = Message(t);
                m.param1 = i;
                rs->RegisterRequest(&m);
                ids[t].push_back(m.requestId);
                ids[t].push_back(rs->NextRequestId());
                rs->PostEvent(m);
                NoticeRecord* n = rs->AllocNoticeRecord();
                rs->m_nActiveLiveWnd = i % 64;
                rs->FreeNoticeRecord(n->noticeId);
            }
        });
    }
    // Both threads have to end before the id lists are read and the queue is drained.
    for (auto& t : threads)
        t.join();
    QSet<int32_t> all;
    for (const auto& list : ids)
        for (int32_t id : list)
            all.insert(id);
    // Each pass draws two ids, one by RegisterRequest and one by NextRequestId: 2 threads * 2000
    // passes * 2 = 8000. A repeated id would make the set smaller.
    EXPECT_EQ(all.size(), 4 * perThread);
    int next[2] = {0, 0};
    CommandMessage out;
    // Events of the two threads may interleave in any way; only the order within one thread is
    // checked.
    while (rs->TakeFirstEvent(&out) == 0) {
        ASSERT_EQ(out.param1, next[out.code]);
        ++next[out.code];
    }
    EXPECT_EQ(next[0], perThread);
    EXPECT_EQ(next[1], perThread);
}

namespace {
// A router that records what reaches it and whether it still exists.
class RecordingRouter : public CommandRouter {
public:
    explicit RecordingRouter(int* alive) : m_alive(alive) { ++*m_alive; }
    ~RecordingRouter() override { --*m_alive; }
    void PostFromUi(const CommandMessage& message) override { posted.append(message.code); }
    void SetUiCallback(UiCallback, void* user) override { callbackUser = user; }
    QList<int> posted;
    void* callbackUser = nullptr;

private:
    // Points to a counter local to the test, so the router must be gone before the test body ends;
    // TearDown runs too late for that.
    int* m_alive;
};
} // namespace

TEST_F(RuntimeStateTest, RouterComesFromTheInstalledFactory) {
    // Without a factory nothing is made and posts are dropped.
    EXPECT_EQ(rs->GetLogicMdl(), nullptr);
    EXPECT_FALSE(rs->PostToLogicMdl(Message(7)));

    int alive = 0;
    int made = 0;
    // The factory holds references to made and alive, so it must not be called after the test body
    // has ended.
    rs->SetLogicMdlFactory([&]() -> CommandRouter* {
        ++made;
        return new RecordingRouter(&alive);
    });
    // The router is made on first use and then kept, which is why made stays at 1 after the second
    // call.
    CommandRouter* router = rs->GetLogicMdl();
    ASSERT_NE(router, nullptr);
    EXPECT_EQ(rs->GetLogicMdl(), router);
    EXPECT_EQ(made, 1);
    int marker = 0;
    router->SetUiCallback(nullptr, &marker);
    EXPECT_TRUE(rs->PostToLogicMdl(Message(7)));
    EXPECT_TRUE(rs->PostToLogicMdl(Message(8)));
    EXPECT_EQ(static_cast<RecordingRouter*>(router)->posted, (QList<int>{7, 8}));
    EXPECT_EQ(static_cast<RecordingRouter*>(router)->callbackUser, &marker);

    // Release deletes it; the next use makes another.
    rs->ReleaseLogicMdl();
    EXPECT_EQ(alive, 0);
    // Posting does not make a router, unlike GetLogicMdl: made reaches 2 only through the next
    // line.
    EXPECT_FALSE(rs->PostToLogicMdl(Message(9)));
    ASSERT_NE(rs->GetLogicMdl(), nullptr);
    EXPECT_EQ(made, 2);

    // A router put in place replaces (and deletes) the one there and is not made again.
    auto* own = new RecordingRouter(&alive);
    // RuntimeState takes ownership here. Two routers exist just before the call; alive falls back
    // to 1 because the replaced one is deleted.
    rs->SetLogicMdl(own);
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(rs->GetLogicMdl(), own);
    EXPECT_EQ(made, 2);
    rs->ReleaseLogicMdl();
    EXPECT_EQ(alive, 0);
}
