// The live-view facade's requests: what an open, a close, a logout, a recording start and a PTZ
// command post to the bus, with the main window replaced by a recording host, over the
// installation's demo devices.
#include "LiveViewFixture.h"

#include "BusCodes.h"

#include "CInitLanguage.h"
#include "ChannelPlayState.h"
#include "CommonHelpers.h"
#include "PtzRunState.h"
#include "ScratchMount.h"

#include <QFile>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>

TEST_F(LiveViewFixture, OpenForDeviceNotLoggedInParksTheOpenBehindOneLogin) {
    struct Row {
        int kind;
        int loginParam1;
    };
    for (const Row& row : {Row{1, 0}, Row{2, 0}, Row{3, 1}}) {
        SCOPED_TRACE(row.kind);
        CPlayWndInfo* pane = PaneOf(5, row.kind);
        live->OpenVideo(kDvr, 1, 0, 5, row.kind);
        const QList<CommandMessage> posts = host.TakePosts();
        ASSERT_EQ(posts.size(), 1);
        EXPECT_EQ(Head(posts[0]), std::make_tuple(202, 0, kDvr));
        EXPECT_EQ(posts[0].param1, row.loginParam1);
        CommandMessage parked;
        ASSERT_EQ(live->TakeParkedRequest(posts[0].linkId, &parked), 0);
        EXPECT_EQ(Head(parked), std::make_tuple(160, 2, kDvr));
        EXPECT_EQ(parked.param1, 1);
        EXPECT_EQ(parked.param3, row.kind);
        EXPECT_EQ(parked.param8, 5);
        EXPECT_EQ(parked.param5, intptr_t(pane->m_pRenderWnd));
        EXPECT_EQ(parked.param6, intptr_t(pane->m_hWnd));
        EXPECT_EQ(pane->m_nMode, 0);
        EXPECT_EQ(pane->m_nDevID, 0);
        EXPECT_EQ(pane->m_nPlayStatus, 0);
    }
    // The live grid's mouse mode goes back to normal for the plan's and the alarm's kinds; the
    // operator's pane keeps what it shows, mode and all, until the device has logged in.
    EXPECT_EQ(host.Take(QStringLiteral("SetLiveFunctionParam")).size(), 2);
}

// A device waiting to log in again is asked for at once when the operator opens one of its cameras
// (the login goes ahead of the queue, the open waits for it); a tour's or an alarm's open leaves it
// to its turn.
TEST_F(LiveViewFixture, DeviceWaitingForReconnectionIsAskedForOnlyByTheOperator) {
    store->SetDeviceStatus(kDvr, 3);
    live->OpenVideo(kDvr, 1, 0, 0, 3); // a tour's pane
    live->OpenVideo(kDvr, 1, 0, 0, 2); // an alarm's pane
    EXPECT_TRUE(host.TakePosts().isEmpty());
    live->OpenVideo(kDvr, 1, 0, 0, 1);
    const auto asked = host.TakePosts();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.first().code, kCodeLoginDevice);
    EXPECT_EQ(asked.first().deviceId, kDvr);
    store->SetDeviceLoginHandle(kDvr, 77);
    store->SetDeviceStatus(kDvr, 0);
    live->OpenVideo(kDvr, 1, 0, 0, 1);
    EXPECT_TRUE(host.TakePosts().isEmpty());
    live->OpenVideo(9999, 1, 0, 0, 1); // no such device
    EXPECT_TRUE(host.TakePosts().isEmpty());
}

TEST_F(LiveViewFixture, SameStreamPostsNothingAnotherStreamTypeOpens) {
    SetOnline(kDvr);
    ShowInPane(5, kDvr, 1, 0, 1);
    store->SetChannelPlayState("2:1", ChannelPlayState{1, 0, 1, 1});
    live->OpenVideo(kDvr, 1, 0, 2, 1);
    live->OpenVideo(kDvr, 1, 0, 3, 2);
    EXPECT_TRUE(host.TakePosts().isEmpty());
    EXPECT_EQ(PaneOf(2, 1)->m_nMode, 0);

    live->OpenVideo(kDvr, 1, 1, 2, 1);
    const QList<CommandMessage> posts = host.TakePosts();
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts[0].code, 160);
    EXPECT_EQ(posts[0].param2, 1);
    EXPECT_EQ(posts[0].param3, 1);
    EXPECT_EQ(posts[0].param8, 2);
    CPlayWndInfo* pane = PaneOf(2, 1);
    EXPECT_EQ(pane->m_nDevID, kDvr);
    EXPECT_EQ(pane->m_nChannel, 1);
    EXPECT_EQ(pane->m_nStreamType, 1);
    EXPECT_EQ(pane->m_nPlayStatus, 1);
    EXPECT_EQ(pane->m_nMode, 1);
    EXPECT_EQ(pane->m_nLiveGridKind, 1);
    EXPECT_EQ(pane->m_bAudioChannel, 0); // the demo DVR lists no audio channel
    EXPECT_EQ(PlayState(kDvr, 1).openAnswered, 0);
}

// A plan's window shows its channel also while the same stream is open: in another pane, or in the
// very pane whose close the plan's start has just posted.
TEST_F(LiveViewFixture, PlanWindowShowsAStreamThatIsAlreadyOpen) {
    SetOnline(kDvr);
    ShowInPane(0, kDvr, 1, 0, 1);
    store->SetChannelPlayState("2:1", ChannelPlayState{1, 0, 1, 1});
    live->OpenVideo(kDvr, 1, 0, 4, 3);
    QList<CommandMessage> posts = host.TakePosts();
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts[0].code, 160);
    EXPECT_EQ(posts[0].param3, 3);
    EXPECT_EQ(posts[0].param8, 4);
    EXPECT_EQ(PaneOf(4, 1)->m_nMode, 1);
    EXPECT_EQ(PaneOf(4, 1)->m_nLiveGridKind, 3);
    EXPECT_TRUE(PaneOf(4, 1)->IsChannel(kDvr, 1));

    // The plan starts over the pane that shows its first channel: close, then open again.
    live->CloseWindowVideo(0, 1);
    live->OpenVideo(kDvr, 1, 0, 0, 3);
    posts = host.TakePosts();
    ASSERT_EQ(posts.size(), 2);
    EXPECT_EQ(posts[0].code, 152);
    EXPECT_EQ(posts[1].code, 160);
    EXPECT_EQ(posts[1].param8, 0);
    EXPECT_TRUE(PaneOf(0, 1)->IsChannel(kDvr, 1));
    EXPECT_EQ(PaneOf(0, 1)->m_nMode, 1);
}

TEST_F(LiveViewFixture, UnansweredOperatorOpenHoldsBackOnlyOperatorOpens) {
    SetOnline(kDvr);
    live->OpenVideo(kDvr, 1, 0, 0, 1);
    ASSERT_EQ(host.TakePosts().size(), 1);
    EXPECT_EQ(PlayState(kDvr, 1).openAnswered, 0);

    live->OpenVideo(kDvr, 1, 0, 1, 1);
    EXPECT_TRUE(host.TakePosts().isEmpty());
    live->OpenVideo(kDvr, 1, 0, 0, 2);
    live->OpenVideo(kDvr, 1, 0, 2, 3);
    const QList<CommandMessage> posts = host.TakePosts();
    ASSERT_EQ(posts.size(), 2);
    EXPECT_EQ(posts[0].param3, 2);
    EXPECT_EQ(posts[1].param3, 3);

    // The answer lets the next operator open through.
    live->OnEvent(OpenResult(kDvr, 1, 0, 0, 1));
    EXPECT_EQ(PlayState(kDvr, 1).openAnswered, 1);
    live->OpenVideo(kDvr, 1, 0, 1, 1);
    EXPECT_EQ(host.TakePosts().size(), 1);
}

TEST_F(LiveViewFixture, LivePaneLetsItsChannelGoFirst) {
    SetOnline(kDvr);
    ShowInPane(0, kCamera, 0, 0, 1);
    PaneOf(0, 1)->m_bRecording = 1;
    live->OpenVideo(kDvr, 1, 0, 0, 1);
    const QList<CommandMessage> posts = host.TakePosts();
    ASSERT_EQ(posts.size(), 2);
    EXPECT_EQ(posts[0].code, 152);
    EXPECT_EQ(posts[0].deviceId, kCamera);
    EXPECT_EQ(posts[0].param1, 0);
    EXPECT_EQ(posts[0].param2, 0);
    EXPECT_EQ(posts[0].param3, 1);
    EXPECT_EQ(posts[0].param4, 1);
    EXPECT_EQ(posts[0].param5, intptr_t(PaneOf(0, 1)->m_pRenderWnd));
    EXPECT_EQ(posts[0].param6, 0);
    EXPECT_EQ(posts[1].code, 160);
    EXPECT_EQ(posts[1].deviceId, kDvr);
}

TEST_F(LiveViewFixture, ClosingAnIdlePaneStillPostsItsClose) {
    live->CloseWindowVideo(7, 1);
    live->CloseWindowVideo(RuntimeState::kLivePanes, 1); // no such pane
    const QList<CommandMessage> posts = host.TakePosts();
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(Head(posts[0]), std::make_tuple(152, 0, 0));
    EXPECT_EQ(posts[0].param2, 7);
}

TEST_F(LiveViewFixture, CloseCameraVideoClosesEveryPaneOfTheChannel) {
    ShowInPane(1, kDvr, 2, 0, 1);
    ShowInPane(4, kDvr, 2, 0, 3);
    ShowInPane(3, kDvr, 2, 0, 2);
    ShowInPane(2, kDvr, 1, 0, 1);
    live->CloseCameraVideo(kDvr, 2);
    const QList<CommandMessage> posts = host.TakePosts();
    ASSERT_EQ(posts.size(), 3);
    EXPECT_EQ(posts[0].param2, 1);
    EXPECT_EQ(posts[1].param2, 4);
    EXPECT_EQ(posts[2].param2, 3);
    EXPECT_EQ(posts[2].param4, 2);
    EXPECT_EQ(PaneOf(1, 1)->m_nMode, 0);
    EXPECT_EQ(PaneOf(3, 2)->m_nMode, 0);
    EXPECT_EQ(PaneOf(2, 1)->m_nMode, 1);
}

// "Open all" closes every pane of a channel and opens it at once in another pane: the module still
// holds the stream open when the open is posted, and takes the close first.
TEST_F(LiveViewFixture, ChannelClosedJustBeforeIsOpenedAgain) {
    SetOnline(kDvr);
    ShowInPane(1, kDvr, 2, 1, 1);
    store->SetChannelPlayState("2:2", ChannelPlayState{1, 1, 1, 1});
    live->CloseCameraVideo(kDvr, 2);
    live->OpenVideo(kDvr, 2, 1, 6, 1);
    const QList<CommandMessage> posts = host.TakePosts();
    ASSERT_EQ(posts.size(), 2);
    EXPECT_EQ(posts[0].code, 152);
    EXPECT_EQ(posts[0].param2, 1);
    EXPECT_EQ(posts[1].code, 160);
    EXPECT_EQ(posts[1].param1, 2);
    EXPECT_EQ(posts[1].param2, 1);
    EXPECT_EQ(posts[1].param8, 6);
    EXPECT_TRUE(PaneOf(6, 1)->IsChannel(kDvr, 2));
    EXPECT_EQ(PaneOf(1, 1)->m_nMode, 0);
}

TEST_F(LiveViewFixture, PtzCommandTable) {
    SetOnline(kDvr);
    ShowInPane(0, kDvr, 1, 0, 1);
    RuntimeState* state = RuntimeState::GetInstance();
    state->m_nActiveLiveWnd = 0;
    state->m_nPtzSpeed = 6;
    state->m_nPtzPresetPoint = 12;
    state->m_nPtzCruise = 3;
    struct Row {
        int command, value, speed, runMode; // runMode -1: no run state
        int code, p2, p3, p8;               // code 0: nothing posted
    };
    const Row rows[] = {
        {0, 5, 4, -1, 259, 0, 4, 5},   {3, 0, 0, -1, 259, 3, 6, 0},    {32, 1, 2, -1, 259, 32, 2, 1},
        {35, 1, 2, -1, 259, 35, 2, 1}, {4, 2, 3, -1, 260, 4, 3, 2},    {9, 0, 0, -1, 260, 9, 6, 0},
        {10, 0, 3, -1, 0, 0, 0, 0},    {11, 0, 3, -1, 261, 11, 12, 0}, {11, 1, 3, -1, 0, 0, 0, 0},
        {14, 9, 3, -1, 261, 14, 3, 9}, {15, 1, 3, -1, 261, 54, 1, 0},  {15, 0, 3, -1, 261, 53, 1, 0},
        {16, 1, 3, -1, 261, 54, 2, 0}, {16, 0, 3, -1, 261, 53, 2, 0},  {40, 0, 3, -1, 261, 40, 0, 0},
        {40, 0, 3, 4, 261, 41, 0, 0},  {40, 0, 3, 1, 261, 40, 0, 0},   {42, 0, 3, -1, 261, 42, 1, 0},
        {43, 0, 3, -1, 261, 43, 1, 0}, {45, 0, 3, -1, 261, 45, 1, 0},  {44, 0, 3, -1, 261, 44, 1, 0},
        {44, 0, 3, 1, 261, 45, 1, 0},  {44, 0, 3, 2, 261, 44, 1, 0},   {46, 0, 3, -1, 261, 46, 1, 0},
        {47, 0, 3, -1, 261, 47, 1, 0}, {49, 0, 3, -1, 261, 49, 1, 0},  {53, 0, 3, -1, 261, 53, 1, 0},
        {54, 0, 3, -1, 261, 54, 1, 0}, {48, 0, 3, -1, 261, 48, 1, 0},  {48, 0, 3, 2, 261, 49, 1, 0},
        {48, 0, 3, 4, 261, 48, 1, 0},  {12, 0, 3, -1, 0, 0, 0, 0},     {36, 0, 3, -1, 0, 0, 0, 0},
    };
    int runKey = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(QStringLiteral("command %1 value %2 run %3")
                         .arg(row.command)
                         .arg(row.value)
                         .arg(row.runMode)
                         .toStdString());
        // A channel of its own per row, so that a run state of one row is not seen by the next.
        const int channel = row.runMode < 0 ? 1 : 100 + runKey++;
        ShowInPane(0, kDvr, channel, 0, 1);
        if (row.runMode >= 0) {
            PtzRunState run;
            run.mode = row.runMode;
            store->SetPtzRunState(QByteArray::number(kDvr) + ':' + QByteArray::number(channel), run);
        }
        live->SendPtzCommand(row.command, row.value, row.speed);
        const QList<CommandMessage> posts = host.TakePosts();
        if (row.code == 0) {
            EXPECT_TRUE(posts.isEmpty());
            continue;
        }
        ASSERT_EQ(posts.size(), 1);
        EXPECT_EQ(Head(posts[0]), std::make_tuple(row.code, 0, kDvr));
        EXPECT_EQ(posts[0].param1, channel);
        EXPECT_EQ(posts[0].param2, row.p2);
        EXPECT_EQ(posts[0].param3, row.p3);
        EXPECT_EQ(posts[0].param8, row.p8);
    }
    // No PTZ for a pane that does not show live video.
    RuntimeState::GetInstance()->m_nActiveLiveWnd = 5;
    live->SendPtzCommand(1, 0, 3);
    RuntimeState::GetInstance()->m_nActiveLiveWnd = -1;
    live->SendPtzCommand(1, 0, 3);
    EXPECT_TRUE(host.TakePosts().isEmpty());
}

TEST_F(LiveViewFixture, StartAllRecordingChecksTheFolderAndTheDisk) {
    ShowInPane(0, kDvr, 1, 0, 1);
    ShowInPane(1, kDvr, 2, 0, 1);
    store->SetChannelRecording("2:2", 1); // already recording: left alone
    store->EditSystemSettings([&](SystemSettings& settings) { settings.Storage.RecordType = 1; });
    QList<int> answers;
    QList<QString> probed;
    QList<bool> cleanups;
    live->SetDiskHooks(
        [&](const QString& folder) {
            probed.append(folder);
            return answers.isEmpty() ? 0 : answers.takeFirst();
        },
        [&](bool wait) { cleanups.append(wait); });

    store->EditSystemSettings([&](SystemSettings& settings) { settings.Storage.HandleRecordPath.clear(); });
    EXPECT_EQ(live->StartAllRecording(), -1);
    EXPECT_TRUE(probed.isEmpty());
    EXPECT_TRUE(host.TakePosts().isEmpty());

    QTemporaryDir disk;
    const QString records = disk.filePath(QStringLiteral("records"));
    store->EditSystemSettings([&](SystemSettings& settings) { settings.Storage.HandleRecordPath = records; });
    answers = {-1};
    EXPECT_EQ(live->StartAllRecording(), -2);
    EXPECT_TRUE(host.TakePosts().isEmpty());

    // Full, overwriting off: refused, and said so.
    store->EditSystemSettings([&](SystemSettings& settings) { settings.Storage.isCover = false; });
    answers = {-2};
    EXPECT_EQ(live->StartAllRecording(), -2);
    EXPECT_TRUE(host.TakePosts().isEmpty());
    EXPECT_TRUE(cleanups.isEmpty());

    // Full, overwriting on: the clean-up runs and waits, the disk is tested again.
    store->EditSystemSettings([&](SystemSettings& settings) { settings.Storage.isCover = true; });
    answers = {-2, 0};
    probed.clear();
    EXPECT_EQ(live->StartAllRecording(), 0);
    EXPECT_EQ(cleanups, QList<bool>{true});
    EXPECT_EQ(probed, (QList<QString>{records, records}));
    QList<CommandMessage> posts = host.TakePosts();
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts[0].code, 157);
    EXPECT_EQ(posts[0].deviceId, kDvr);
    EXPECT_EQ(posts[0].param1, 1);
    EXPECT_EQ(posts[0].param2, 1);
    EXPECT_EQ(posts[0].linkId, 0);

    answers = {-2, -2};
    EXPECT_EQ(live->StartAllRecording(), -2);
    EXPECT_TRUE(host.TakePosts().isEmpty());

    // Stopping reaches only the channels that record.
    live->StopAllRecording();
    posts = host.TakePosts();
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts[0].code, 158);
    EXPECT_EQ(posts[0].param1, 2);
    EXPECT_EQ(posts[0].linkId, 1);
}

// The toolbar's start of recording skips a pane that waits for its device (it has nothing to record,
// and the live module has no stream for it), and starts the others.
TEST_F(LiveViewFixture, StartAllRecordingSkipsAPaneWaitingForItsDevice) {
    SetOnline(kDvr);
    ShowInPane(0, kCamera, 0, 0, 1);
    PaneOf(0, 1)->m_bAwaitReconnect = 1;
    ShowInPane(1, kDvr, 2, 0, 1);
    QTemporaryDir disk;
    store->EditSystemSettings([&](SystemSettings& settings) { settings.Storage.HandleRecordPath = disk.path(); });
    live->SetDiskHooks([](const QString&) { return 0; }, [](bool) {});
    EXPECT_EQ(live->StartAllRecording(), 0);
    const QList<CommandMessage> posts = host.TakePosts();
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts[0].code, 157);
    EXPECT_EQ(posts[0].deviceId, kDvr);
    EXPECT_EQ(posts[0].linkId, 1);
}

// The start's disk test keeps the minimum free space of the settings, not a single MiB.
TEST_F(LiveViewFixture, StartOfRecordingKeepsTheMinimumFreeSpace) {
    SetOnline(kDvr);
    ShowInPane(1, kDvr, 2, 0, 1);
    QTemporaryDir disk;
    const auto setMinimum = [&](int minimum) {
        store->EditSystemSettings([minimum](SystemSettings& settings) { settings.Storage.MiniLimitSpace = minimum; });
    };
    const int kept = store->GetSystemSettings().Storage.MiniLimitSpace;
    store->EditSystemSettings([&](SystemSettings& settings) {
        settings.Storage.HandleRecordPath = disk.path();
        settings.Storage.isCover = false;
    });
    qint64 freeMiB = 0;
    ASSERT_TRUE(GetDriveSpace(&freeMiB, disk.path(), 1));
    live->SetDiskHooks(nullptr, [](bool) {});
    setMinimum(int(std::min<qint64>(freeMiB + 1024, INT_MAX)));
    const int refused = live->StartAllRecording();
    setMinimum(1);
    const int started = live->StartAllRecording();
    setMinimum(kept);
    EXPECT_EQ(refused, -2);
    EXPECT_EQ(started, 0);
    EXPECT_EQ(host.TakePosts().size(), 1);
}

// A start is refused, with one prompt naming the folder, before any pane posts a start when the
// manual-record folder cannot take files: a read-only file system, a full one, a file in the way, or
// a path that leaves no room for the names of the files (the local index holds 255 bytes).
TEST_F(LiveViewFixture, StartAllRecordingRefusesAFolderThatCannotTakeFiles) {
    for (int pane = 0; pane < 16; ++pane)
        ShowInPane(pane, kDvr, pane % 4, 0, 1);
    live->SetDiskHooks(nullptr, [](bool) {});
    store->EditSystemSettings([&](SystemSettings& settings) { settings.Storage.isCover = false; });
    QTemporaryDir scratch;
    QFile blocker(scratch.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    struct Row {
        const char* name;
        ScratchMount::Kind mount; // ignored when the folder is not on a mount
        bool onMount;
        bool fill;
        QString folder; // under the mount, or whole
        int result;
        const char* key;
    };
    const QString longName = scratch.filePath(QString(170, QLatin1Char('l')));
    const Row rows[] = {
        {"read-only file system", ScratchMount::ReadOnly, true, false, QStringLiteral("records"), -3,
         "Tip.The folder is not writable!"},
        {"full file system", ScratchMount::Sized, true, true, QString(), -2, "Tip.There is no enough disk space!"},
        {"a file in the way", ScratchMount::Sized, false, false, blocker.fileName() + QStringLiteral("/records"), -3,
         "Tip.The folder is not writable!"},
        {"path too long", ScratchMount::Sized, false, false, longName, -4, "Tip.The path is too long!"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<ScratchMount> mount;
        QString folder = row.folder;
        if (row.onMount) {
            mount = std::make_unique<ScratchMount>(row.mount, 64 * 1024);
            if (!mount->Valid()) {
                std::printf("[  SKIPPED ] %s: %s\n", row.name, mount->Why().c_str());
                continue;
            }
            if (row.fill) {
                ASSERT_TRUE(mount->Fill());
            }
            folder = QString::fromStdString(mount->Path()) + (folder.isEmpty() ? QString() : QLatin1Char('/') + folder);
        }
        store->EditSystemSettings([&](SystemSettings& settings) { settings.Storage.HandleRecordPath = folder; });
        const int result = live->StartAllRecording();
        EXPECT_EQ(result, row.result);
        EXPECT_TRUE(host.TakePosts().isEmpty()) << "no pane starts";
        EXPECT_EQ(LiveViewHandle::RecordRefusalText(result),
                  CInitLanguage::GetInstance()->GetText(QLatin1String(row.key)) + QLatin1Char('\n') + folder);
        host.TakeCalls();
    }
}

TEST_F(LiveViewFixture, LogoutDeviceClosesItsPanesOrLogsOutAtOnce) {
    ShowInPane(2, kDvr, 1, 0, 1);
    ShowInPane(4, kDvr, 3, 0, 2);
    ShowInPane(3, kCamera, 0, 0, 1);
    live->LogoutDevice(kDvr, 4711, 0);
    QList<CommandMessage> posts = host.TakePosts();
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(Head(posts[0]), std::make_tuple(154, 0, kDvr));
    EXPECT_EQ(posts[0].param7, 4711);
    EXPECT_EQ(posts[0].param2, 0);
    EXPECT_EQ(posts[0].param1, 1);
    const QList<HostCall> resets = host.Take(QStringLiteral("ResetWnd"));
    ASSERT_EQ(resets.size(), 2);
    EXPECT_EQ(resets[0].args, (QList<qint64>{2, 0}));
    EXPECT_EQ(resets[1].args, (QList<qint64>{4, 1}));
    EXPECT_EQ(PaneOf(2, 1)->m_nMode, 0);
    EXPECT_EQ(PaneOf(4, 2)->m_nMode, 0);
    EXPECT_EQ(PaneOf(3, 1)->m_nMode, 1);

    live->LogoutDevice(kDvr, 4712, 4);
    posts = host.TakePosts();
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(Head(posts[0]), std::make_tuple(206, 2, kDvr));
    EXPECT_EQ(posts[0].param7, 4712);
    EXPECT_EQ(posts[0].param2, 4);
    EXPECT_EQ(posts[0].param1, 0);
}

TEST_F(LiveViewFixture, DeviceAndPaneNotificationsCarryTheirFields) {
    ShowInPane(1, kDvr, 2, 0, 1);
    CPlayWndInfo* pane = PaneOf(1, 1);
    pane->m_bListening = 1;
    RuntimeState::GetInstance()->m_nActiveLiveWnd = 1;
    live->StartTalk(kDvr, 3);
    EXPECT_EQ(RuntimeState::GetInstance()->m_nTalkingDevice.load(), kDvr);
    live->StopTalk(kDvr);
    EXPECT_EQ(RuntimeState::GetInstance()->m_nTalkingDevice.load(), 0);
    EXPECT_TRUE(live->CapturePicture(1, QStringLiteral("/pictures/a.jpg"), 1));
    EXPECT_FALSE(live->CapturePicture(6, QStringLiteral("/pictures/b.jpg"), 1));
    live->StartListen(pane);
    live->StopListen(pane);
    EXPECT_TRUE(live->SetVideoColor(10, 20, 30, 40));
    EXPECT_TRUE(live->GetVideoColor(pane));
    EXPECT_FALSE(live->GetVideoColor(PaneOf(6, 1)));
    live->SetVolume(pane, 7);
    live->GetVolume(pane);
    live->AddReconnectDevice(kDvr);
    live->RemoveReconnectDevice(kDvr);
    live->MarkDeviceReconnecting(kDvr);
    live->NotifyDeviceOffline(kDvr);
    live->LoginDevice(kDvr);
    struct Row {
        int code, kind, p1, p2, p3, p7, linkId, requestId;
    };
    const Row rows[] = {
        {352, 0, 3, 0, 0, 0, 0, -1}, {353, 0, 0, 0, 0, 0, 0, -1}, {162, 2, 2, 14, 1, 1, 0, 0},
        {163, 2, 2, 1, 0, 0, 0, 0},  {164, 2, 2, 1, 0, 0, 0, 0},  {165, 2, 2, 10, 20, 0, 30, 40},
        {166, 2, 2, 0, 0, 0, 0, 0},  {167, 2, 2, 7, 0, 0, 0, 0},  {168, 2, 2, 0, 0, 0, 0, 0},
        {203, 2, 0, 0, 0, 0, 0, 0},  {204, 2, 0, 0, 0, 0, 0, 0},  {205, 2, 0, kLoginTellFailure, 0, 0, 0, 0},
        {101, 2, 0, 0, 0, 0, 0, 0},  {202, 0, 0, 0, 0, 0, 0, -1},
    };
    const QList<CommandMessage> posts = host.TakePosts();
    ASSERT_EQ(posts.size(), int(std::size(rows)));
    for (int i = 0; i < posts.size(); ++i) {
        const Row& row = rows[i];
        const CommandMessage& m = posts[i];
        SCOPED_TRACE(row.code);
        EXPECT_EQ(Head(m), std::make_tuple(row.code, row.kind, kDvr));
        EXPECT_EQ(m.param1, row.p1);
        EXPECT_EQ(m.param2, row.p2);
        EXPECT_EQ(m.param3, row.p3);
        EXPECT_EQ(m.param7, row.p7);
        EXPECT_EQ(m.linkId, row.linkId);
        if (row.requestId >= 0) {
            EXPECT_EQ(m.requestId, row.requestId);
        }
    }
    EXPECT_STREQ(posts[2].text, "/pictures/a.jpg");
}
