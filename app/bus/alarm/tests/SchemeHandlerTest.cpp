// The monitor scheme's hands on the live grid: what it reads from the live pane records and what it
// asks of the live-view facade, over the installation's demo devices with a recording main window.
#include "CProjectCommandHandler.h"
#include "LiveViewFixture.h"
#include "XMLChannel.h"

namespace {

constexpr int kMissing = RuntimeState::kLivePanes; // no such live pane

// What a pane shows before the call: idle, or live video of a window kind.
struct PaneState {
    int mode; // 0 idle, 1 live, 2 remote playback
    int kind; // window kind of live video
    int deviceId;
    int channel;
};
const PaneState kIdle{0, 0, 0, 0};

class SchemeHandlerTest : public LiveViewFixture {
protected:
    void TearDown() override {
        CProjectCommandHandler::ReleaseInstance();
        LiveViewFixture::TearDown();
    }
    static void Put(int pane, const PaneState& s) {
        if (pane == kMissing)
            return;
        auto lock = RuntimeState::GetInstance()->LockPlayWnds();
        if (s.mode == 0) {
            PaneOf(pane, 1)->Reset();
            return;
        }
        ShowInPane(pane, s.deviceId, s.channel, 0, s.kind);
        PaneOf(pane, 1)->m_nMode = s.mode;
    }
    static XMLChannel Entry(int deviceId, int channel, int streamType) {
        XMLChannel entry;
        entry.deviceId = deviceId;
        entry.channelNo = channel;
        entry.subStream = streamType;
        entry.timeSpan = 5;
        return entry;
    }
    CProjectCommandHandler* handler = CProjectCommandHandler::GetInstance();
};

TEST_F(SchemeHandlerTest, PanesTakenAndShownAsThePaneRecordsSay) {
    struct Row {
        const char* name;
        int pane;
        PaneState state;
        bool taken;
        const char* camera;
    };
    const Row rows[] = {
        {"idle", 0, kIdle, false, "0:0"},
        {"opened by the scheme", 1, {1, 3, kDvr, 2}, false, "2:2"},
        {"opened by the operator", 2, {1, 1, kCamera, 0}, true, "3:0"},
        {"remote playback", 3, {2, 0, kDvr, 1}, true, "2:1"},
        {"missing record", kMissing, kIdle, true, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Put(row.pane, row.state);
        EXPECT_EQ(handler->IsWindowTaken(row.pane), row.taken);
        EXPECT_EQ(handler->GetWindowCamera(row.pane), QByteArray(row.camera));
    }
    EXPECT_TRUE(host.TakePosts().isEmpty());
}

TEST_F(SchemeHandlerTest, OpensWithTheSchemesWindowKindOnlyWhenThePaneShowsAnotherChannel) {
    SetOnline(kDvr);
    struct Row {
        const char* name;
        int pane;
        PaneState state;
        int result;
        QList<int> codes; // posted, in order
    };
    const Row rows[] = {
        {"missing record", kMissing, kIdle, -1, {}},
        {"idle pane", 0, kIdle, 0, {160}},
        {"already shows the channel", 1, {1, 3, kDvr, 1}, 0, {}},
        {"shows the operator's view of the channel", 2, {1, 1, kDvr, 1}, 0, {}},
        {"another channel", 3, {1, 3, kDvr, 2}, 0, {152, 160}},
        {"another device", 4, {1, 3, kCamera, 1}, 0, {152, 160}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Put(row.pane, row.state);
        const XMLChannel entry = Entry(kDvr, 1, 2);
        EXPECT_EQ(handler->OpenCameraInWindow(&entry, row.pane), row.result);
        const QList<CommandMessage> posts = host.TakePosts();
        QList<int> codes;
        for (const CommandMessage& m : posts)
            codes.append(m.code);
        EXPECT_EQ(codes, row.codes);
        if (!codes.isEmpty() && codes.last() == 160) {
            const CommandMessage& open = posts.last();
            EXPECT_EQ(open.deviceId, kDvr);
            EXPECT_EQ(open.param1, 1);
            EXPECT_EQ(open.param2, 2);
            EXPECT_EQ(open.param3, 3);
            EXPECT_EQ(open.param8, row.pane);
            EXPECT_FALSE(handler->IsWindowTaken(row.pane)); // the scheme's pane now
            EXPECT_EQ(handler->GetWindowCamera(row.pane), "2:1");
        }
    }
    // A device that is not logged in: the open waits behind a login that keeps out of the log.
    const XMLChannel entry = Entry(kCamera, 0, 0);
    EXPECT_EQ(handler->OpenCameraInWindow(&entry, 5), 0);
    const QList<CommandMessage> posts = host.TakePosts();
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts[0].code, 202);
    EXPECT_EQ(posts[0].param1, 1);
    CommandMessage parked;
    ASSERT_EQ(live->TakeParkedRequest(posts[0].linkId, &parked), 0);
    EXPECT_EQ(parked.param3, 3);
    EXPECT_EQ(parked.param8, 5);
}

TEST_F(SchemeHandlerTest, ClosesPanesUnlessTheOperatorShowsThatChannel) {
    struct Row {
        const char* name;
        int pane;
        PaneState state;
        bool closed;
    };
    const Row rows[] = {
        {"missing record", kMissing, kIdle, false},
        {"idle pane", 0, kIdle, true},
        {"opened by the scheme", 1, {1, 3, kDvr, 1}, true},
        {"the operator's view of the channel", 2, {1, 1, kDvr, 1}, false},
        {"the operator's view of another channel", 3, {1, 1, kDvr, 2}, true},
        {"remote playback", 4, {2, 0, kDvr, 1}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Put(row.pane, row.state);
        EXPECT_EQ(handler->CloseWindowUnlessUserView(kDvr, 1, row.pane), 0);
        const QList<CommandMessage> posts = host.TakePosts();
        ASSERT_EQ(posts.size(), row.closed ? 1 : 0);
        if (row.closed) {
            EXPECT_EQ(posts[0].code, 152);
            EXPECT_EQ(posts[0].param2, row.pane);
            EXPECT_EQ(posts[0].deviceId, row.state.deviceId);
            EXPECT_EQ(handler->GetWindowCamera(row.pane), "0:0");
        }
    }
}

TEST_F(SchemeHandlerTest, ClosesTheFirstPanesWhateverTheyShow) {
    Put(1, {1, 1, kCamera, 0});
    EXPECT_EQ(handler->CloseWindows(3), 0);
    const QList<CommandMessage> posts = host.TakePosts();
    ASSERT_EQ(posts.size(), 3);
    for (int pane = 0; pane < 3; ++pane) {
        EXPECT_EQ(posts[pane].code, 152);
        EXPECT_EQ(posts[pane].param2, pane);
    }
    EXPECT_EQ(posts[1].deviceId, kCamera);
    EXPECT_EQ(handler->GetWindowCamera(1), "0:0");
    EXPECT_EQ(handler->Reserved(1, 2, 3, 4), 0);
    EXPECT_TRUE(host.TakePosts().isEmpty());
}

// The singleton's runner acts on the grid through it: a pass opens the task's first channel.
TEST_F(SchemeHandlerTest, RunnerOfTheSingletonDrivesTheLiveGrid) {
    SetOnline(kDvr);
    XMLTask task(1, "t", 0);
    task.SetWindowCount(2);
    task.GetWindow(0)->AddChannel(kDvr, 3, 0, 5, -1);
    Put(1, {1, 1, kCamera, 0}); // the operator's
    CProcessMonitorProject* runner = handler->Runner();
    runner->SetScheme(&task, false);
    runner->Tick();
    QList<CommandMessage> posts = host.TakePosts();
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts[0].code, 160);
    EXPECT_EQ(posts[0].param8, 0);
    EXPECT_TRUE(runner->Stop());
    posts = host.TakePosts();
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts[0].code, 152);
    EXPECT_EQ(posts[0].param2, 0);
    EXPECT_EQ(handler->GetWindowCamera(1), "3:0");
}

// A scheme that closed the operator's panes to start gives their cameras back when it is switched off;
// a pane the operator filled meanwhile keeps what it shows.
TEST_F(SchemeHandlerTest, SwitchedOffSchemeGivesTheOperatorsCamerasBack) {
    SetOnline(kDvr);
    SetOnline(kCamera);
    XMLTask task(1, "t", 0);
    task.SetWindowCount(3);
    task.GetWindow(0)->AddChannel(kDvr, 3, 0, 5, -1);
    task.GetWindow(1)->AddChannel(kDvr, 2, 0, 5, -1);
    Put(1, {1, 1, kCamera, 0}); // the operator's
    Put(2, {1, 1, kDvr, 1});    // the operator's, filled again below
    CProcessMonitorProject* runner = handler->Runner();
    runner->SetScheme(&task, true);
    runner->Tick();
    EXPECT_EQ(handler->GetWindowCamera(1), "2:2");
    host.TakePosts();
    Put(2, {1, 1, kDvr, 0}); // the operator opens another channel in pane 2 while the scheme runs
    EXPECT_TRUE(runner->Stop());
    QList<CommandMessage> opens;
    for (const CommandMessage& m : host.TakePosts())
        if (m.code == 160)
            opens.append(m);
    ASSERT_EQ(opens.size(), 1);
    EXPECT_EQ(opens[0].deviceId, kCamera);
    EXPECT_EQ(opens[0].param1, 0);
    EXPECT_EQ(opens[0].param3, 1);
    EXPECT_EQ(opens[0].param8, 1);
    EXPECT_EQ(handler->GetWindowCamera(1), "3:0");
    EXPECT_EQ(handler->GetWindowCamera(2), "2:0");
    // Given back once: a second stop gives nothing.
    EXPECT_TRUE(runner->Stop());
    EXPECT_TRUE(host.TakePosts().isEmpty());
}

} // namespace
