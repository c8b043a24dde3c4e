// The live-view facade's answers and events: login answers with their log entry and the replay of
// the parked open, open results, finished recordings and captures with the local index, lost and
// returning devices, alarm linkage, with the main window replaced by a recording host.
#include "LiveViewFixture.h"

#include "AlarmLinkItem.h"
#include "BusCodes.h"
#include "CConfigureHandle.h"
#include "CInitLanguage.h"
#include "DeviceAdapterTypes.h"
#include "NoticeRecord.h"
#include "RecordFailureNotice.h"
#include "RuntimeState.h"

#include <QFile>
#include <QSignalSpy>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

CommandMessage Response(const CommandMessage& request, int result) {
    CommandMessage response = request;
    response.kind = 1;
    response.result = result;
    return response;
}

void WriteBytes(const QString& path, int bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(bytes, 'x'));
}

} // namespace

class LiveViewAnswers : public LiveViewFixture {
protected:
    // Parks an open for a device not yet logged in; the login request it posted.
    CommandMessage ParkOpen(int deviceId, int channel, int pane, int kind) {
        live->OpenVideo(deviceId, channel, 0, pane, kind);
        const QList<CommandMessage> posts = host.TakePosts();
        EXPECT_EQ(posts.size(), 1);
        return posts.value(0);
    }
    std::vector<RecordFileEntry> Indexed(int deviceId, int channel, int type, bool picture) {
        RecordQueryInfo query;
        std::memset(&query, 0, sizeof query);
        query.callerHead[0] = picture ? 1 : 0;
        query.deviceId = deviceId;
        query.channel = channel;
        query.recordType = type;
        query.startTime = 0;
        query.endTime = 2000000000;
        query.maxResults = 10;
        std::vector<RecordFileEntry> found(10);
        const int count = RecordStorageManager::GetInstance()->QueryRecords(query, found.data(), 10);
        found.resize(size_t(count > 0 ? count : 0));
        return found;
    }
    // Event 6: the stream of a device channel closed, with its result (param2) and why (param3).
    static CommandMessage VideoClosed(int deviceId, int channel, int result, int why = 0) {
        CommandMessage event = Event(6, deviceId);
        event.param7 = channel;
        event.param1 = 1;
        event.param2 = result;
        event.param3 = why;
        return event;
    }
    CommandMessage RecordingDone(int deviceId, int channel, int reason, const QString& file) {
        CommandMessage event = Event(10, deviceId);
        event.param1 = channel;
        event.param2 = reason;
        event.param7 = 1700000000;
        event.param8 = 1700000060;
        std::strcpy(event.text, file.toUtf8().constData());
        std::strcpy(event.text2, m_files.path().toUtf8().constData());
        return event;
    }
    QTemporaryDir m_files;
};

TEST_F(LiveViewAnswers, LoginAnswersWriteTheLogAndReplayTheParkedOpen) {
    struct Row {
        const char* name;
        int result;
        int handle;      // the device's login handle when the answer comes
        int loginParam1; // 1: a login sent for a monitor plan
        bool replayed;
        const char* entry; // null: no entry
    };
    const Row rows[] = {
        {"success", 0, kHandle, 0, true, "Oper.Device[Demo DVR 4ch]Tip.Login success"},
        {"already logged in", 1, kHandle, 0, true, "Oper.Device[Demo DVR 4ch]Tip.Login success"},
        {"failed", -2, 0, 0, false, "Oper.Device[Demo DVR 4ch]Tip.Login error"},
        {"failed for a plan", -2, 0, 1, false, nullptr},
        {"failed with a handle", -2, kHandle, 0, false, "Oper.Device[Demo DVR 4ch]Tip.Login success"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        store->SetDeviceLoginHandle(kDvr, 0);
        store->SetDeviceStatus(kDvr, 0);
        const int kind = row.loginParam1 ? 3 : 1;
        CommandMessage login = ParkOpen(kDvr, 2, 6, kind);
        ASSERT_EQ(login.param1, row.loginParam1);
        store->SetDeviceLoginHandle(kDvr, row.handle);
        store->SetDeviceStatus(kDvr, row.handle ? 2 : 0);
        store->SetChannelPlayState("2:2", ChannelPlayState());
        live->OnResponse(login, Response(login, row.result));

        const QList<HostCall> entries = host.Take(QStringLiteral("InsertOperateInfo"));
        if (row.entry) {
            ASSERT_EQ(entries.size(), 1);
            EXPECT_EQ(entries[0].text, QLatin1String(row.entry));
            EXPECT_EQ(entries[0].args[0], 10);
            EXPECT_NEAR(double(entries[0].args[1]), double(QDateTime::currentSecsSinceEpoch()), 5.0);
            // The entry names its device, so that the notice bar drops it with the device.
            EXPECT_EQ(entries[0].args[2], kDvr);
        } else {
            EXPECT_TRUE(entries.isEmpty());
        }
        const QList<CommandMessage> posts = host.TakePosts();
        if (row.replayed) {
            ASSERT_EQ(posts.size(), 1);
            EXPECT_EQ(posts[0].code, 160);
            EXPECT_EQ(posts[0].param1, 2);
            EXPECT_EQ(posts[0].param8, 6);
            EXPECT_EQ(posts[0].param3, kind);
            EXPECT_EQ(PaneOf(6, kind)->m_nDevID, kDvr);
        } else {
            EXPECT_TRUE(posts.isEmpty());
            // The operator's empty pane takes the channel and waits for the device; a plan's stays empty.
            EXPECT_EQ(PaneOf(6, kind)->m_nMode, kind == 1 ? 1 : 0);
            EXPECT_EQ(PaneOf(6, kind)->m_bAwaitReconnect, kind == 1 ? 1 : 0);
        }
        // The parked open is gone either way.
        CommandMessage left;
        EXPECT_EQ(live->TakeParkedRequest(login.linkId, &left), -1);
        const QStringList names = host.Names();
        EXPECT_EQ(names.contains(QStringLiteral("CreateDevChannelItem")), row.result == 0);
        EXPECT_EQ(names.contains(QStringLiteral("OnDeviceLogined")), row.result == 0);
        host.TakeCalls();
        PaneOf(6, kind)->Reset();
    }
}

// The configuration facade hears of a login that was not taken and of every device coming
// online, whichever login brought it: the TV-wall page waits on both.
TEST_F(LiveViewAnswers, LoginFailuresAndReturnsReachTheConfigurationFacade) {
    QSignalSpy failed(CConfigureHandle::GetInstance(), &CConfigureHandle::sig_deviceLoginFailed);
    QSignalSpy online(CConfigureHandle::GetInstance(), &CConfigureHandle::sig_deviceOnline);
    store->SetDeviceLoginHandle(kDvr, 0);
    store->SetDeviceStatus(kDvr, 0);
    live->LoginDevice(kDvr);
    const QList<CommandMessage> posts = host.TakePosts();
    ASSERT_EQ(posts.size(), 1);
    live->OnResponse(posts[0], Response(posts[0], -2));
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed[0][0].toLongLong(), kDvr);
    EXPECT_TRUE(online.isEmpty());
    // The reconnect pass logs it in: only the state event tells.
    SetOnline(kDvr);
    CommandMessage state;
    state.code = kEventDeviceState;
    state.deviceId = kDvr;
    live->OnEvent(state);
    ASSERT_EQ(online.size(), 1);
    EXPECT_EQ(online[0][0].toLongLong(), kDvr);
    EXPECT_EQ(failed.size(), 1);
    host.TakeCalls();
}

// A device just added that does not log in is told with the reason; other logins stay quiet.
TEST_F(LiveViewAnswers, FailedFirstLoginOfAnAddedDeviceIsTold) {
    const CInitLanguage* language = CInitLanguage::GetInstance();
    const QString told = language->GetText(QStringLiteral("Tip.The device %1 could not log in: %2"));
    const struct {
        const char* name;
        bool added;
        int result;
        const char* reason; // null: nothing told
    } rows[] = {
        {"refused", true, kLoginRefused, "Tip.The device refused the user name or password."},
        {"unreachable", true, -2, "Tip.The device did not answer at its address."},
        {"took the connection, no answer", true, kLoginSilent,
         "Tip.The device took the connection and did not answer the login."},
        {"answered, broke off", true, kLoginBrokenOff, "Tip.The device answered, then broke the connection off."},
        {"no adapter", true, -1, "Tip.Login error"},
        {"logged in", true, 0, nullptr},
        {"a reconnect", false, -2, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        store->SetDeviceLoginHandle(kDvr, row.result == 0 ? kHandle : 0);
        if (row.added)
            live->LoginAddedDevice(kDvr);
        else
            live->LoginDevice(kDvr);
        const QList<CommandMessage> posts = host.TakePosts();
        ASSERT_EQ(posts.size(), 1);
        EXPECT_EQ(posts[0].code, int(kCodeLoginDevice));
        EXPECT_EQ(posts[0].param2, row.added ? kLoginTellFailure : 0);
        live->OnResponse(posts[0], Response(posts[0], row.result));
        const QList<HostCall> prompts = host.Take(QStringLiteral("ShowPrompt"));
        if (row.reason) {
            ASSERT_EQ(prompts.size(), 1);
            EXPECT_EQ(prompts[0].text,
                      told.arg(QStringLiteral("Demo DVR 4ch"), language->GetText(QLatin1String(row.reason))));
        } else {
            EXPECT_TRUE(prompts.isEmpty());
        }
        host.TakeCalls();
    }
}

// An edit of a logged-in device logs it in again with the new settings; a failure of that login is
// told as a double click's is, and a failure of a login nobody waits for stays quiet.
TEST_F(LiveViewAnswers, FailedLoginAfterAnEditIsTold) {
    live->MarkDeviceReconnecting(kDvr);
    const QList<CommandMessage> posts = host.TakePosts();
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts[0].code, int(kCodeReconnectDevice));
    EXPECT_EQ(posts[0].param2, kLoginTellFailure);

    const CInitLanguage* language = CInitLanguage::GetInstance();
    const QString told = language->GetText(QStringLiteral("Tip.The device %1 could not log in: %2"));
    const struct {
        const char* name;
        int tell;
        int result;
        const char* reason; // null: nothing told
    } rows[] = {
        {"wrong password", kLoginTellFailure, kLoginRefused, "Tip.The device refused the user name or password."},
        {"unreachable", kLoginTellFailure, -2, "Tip.The device did not answer at its address."},
        {"took the connection, no answer", kLoginTellFailure, kLoginSilent,
         "Tip.The device took the connection and did not answer the login."},
        {"answered, broke off", kLoginTellFailure, kLoginBrokenOff,
         "Tip.The device answered, then broke the connection off."},
        {"nobody waits", 0, 0, nullptr},
    };
    store->SetDeviceLoginHandle(kDvr, 0);
    store->SetDeviceStatus(kDvr, 0);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CommandMessage state;
        state.code = kEventDeviceState;
        state.deviceId = kDvr;
        state.param1 = LoginFailureCredentials;
        state.param2 = row.tell;
        state.param3 = row.result;
        live->OnEvent(state);
        const QList<HostCall> prompts = host.Take(QStringLiteral("ShowPrompt"));
        if (row.reason) {
            ASSERT_EQ(prompts.size(), 1);
            EXPECT_EQ(prompts[0].text,
                      told.arg(QStringLiteral("Demo DVR 4ch"), language->GetText(QLatin1String(row.reason))));
        } else {
            EXPECT_TRUE(prompts.isEmpty());
        }
        host.TakeCalls();
    }
}

// An open of a device that is not logged in leaves the operator's pane as it was until the login
// succeeds: a failed login leaves it showing its camera; a successful one replaces it.
TEST_F(LiveViewAnswers, PaneKeepsItsCameraWhileTheNextOneLogsIn) {
    SetOnline(kCamera);
    for (const int result : {-2, 0}) {
        SCOPED_TRACE(result);
        ShowInPane(4, kCamera, 0, 0, 1);
        store->SetDeviceLoginHandle(kDvr, 0);
        store->SetDeviceStatus(kDvr, 0);
        const CommandMessage login = ParkOpen(kDvr, 1, 4, 1);
        EXPECT_EQ(login.code, int(kCodeLoginDevice));
        EXPECT_TRUE(PaneOf(4, 1)->IsChannel(kCamera, 0));
        if (result == 0)
            SetOnline(kDvr);
        live->OnResponse(login, Response(login, result));
        QList<int> codes;
        for (const CommandMessage& post : host.TakePosts())
            codes << post.code;
        if (result == 0) {
            // The camera's window closed, then the DVR's channel opened there.
            EXPECT_EQ(codes, (QList<int>{152, 160}));
            EXPECT_TRUE(PaneOf(4, 1)->IsChannel(kDvr, 1));
        } else {
            EXPECT_TRUE(codes.isEmpty());
            EXPECT_TRUE(PaneOf(4, 1)->IsChannel(kCamera, 0));
            EXPECT_EQ(PaneOf(4, 1)->m_nMode, 1);
        }
        host.TakeCalls();
    }
}

// An operator's open of a device that does not log in: the operator is told once, naming the device and
// why, however many panes wait for it; an empty pane takes the channel, says the device is offline, and
// the reconnect pass opens it once the device is online.
TEST_F(LiveViewAnswers, FailedLoginOfAnOperatorsOpenIsToldAtThePane) {
    store->SetDeviceLoginHandle(kDvr, 0);
    store->SetDeviceStatus(kDvr, 0);
    const CommandMessage first = ParkOpen(kDvr, 1, 2, 1);
    const CommandMessage second = ParkOpen(kDvr, 2, 3, 1);
    EXPECT_EQ(first.param2, kLoginTellFailure);
    EXPECT_EQ(second.param2, 0) << "one login tells the failure";
    host.TakeCalls();
    live->OnResponse(first, Response(first, kLoginSilent));
    live->OnResponse(second, Response(second, kLoginSilent));
    const QList<HostCall> prompts = host.Take(QStringLiteral("ShowPrompt"));
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_TRUE(prompts[0].text.contains(QStringLiteral("Demo DVR 4ch"))) << prompts[0].text.toStdString();
    const QList<HostCall> gone = host.Take(QStringLiteral("SetWndPictureGone"));
    ASSERT_EQ(gone.size(), 2);
    EXPECT_EQ(gone[0].args, (QList<qint64>{2, 0}));
    EXPECT_EQ(gone[0].text, LiveViewHandle::OfflineText(kDvr, 1));
    EXPECT_EQ(gone[1].text, LiveViewHandle::OfflineText(kDvr, 2));
    EXPECT_FALSE(host.Take(QStringLiteral("StartReconnectTimer")).isEmpty());
    EXPECT_TRUE(PaneOf(2, 1)->IsChannel(kDvr, 1));
    EXPECT_EQ(PaneOf(2, 1)->m_bAwaitReconnect, 1);
    // Once online, the reconnect pass opens both panes.
    SetOnline(kDvr);
    host.TakePosts();
    EXPECT_EQ(live->ReopenWaitingPanes(), 2);
    QList<int> panes;
    for (const CommandMessage& post : host.TakePosts())
        if (post.code == 160)
            panes << post.param8;
    EXPECT_EQ(panes, (QList<int>{2, 3}));
    // The next open of the device tells its failure again.
    store->SetDeviceLoginHandle(kDvr, 0);
    store->SetDeviceStatus(kDvr, 0);
    PaneOf(4, 1)->Reset();
    EXPECT_EQ(ParkOpen(kDvr, 0, 4, 1).param2, kLoginTellFailure);
}

// A tour's pane whose stream closed with its device's loss says the device is offline, as the live grid
// does, not an error.
TEST_F(LiveViewAnswers, TourPaneOfALostDeviceSaysOffline) {
    ShowInPane(3, kDvr, 2, 0, 3);
    store->SetDeviceStatus(kDvr, 3);
    live->OnEvent(VideoClosed(kDvr, 2, -2));
    const QList<HostCall> messages = host.Take(QStringLiteral("SetWndMessage"));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].args, (QList<qint64>{3, 0}));
    EXPECT_EQ(messages[0].text, LiveViewHandle::OfflineText(kDvr, 2));
    EXPECT_EQ(PaneOf(3, 3)->m_nMode, 0);
}

TEST_F(LiveViewAnswers, SuccessfulLoginFillsTheDeviceTree) {
    const CommandMessage login = ParkOpen(kCamera, 0, 1, 1);
    SetOnline(kCamera);
    host.TakeCalls();
    live->OnResponse(login, Response(login, 0));
    const QList<HostCall> calls = host.TakeCalls();
    ASSERT_GE(calls.size(), 5);
    EXPECT_EQ(calls[0].name, QStringLiteral("CreateDevChannelItem"));
    EXPECT_EQ(calls[0].args, (QList<qint64>{kCamera, 1, 0, 1}));
    EXPECT_EQ(calls[1].name, QStringLiteral("SetDevImage"));
    EXPECT_EQ(calls[1].args, (QList<qint64>{0, 1}));
    EXPECT_EQ(calls[2].name, QStringLiteral("InsertDeviceToPlaybackDlg"));
    EXPECT_EQ(calls[2].args, (QList<qint64>{kCamera, 0}));
    EXPECT_EQ(calls[3].name, QStringLiteral("OnDeviceLogined"));
    EXPECT_EQ(calls[4].name, QStringLiteral("InsertOperateInfo"));
    EXPECT_EQ(calls[4].text, QStringLiteral("Oper.Device[Demo IP Camera]Tip.Login success"));
}

TEST_F(LiveViewAnswers, ParkedAlarmOpenGoesToTheAlarmVideoDialog) {
    CommandMessage open = Event(160, kDvr);
    open.param1 = 3;
    open.param3 = 2;
    open.param4 = 9;
    open.param7 = 1;
    open.param8 = 4;
    open.param9 = 55;
    std::strcpy(open.text, "door");
    CommandMessage login;
    login.code = 202;
    login.deviceId = kDvr;
    login.linkId = live->ParkRequest(open);
    SetOnline(kDvr);
    live->OnResponse(login, Response(login, 0));
    const QList<HostCall> calls = host.Take(QStringLiteral("OpenAlarmVideo"));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].args, (QList<qint64>{kDvr, 3, 55, 4, 1, 9}));
    EXPECT_EQ(calls[0].text, QStringLiteral("door"));
    EXPECT_TRUE(host.TakePosts().isEmpty());

    // Without the dialog the parked open is dropped.
    host.alarmDialog = false;
    login.linkId = live->ParkRequest(open);
    live->OnResponse(login, Response(login, 0));
    EXPECT_TRUE(host.Take(QStringLiteral("OpenAlarmVideo")).isEmpty());
    CommandMessage left;
    EXPECT_EQ(live->TakeParkedRequest(login.linkId, &left), -1);
}

TEST_F(LiveViewAnswers, FailedOpens) {
    struct Row {
        const char* name;
        int result;
        bool twin;      // another pane of the grid shows the same stream
        bool reconnect; // the pane waits for its device's reconnection
        bool keeps;     // the record still shows the channel afterwards
        const char* message;
    };
    const Row rows[] = {
        {"opened elsewhere", -14, true, false, false, "Tip.Camera Is Opened"},
        {"opened, no twin", -14, false, false, true, "Tip.Camera Is Opened"},
        {"connect failed", -12, false, false, false, "Tip.Connect Camera Failed!"},
        // A pane waiting for its channel to come back keeps the offline text, with no picture.
        {"connect failed, reconnecting", -12, false, true, true, nullptr},
        {"not online", -3, false, true, true, nullptr},
        {"odd code", -99, false, false, false, "Tip.Unknown error!"},
    };
    // The device is online: the failure is the stream's (an offline device's panes: below).
    SetOnline(kDvr);
    for (int grid = 0; grid < 2; ++grid) {
        const int kind = grid == 0 ? 1 : 2;
        for (const Row& row : rows) {
            SCOPED_TRACE(QStringLiteral("%1 grid %2").arg(QLatin1String(row.name)).arg(grid).toStdString());
            ShowInPane(1, kDvr, 2, 0, kind);
            PaneOf(1, kind)->m_bAwaitReconnect = row.reconnect ? 1 : 0;
            PaneOf(3, kind)->Reset();
            if (row.twin)
                ShowInPane(3, kDvr, 2, 0, kind);
            store->SetChannelPlayState("2:2", ChannelPlayState{1, 0, 1, 0});
            live->OnEvent(OpenResult(kDvr, 2, row.result, 1, kind));
            EXPECT_EQ(PlayState(kDvr, 2).openAnswered, 1);
            EXPECT_EQ(PaneOf(1, kind)->IsChannel(kDvr, 2), row.keeps);
            const QString call = row.message ? QStringLiteral("SetWndMessage") : QStringLiteral("SetWndPictureGone");
            const QList<HostCall> messages = host.Take(call);
            ASSERT_EQ(messages.size(), 1);
            EXPECT_EQ(messages[0].args, (QList<qint64>{1, grid}));
            EXPECT_EQ(messages[0].text,
                      row.message ? QString::fromLatin1(row.message) : LiveViewHandle::OfflineText(kDvr, 2));
            EXPECT_TRUE(host.Take(QStringLiteral("SetWndMessage")).isEmpty());
            EXPECT_TRUE(host.TakePosts().isEmpty());
            host.TakeCalls();
        }
    }
    // A message also for a pane number without a record.
    live->OnEvent(OpenResult(kDvr, 2, -1, 70, 1));
    EXPECT_EQ(host.Take(QStringLiteral("SetWndMessage")).size(), 1);
}

// An operator's pane whose open the live module answered with "not online" (the device was lost
// before or while it answered) waits for the device as the panes of a lost device do, unless the
// operator logged the device out; it is opened again by the reconnect pass once the device is back.
TEST_F(LiveViewAnswers, OpenAnsweredOfflineWaitsForTheDevice) {
    struct Row {
        const char* name;
        int status;
        bool waits;
    };
    const Row rows[] = {
        {"lost", 3, true},
        {"logged in again meanwhile", 2, true},
        {"logged out", 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetOnline(kDvr);
        ShowInPane(1, kDvr, 2, 0, 1);
        store->SetChannelPlayState("2:2", ChannelPlayState{0, 0, 0, 0});
        store->SetDeviceStatus(kDvr, row.status);
        live->OnEvent(OpenResult(kDvr, 2, -3, 1, 1));
        EXPECT_EQ(PaneOf(1, 1)->IsChannel(kDvr, 2), row.waits);
        EXPECT_EQ(PaneOf(1, 1)->m_bAwaitReconnect != 0, row.waits);
        // A waiting pane leaves its picture for the offline text; another is told why it closed.
        const QList<HostCall> messages =
            host.Take(row.waits ? QStringLiteral("SetWndPictureGone") : QStringLiteral("SetWndMessage"));
        ASSERT_EQ(messages.size(), 1);
        if (row.waits) {
            EXPECT_EQ(messages[0].text, LiveViewHandle::OfflineText(kDvr, 2));
            EXPECT_EQ(host.Take(QStringLiteral("StartReconnectTimer")).size(), 1);
        }
        // The pass opens the pane's channel again once the device is online.
        store->SetDeviceStatus(kDvr, 2);
        EXPECT_EQ(live->ReopenWaitingPanes(), row.waits ? 1 : 0);
        const QList<CommandMessage> posts = host.TakePosts();
        ASSERT_EQ(posts.size(), row.waits ? 1 : 0);
        if (row.waits) {
            EXPECT_EQ(Head(posts[0]), std::make_tuple(160, 2, kDvr));
            EXPECT_EQ(posts[0].param1, 2);
            EXPECT_EQ(posts[0].param8, 1);
        }
        PaneOf(1, 1)->Reset();
        host.TakeCalls();
    }
}

TEST_F(LiveViewAnswers, StreamOpenedTooLateIsClosedForItsOwnGrid) {
    for (int kind : {1, 2, 3}) {
        SCOPED_TRACE(kind);
        ShowInPane(4, kCamera, 0, 0, kind); // the pane went on to another channel
        live->OnEvent(OpenResult(kDvr, 1, 0, 4, kind));
        QList<CommandMessage> posts = host.TakePosts();
        ASSERT_EQ(posts.size(), 1);
        EXPECT_EQ(Head(posts[0]), std::make_tuple(152, 0, kDvr));
        EXPECT_EQ(posts[0].param1, 1);
        EXPECT_EQ(posts[0].param2, 4);
        EXPECT_EQ(posts[0].param3, 0);
        EXPECT_EQ(posts[0].param4, kind);
        EXPECT_EQ(posts[0].param5, intptr_t(Render(kind == 2 ? 1 : 0, 4)));
        EXPECT_EQ(posts[0].param6, 0);
        EXPECT_TRUE(PaneOf(4, kind)->IsChannel(kCamera, 0));
        EXPECT_TRUE(host.Take(QStringLiteral("SetWndTitle")).isEmpty());
        // A failure for it posts nothing.
        live->OnEvent(OpenResult(kDvr, 1, -1, 4, kind));
        EXPECT_TRUE(host.TakePosts().isEmpty());
        host.TakeCalls();
    }
}

TEST_F(LiveViewAnswers, SuccessfulOpenSetsTitleIconAndAnswer) {
    RQ_CHANNELNAME_CFG names;
    std::memset(&names, 0, sizeof names);
    std::strcpy(names.entries[2].name, "Gate");
    store->SetDeviceChannelNames(kDvr, names);
    std::memset(&names, 0, sizeof names);
    std::strcpy(names.entries[0].name, "Lobby");
    store->SetDeviceChannelNames(kCamera, names);
    // A device without a name shows its address.
    DEVICE_INFO* stored = store->GetDevice(4);
    ASSERT_TRUE(stored);
    DEVICE_INFO unnamed(*stored);
    DataCenter::ReleaseDevice(stored);
    unnamed.DevName[0] = 0;
    ASSERT_EQ(store->ModifyDevice(4, &unnamed), 0);

    struct Row {
        int deviceId, channel, kind, pane;
        const char* title;
        int icon;
        bool single;
    };
    const Row rows[] = {
        {kDvr, 2, 1, 0, "Demo DVR 4ch:Gate", 0, false},
        {kCamera, 0, 2, 5, "Demo IP Camera:Lobby", 2, true},
        {4, 1, 3, 2, "127.0.0.1:", 2, true},
        {kDvr, 40, 1, 3, "Demo DVR 4ch:", 0, false}, // beyond the name table
    };
    RuntimeState::GetInstance()->m_nActiveLiveWnd = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.title);
        ShowInPane(row.pane, row.deviceId, row.channel, 0, row.kind);
        PaneOf(row.pane, row.kind)->m_bAwaitReconnect = 1;
        const QByteArray key = QByteArray::number(row.deviceId) + ':' + QByteArray::number(row.channel);
        store->SetChannelPlayState(key, ChannelPlayState{1, 0, 1, 0});
        live->OnEvent(OpenResult(row.deviceId, row.channel, 0, row.pane, row.kind));
        EXPECT_EQ(PlayState(row.deviceId, row.channel).openAnswered, 1);
        CPlayWndInfo* record = PaneOf(row.pane, row.kind);
        EXPECT_EQ(record->m_bAwaitReconnect, 0);
        EXPECT_EQ(record->m_strTitle, QLatin1String(row.title));
        if (row.kind == 2) {
            EXPECT_NEAR(double(record->m_tAlarmOpen), double(QDateTime::currentSecsSinceEpoch()), 5.0);
        }
        const QList<HostCall> titles = host.Take(QStringLiteral("SetWndTitle"));
        ASSERT_EQ(titles.size(), 1);
        EXPECT_EQ(titles[0].args, (QList<qint64>{row.pane, row.kind == 2 ? 1 : 0}));
        EXPECT_EQ(titles[0].text, QLatin1String(row.title));
        const QList<HostCall> icons = host.Take(QStringLiteral("SetChannelImage"));
        ASSERT_EQ(icons.size(), 1);
        EXPECT_EQ(icons[0].args, (QList<qint64>{row.channel, row.icon, row.single, 0}));
        // Only the active live pane gets its buttons refreshed, and the PTZ pad with them.
        EXPECT_EQ(host.Take(QStringLiteral("RefreshWndBtnStatus")).size(), row.kind != 2 && row.pane == 0 ? 1 : 0);
        const QList<HostCall> pad = host.Take(QStringLiteral("FreshRtMonitor"));
        EXPECT_EQ(pad.size(), row.kind != 2 && row.pane == 0 ? 1 : 0);
        if (!pad.isEmpty())
            EXPECT_EQ(pad[0].args, QList<qint64>{row.pane});
        host.TakeCalls();
    }
}

TEST_F(LiveViewAnswers, FinishedRecordingKeepsButtonsAndIndexesTheFile) {
    ShowInPane(2, kDvr, 1, 0, 1);
    PaneOf(2, 1)->m_bRecording = 1;
    struct Row {
        const char* name;
        int reason;
        int bytes; // 0: no file
        bool recording;
        bool indexed;
        bool deleted;
        int icon; // -1: no icon call
    };
    const Row rows[] = {
        {"new file begun", 1, 4096, true, true, false, 3}, {"stopped", 0, 1025, false, true, false, 2},
        {"disk full", 2, 1024, false, false, true, 2},     {"device offline", 3, 2048, false, true, false, -1},
        {"file missing", 0, 0, false, false, false, 2},    {"write failed", 4, 3072, false, true, false, 2},
    };
    int indexed = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString name = QStringLiteral("rec%1.h264").arg(row.reason) + QLatin1String(row.name).left(2);
        const QString path = m_files.filePath(name);
        if (row.bytes)
            WriteBytes(path, row.bytes);
        live->OnEvent(RecordingDone(kDvr, 1, row.reason, name));
        EXPECT_EQ(store->IsChannelRecording("2:1"), row.recording ? 1 : 0);
        // The operator's recording that the device's loss ended is still wanted by the pane.
        EXPECT_EQ(PaneOf(2, 1)->m_bRecording, row.recording || row.reason == 3 ? 1 : 0);
        PaneOf(2, 1)->m_bRecording = 1;
        const QList<HostCall> buttons = host.Take(QStringLiteral("SetWndBtnState"));
        ASSERT_EQ(buttons.size(), 1);
        EXPECT_EQ(buttons[0].args, (QList<qint64>{2, 1, row.recording}));
        EXPECT_EQ(host.Take(QStringLiteral("FreshRtMonitor")).size(), 1);
        const QList<HostCall> icons = host.Take(QStringLiteral("SetChannelImage"));
        if (row.icon < 0) {
            EXPECT_TRUE(icons.isEmpty());
        } else {
            ASSERT_EQ(icons.size(), 1);
            EXPECT_EQ(icons[0].args, (QList<qint64>{1, row.icon, 0, 0}));
        }
        EXPECT_EQ(row.deleted, row.bytes != 0 && !QFile::exists(path));
        if (row.indexed)
            ++indexed;
        const std::vector<RecordFileEntry> entries = Indexed(kDvr, 1, 4, false);
        ASSERT_EQ(int(entries.size()), indexed);
        if (row.indexed) {
            const auto it = std::find_if(entries.begin(), entries.end(), [&](const RecordFileEntry& e) {
                return path == QString::fromUtf8(e.localPath);
            });
            ASSERT_TRUE(it != entries.end());
            EXPECT_EQ(it->fileSize, row.bytes / 1024);
            EXPECT_EQ(it->startTime, 1700000000);
            EXPECT_EQ(it->endTime, 1700000060);
            EXPECT_EQ(it->typeAboveTen, 0);
        }
        host.TakeCalls();
    }
    // Without a live pane of the channel: icon state 0; the single-channel camera's own icon.
    const QString lone = m_files.filePath(QStringLiteral("lone.h264"));
    WriteBytes(lone, 2048);
    live->OnEvent(RecordingDone(kCamera, 0, 0, QStringLiteral("lone.h264")));
    EXPECT_TRUE(host.Take(QStringLiteral("SetWndBtnState")).isEmpty());
    const QList<HostCall> icons = host.Take(QStringLiteral("SetDevImage"));
    ASSERT_EQ(icons.size(), 1);
    EXPECT_EQ(icons[0].args, (QList<qint64>{0, 1}));
}

TEST_F(LiveViewAnswers, CaptureIsIndexedAsAPicture) {
    struct Row {
        int reason, filedAs;
    };
    int channel = 0;
    for (const Row& row : {Row{14, 14}, Row{15, 11}, Row{16, 11}, Row{3, 3}}) {
        SCOPED_TRACE(row.reason);
        ++channel;
        const QString path = m_files.filePath(QStringLiteral("pic%1.jpg").arg(row.reason));
        WriteBytes(path, 3000);
        CommandMessage event = Event(14, kDvr);
        event.param1 = channel;
        event.param2 = row.reason;
        event.param7 = 1700000100;
        std::strcpy(event.text, path.toUtf8().constData());
        live->OnEvent(event);
        const std::vector<RecordFileEntry> pictures = Indexed(kDvr, channel, row.filedAs, true);
        ASSERT_EQ(pictures.size(), 1u);
        EXPECT_STREQ(pictures[0].localPath, path.toUtf8().constData());
        EXPECT_EQ(pictures[0].startTime, 1700000100);
        EXPECT_EQ(pictures[0].endTime, 1700000100);
        EXPECT_EQ(pictures[0].fileSize, 2);
        EXPECT_TRUE(Indexed(kDvr, channel, 4, false).empty());
        // A failed capture or a missing file is not indexed.
        event.param1 = channel + 20;
        event.result = -1;
        live->OnEvent(event);
        event.result = 0;
        std::strcpy(event.text, "/nowhere/x.jpg");
        live->OnEvent(event);
        EXPECT_TRUE(Indexed(kDvr, channel + 20, row.filedAs, true).empty());
    }
}

// The operator hears why a capture or a recording start failed; a failed alarm capture is told in
// the notice list.
TEST_F(LiveViewAnswers, FailedCapturesAndRecordingStartsAreTold) {
    auto text = [](const char* key) { return CInitLanguage::GetInstance()->GetText(QLatin1String(key)); };
    struct CaptureRow {
        int reason, result;
        const char* prompt; // null: none
        const char* notice; // the reason told in the notice list; null: none
    };
    for (const CaptureRow& row :
         {CaptureRow{14, -8, "Tip.Capture error:No power!", nullptr},
          CaptureRow{14, -2, "Tip.Capture error:Disk full!", nullptr},
          CaptureRow{14, -1, "Tip.Capture error:Unknown error!", nullptr}, CaptureRow{14, 0, nullptr, nullptr},
          CaptureRow{3, -2, nullptr, "Tip.Capture error:Disk full!"},
          CaptureRow{15, -1, nullptr, "Tip.Capture error:Unknown error!"}, CaptureRow{3, 0, nullptr, nullptr}}) {
        SCOPED_TRACE(QStringLiteral("capture reason %1 result %2").arg(row.reason).arg(row.result).toStdString());
        const QString path = m_files.filePath(QStringLiteral("told.jpg"));
        WriteBytes(path, 100);
        CommandMessage event = Event(14, kDvr);
        event.param1 = 1;
        event.param2 = row.reason;
        event.result = row.result;
        std::strcpy(event.text, path.toUtf8().constData());
        live->OnEvent(event);
        const QList<HostCall> prompts = host.Take(QStringLiteral("ShowPrompt"));
        if (row.prompt) {
            ASSERT_EQ(prompts.size(), 1);
            EXPECT_EQ(prompts[0].text, text(row.prompt));
        } else {
            EXPECT_TRUE(prompts.isEmpty());
        }
        QStringList notices;
        CommandMessage posted;
        while (RuntimeState::GetInstance()->TakeFirstEvent(&posted) == 0)
            if (posted.code == kEventNotice && posted.param2 == kOperationNoticeKind)
                notices << QString::fromUtf8(posted.text);
        if (row.notice) {
            ASSERT_EQ(notices.size(), 1);
            EXPECT_TRUE(notices[0].endsWith(QStringLiteral("[2] ") + text("Tip.Alarm capture failed:") +
                                            QLatin1Char(' ') + text(row.notice)))
                << notices[0].toStdString();
        } else {
            EXPECT_TRUE(notices.isEmpty());
        }
        host.TakeCalls();
    }
    struct RecordRow {
        int code, result;
        const char* prompt;
    };
    const QString folder = store->GetSystemSettings().Storage.HandleRecordPath;
    for (const RecordRow& row :
         {RecordRow{157, -9, "Tip.Open file failed!"}, RecordRow{157, -1, "Tip.Unknown error!"},
          RecordRow{157, -12, "Tip.There is no enough disk space!"}, RecordRow{157, -11, "Tip.The path is too long!"},
          RecordRow{157, 0, nullptr}, RecordRow{158, -1, nullptr}}) {
        SCOPED_TRACE(QStringLiteral("request %1 result %2").arg(row.code).arg(row.result).toStdString());
        CommandMessage record;
        record.code = row.code;
        record.deviceId = kDvr;
        record.param1 = 1;
        record.linkId = 3;
        live->OnResponse(record, Response(record, row.result));
        const QList<HostCall> prompts = host.Take(QStringLiteral("ShowPrompt"));
        if (row.prompt) {
            ASSERT_EQ(prompts.size(), 1);
            EXPECT_EQ(prompts[0].text, RecordFailureNotice::Prompt(text(row.prompt), folder));
        } else {
            EXPECT_TRUE(prompts.isEmpty());
        }
        host.TakeCalls();
    }
}

// One operator action, one prompt: sixteen panes whose starts fail, or whose files end for the same
// cause, give one prompt naming the folder; each ended recording is still noted in the notice list
// and on its pane, its record state goes off and its file is indexed. A new recording action of the
// operator is told again.
TEST_F(LiveViewAnswers, RecordingFailuresAreToldOnce) {
    auto text = [](const char* key) { return CInitLanguage::GetInstance()->GetText(QLatin1String(key)); };
    store->EditSystemSettings([&](SystemSettings& settings) { settings.Storage.HandleRecordPath = m_files.path(); });
    live->SetDiskHooks([](const QString&) { return 0; }, [](bool) {});
    for (int pane = 0; pane < 16; ++pane) {
        ShowInPane(pane, kDvr, pane % 4, 0, 1);
        PaneOf(pane, 1)->m_bRecording = 1;
    }
    for (int pane = 0; pane < 16; ++pane) {
        CommandMessage start;
        start.code = 157;
        start.deviceId = kDvr;
        start.param1 = pane % 4;
        start.linkId = pane;
        live->OnResponse(start, Response(start, -9));
    }
    QList<HostCall> prompts = host.Take(QStringLiteral("ShowPrompt"));
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_EQ(prompts[0].text, text("Tip.Open file failed!") + QLatin1Char('\n') + m_files.path());
    EXPECT_EQ(PaneOf(5, 1)->m_bRecording, 0);
    host.TakeCalls();

    struct Row {
        const char* name;
        int reason;
        const char* key;
    };
    // A recording that ended says so: it stopped, and why.
    for (const Row& row : {Row{"disk full", 2, "Tip.Recording stopped: there is not enough disk space!"},
                           Row{"write failed", 4, "Tip.Recording stopped: the file could not be written!"}}) {
        SCOPED_TRACE(row.name);
        live->StartAllRecording(); // the operator's action
        host.TakePosts();
        for (int channel = 0; channel < 4; ++channel) {
            store->SetChannelRecording(QByteArray("2:") + QByteArray::number(channel), 1);
            PaneOf(channel, 1)->m_bRecording = 1;
            const QString name = QStringLiteral("cut%1_%2.h264").arg(row.reason).arg(channel);
            WriteBytes(m_files.filePath(name), 4096);
            live->OnEvent(RecordingDone(kDvr, channel, row.reason, name));
            EXPECT_EQ(store->IsChannelRecording(QByteArray("2:") + QByteArray::number(channel)), 0);
            EXPECT_EQ(PaneOf(channel, 1)->m_bRecording, 0);
        }
        prompts = host.Take(QStringLiteral("ShowPrompt"));
        ASSERT_EQ(prompts.size(), 1);
        EXPECT_EQ(prompts[0].text, text(row.key) + QLatin1Char('\n') + m_files.path());
        const QList<HostCall> notices = host.Take(QStringLiteral("InsertOperateInfo"));
        ASSERT_EQ(notices.size(), 4);
        for (const HostCall& notice : notices)
            EXPECT_TRUE(notice.text.endsWith(text(row.key))) << notice.text.toStdString();
        QList<HostCall> messages = host.Take(QStringLiteral("SetWndMessage"));
        ASSERT_EQ(messages.size(), 4);
        EXPECT_EQ(messages[3].args, (QList<qint64>{3, 0}));
        EXPECT_EQ(messages[3].text, text(row.key));
        EXPECT_EQ(Indexed(kDvr, 3, 4, false).size(), row.reason == 2 ? 1u : 2u);
        host.TakeCalls();

        // Recording again: the pane no longer says that it stopped; an answer that finds it recording
        // already clears nothing more.
        store->SetChannelRecording("2:3", 1);
        CommandMessage start;
        start.code = 157;
        start.deviceId = kDvr;
        start.param1 = 3;
        start.linkId = 3;
        for (int again = 0; again < 2; ++again)
            live->OnResponse(start, Response(start, 0));
        const QList<HostCall> cleared = host.Take(QStringLiteral("SetWndMessage"));
        ASSERT_EQ(cleared.size(), 1);
        EXPECT_EQ(cleared[0].args, (QList<qint64>{3, 0}));
        EXPECT_EQ(cleared[0].text, QString());
        store->SetChannelRecording("2:3", 0);
        host.TakeCalls();
    }
}

// A recording the operator started and the device's loss ended goes on in a new file once the
// pane's video is back: the start follows the successful open answer (not a failed one), and the
// tree shows the channel recording again when the start is answered.
TEST_F(LiveViewAnswers, RecordingResumesOnceTheVideoIsBack) {
    SetOnline(kDvr);
    ShowInPane(2, kDvr, 1, 0, 1);
    ShowInPane(3, kDvr, 2, 0, 1); // not recording
    PaneOf(2, 1)->m_bRecording = 1;
    store->SetChannelRecording("2:1", 1);
    WriteBytes(m_files.filePath(QStringLiteral("lost.h264")), 2048);
    live->OnEvent(RecordingDone(kDvr, 1, 3, QStringLiteral("lost.h264")));
    EXPECT_EQ(store->IsChannelRecording("2:1"), 0);
    PaneOf(2, 1)->m_bAwaitReconnect = 1;
    PaneOf(3, 1)->m_bAwaitReconnect = 1;
    host.TakeCalls();
    host.TakePosts();

    live->OnEvent(OpenResult(kDvr, 1, -1, 2, 1)); // the first reopen fails
    EXPECT_TRUE(host.TakePosts().isEmpty());
    EXPECT_EQ(PaneOf(2, 1)->m_bRecording, 1);
    live->OnEvent(OpenResult(kDvr, 2, 0, 3, 1));
    EXPECT_TRUE(host.TakePosts().isEmpty()) << "a pane that did not record starts nothing";
    live->OnEvent(OpenResult(kDvr, 1, 0, 2, 1));
    const QList<CommandMessage> posts = host.TakePosts();
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(Head(posts[0]), std::make_tuple(157, 0, kDvr));
    EXPECT_EQ(posts[0].param1, 1);
    EXPECT_EQ(posts[0].linkId, 2);
    host.TakeCalls();

    store->SetChannelRecording("2:1", 1); // the module started the new file
    live->OnResponse(posts[0], Response(posts[0], 0));
    const QList<HostCall> icons = host.Take(QStringLiteral("SetChannelImage"));
    ASSERT_EQ(icons.size(), 1);
    EXPECT_EQ(icons[0].args, (QList<qint64>{1, 3, 0, 0}));
    EXPECT_EQ(PaneOf(2, 1)->m_bRecording, 1);
}

TEST_F(LiveViewAnswers, LostDeviceIsMarkedForReconnection) {
    SetOnline(kDvr);
    ShowInPane(0, kDvr, 1, 0, 1);
    ShowInPane(1, kDvr, 2, 0, 3);
    ShowInPane(2, kDvr, 3, 0, 1);
    ShowInPane(3, kCamera, 0, 0, 1);
    ShowInPane(5, kDvr, 1, 0, 2); // an alarm pane whose stay goes on
    PaneOf(2, 1)->m_strTitle = QStringLiteral("Dvr:Gate");
    store->SetDeviceStatus(kDvr, 3);
    CommandMessage event = Event(1, kDvr);
    event.param7 = kHandle;
    live->OnEvent(event);
    const QList<CommandMessage> posts = host.TakePosts();
    ASSERT_EQ(posts.size(), 2);
    EXPECT_EQ(posts[0].code, 206);
    EXPECT_EQ(posts[0].kind, 2);
    EXPECT_EQ(posts[0].param2, 13);
    EXPECT_EQ(posts[0].param7, kHandle);
    EXPECT_EQ(posts[1].code, 101);
    EXPECT_EQ(posts[1].deviceId, kDvr);
    EXPECT_EQ(PaneOf(0, 1)->m_bAwaitReconnect, 1);
    EXPECT_EQ(PaneOf(2, 1)->m_bAwaitReconnect, 1);
    EXPECT_EQ(PaneOf(1, 1)->m_bAwaitReconnect, 0); // a plan's pane
    EXPECT_EQ(PaneOf(3, 1)->m_bAwaitReconnect, 0);
    EXPECT_EQ(PaneOf(5, 2)->m_bAwaitReconnect, 1);
    EXPECT_TRUE(PaneOf(5, 2)->IsChannel(kDvr, 1));
    EXPECT_FALSE(host.Take(QStringLiteral("StartReconnectTimer")).isEmpty());
    // The marked panes, the alarm pane's too, leave their last picture at once and say which channel is
    // gone and that it is being reconnected; a title that told of late pictures is given back.
    const QList<HostCall> messages = host.Take(QStringLiteral("SetWndPictureGone"));
    ASSERT_EQ(messages.size(), 3);
    EXPECT_EQ(messages[0].args, (QList<qint64>{0, 0}));
    EXPECT_EQ(messages[1].args, (QList<qint64>{2, 0}));
    EXPECT_EQ(messages[2].args, (QList<qint64>{5, 1}));
    EXPECT_EQ(messages[0].text, LiveViewHandle::OfflineText(kDvr, 1));
    EXPECT_EQ(messages[1].text, LiveViewHandle::OfflineText(kDvr, 3));
    EXPECT_EQ(messages[2].text, LiveViewHandle::OfflineText(kDvr, 1));
    const QList<HostCall> titles = host.Take(QStringLiteral("SetWndTitle"));
    ASSERT_EQ(titles.size(), 3);
    EXPECT_EQ(titles[1].args, (QList<qint64>{2, 0}));
    EXPECT_EQ(titles[1].text, QStringLiteral("Dvr:Gate"));
    EXPECT_TRUE(host.Take(QStringLiteral("SetWndMessage")).isEmpty());
    const QList<HostCall> notices = host.Take(QStringLiteral("InsertAlarmInfo"));
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0].args.mid(0, 3), (QList<qint64>{kDvr, 0, 7}));
    EXPECT_NEAR(double(notices[0].args[3]), double(QDateTime::currentSecsSinceEpoch()), 5.0);
    EXPECT_EQ(host.Take(QStringLiteral("EmitDeviceAlarmsCleared")).value(0).args, (QList<qint64>{kDvr, 4}));
    EXPECT_EQ(host.Take(QStringLiteral("DelGroupDevFromPlaybackDlg")).value(0).args, (QList<qint64>{kDvr, 1, 1}));
    EXPECT_EQ(host.Take(QStringLiteral("MonitorOptionNotify")).size(), 1);
    EXPECT_TRUE(host.TakeCalls().isEmpty());

    // An offline device without a lost handle: nothing posted, its e-map alarms cleared.
    event.param7 = 0;
    live->OnEvent(event);
    EXPECT_TRUE(host.TakePosts().isEmpty());
    EXPECT_EQ(host.Names(),
              (QStringList{QStringLiteral("EmitDeviceAlarmsCleared"), QStringLiteral("DelGroupDevFromPlaybackDlg"),
                           QStringLiteral("MonitorOptionNotify")}));
    host.TakeCalls();

    // Back online: the playback page and the device entry are updated.
    store->SetDeviceStatus(kDvr, 2);
    live->OnEvent(event);
    EXPECT_TRUE(host.TakePosts().isEmpty());
    EXPECT_EQ(host.Names(),
              (QStringList{QStringLiteral("InsertDeviceToPlaybackDlg"), QStringLiteral("NotifyDeviceUpdated"),
                           QStringLiteral("MonitorOptionNotify")}));
}

// The loss of the talking device ends the talk for the whole client: the menus offer a new talk and
// the panes may listen again; the operator reads why the talk ended. Another device's loss leaves it.
TEST_F(LiveViewAnswers, LostDeviceEndsItsTalk) {
    RuntimeState* state = RuntimeState::GetInstance();
    SetOnline(kDvr);
    SetOnline(kCamera);
    state->m_nTalkingDevice = kDvr;
    store->SetDeviceStatus(kCamera, 3);
    CommandMessage event = Event(1, kCamera);
    event.param7 = kHandle;
    live->OnEvent(event);
    EXPECT_EQ(state->m_nTalkingDevice.load(), kDvr);
    EXPECT_TRUE(host.Take(QStringLiteral("InsertOperateInfo")).isEmpty());
    host.TakePosts();
    host.TakeCalls();

    store->SetDeviceStatus(kDvr, 3);
    event.deviceId = kDvr;
    live->OnEvent(event);
    EXPECT_EQ(state->m_nTalkingDevice.load(), 0);
    const QList<CommandMessage> posts = host.TakePosts();
    // The talk module hears of the offline device and ends its session.
    EXPECT_TRUE(std::any_of(posts.begin(), posts.end(),
                            [](const CommandMessage& m) { return m.code == 101 && m.deviceId == kDvr; }));
    const QList<HostCall> told = host.Take(QStringLiteral("InsertOperateInfo"));
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].text.endsWith(QStringLiteral("Tip.Talk ended, the device is disconnected")) ||
                told[0].text.endsWith(LanguageText("Tip.Talk ended, the device is disconnected")))
        << told[0].text.toStdString();
    // A second report of the same loss tells nothing more.
    live->OnEvent(event);
    EXPECT_TRUE(host.Take(QStringLiteral("InsertOperateInfo")).isEmpty());
}

TEST_F(LiveViewAnswers, AlarmLinkagePolicies) {
    struct Row {
        bool popDialog, popEmap, emap, dialog;
        int state;
        QStringList calls;
    };
    const QString show = QStringLiteral("ShowAlarmVideoDlg"), link = QStringLiteral("ShowAlarmLink"),
                  emapShow = QStringLiteral("ShowEmapRequest"), emapAlarm = QStringLiteral("EmitEmapAlarm");
    const Row rows[] = {
        {true, true, true, true, 1, {show, link, emapShow, emapAlarm}},
        {false, true, true, true, 1, {link, emapShow, emapAlarm}},
        {true, false, true, true, 1, {show, link, emapAlarm}},
        {true, true, false, true, 1, {show, link}},
        {true, true, true, true, 0, {emapAlarm}},
        {true, true, false, true, 0, {}},
        {true, true, true, false, 1, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.calls.join(QLatin1Char(',')).toStdString());
        store->EditSystemSettings([&](SystemSettings& settings) {
            settings.Alarm.PopDialog = row.popDialog;
            settings.Alarm.PopEmap = row.popEmap;
        });
        host.alarmDialog = row.dialog;
        AlarmLinkItem item(3);
        item.Emap = row.emap ? 1 : 0;
        PendingLinkage linkage;
        linkage.deviceId = kDvr;
        linkage.channel = 2;
        linkage.alarmType = 3;
        linkage.item = item.Clone();
        ASSERT_TRUE(linkage.item);
        const int id = RuntimeState::GetInstance()->AddPendingLinkage(&linkage);
        CommandMessage event = Event(4, 0);
        event.param1 = id;
        event.param3 = row.state;
        live->OnEvent(event);
        EXPECT_EQ(host.Names(), row.calls);
        const QList<HostCall> emap = host.Take(emapAlarm);
        if (!emap.isEmpty()) {
            EXPECT_EQ(emap[0].args, (QList<qint64>{kDvr, 2, 1, row.state}));
        }
        host.TakeCalls();
        PendingLinkage left;
        EXPECT_EQ(RuntimeState::GetInstance()->TakePendingLinkage(id, &left), -1);
    }
    // An id that is not pending does nothing.
    CommandMessage event;
    event.code = 4;
    event.param1 = 9999;
    event.param3 = 1;
    live->OnEvent(event);
    EXPECT_TRUE(host.TakeCalls().isEmpty());
}

TEST_F(LiveViewAnswers, CloseAndRecordingAnswers) {
    // 152: the channel's idle icon when no stream of it is open; the pane of the request's grid.
    ShowInPane(3, kDvr, 1, 0, 1);
    CommandMessage close;
    close.code = 152;
    close.deviceId = kDvr;
    close.param1 = 1;
    close.param2 = 3;
    close.param4 = 2;
    live->OnResponse(close, Response(close, 0));
    EXPECT_EQ(host.Take(QStringLiteral("SetChannelImage")).value(0).args, (QList<qint64>{1, 1, 0, 0}));
    EXPECT_EQ(host.Take(QStringLiteral("ResetWnd")).value(0).args, (QList<qint64>{3, 1}));
    store->SetChannelPlayState("2:1", ChannelPlayState{1, 0, 1, 1});
    close.param4 = 1;
    live->OnResponse(close, Response(close, -1));
    EXPECT_TRUE(host.Take(QStringLiteral("SetChannelImage")).isEmpty());
    EXPECT_EQ(host.Take(QStringLiteral("ResetWnd")).value(0).args, (QList<qint64>{3, 0}));

    // 154: idle live panes reset and the device logged out only after a success.
    CommandMessage device;
    device.code = 154;
    device.deviceId = kDvr;
    device.param1 = 1;
    device.param2 = 4;
    device.param7 = 99;
    live->OnResponse(device, Response(device, -1));
    EXPECT_TRUE(host.TakeCalls().isEmpty());
    EXPECT_TRUE(host.TakePosts().isEmpty());
    live->OnResponse(device, Response(device, 0));
    EXPECT_EQ(host.Take(QStringLiteral("ResetWnd")).size(), RuntimeState::kLivePanes - 1);
    const QList<CommandMessage> posts = host.TakePosts();
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts[0].code, 206);
    EXPECT_EQ(posts[0].param7, 99);
    EXPECT_EQ(posts[0].param2, 4);

    // 157: the recording flag from the store, icon 3 while recording.
    store->SetChannelRecording("2:1", 1);
    CommandMessage record;
    record.code = 157;
    record.deviceId = kDvr;
    record.param1 = 1;
    record.linkId = 3;
    live->OnResponse(record, Response(record, 0));
    EXPECT_EQ(PaneOf(3, 1)->m_bRecording, 1);
    EXPECT_EQ(host.Take(QStringLiteral("SetChannelImage")).value(0).args, (QList<qint64>{1, 3, 0, 0}));
    EXPECT_EQ(host.Take(QStringLiteral("FreshRtMonitor")).value(0).args, (QList<qint64>{3}));
    store->SetChannelRecording("2:1", 0);
    record.code = 158;
    live->OnResponse(record, Response(record, -1));
    EXPECT_EQ(PaneOf(3, 1)->m_bRecording, 0);
    EXPECT_EQ(host.Take(QStringLiteral("SetChannelImage")).value(0).args, (QList<qint64>{1, 2, 0, 0}));

    // 352 failed: nobody talks.
    RuntimeState::GetInstance()->m_nTalkingDevice = kDvr;
    CommandMessage talk;
    talk.code = 352;
    talk.deviceId = kDvr;
    live->OnResponse(talk, Response(talk, 0));
    EXPECT_EQ(RuntimeState::GetInstance()->m_nTalkingDevice.load(), kDvr);
    EXPECT_TRUE(host.Take(QStringLiteral("ShowPrompt")).isEmpty());
    // The operator is told that no talk runs, and why.
    const struct {
        int result;
        const char* key;
    } causes[] = {{-1, "Tip.The device is offline."},
                  {-2, "Tip.Another talk is running."},
                  {-3, "Tip.The device did not start the talk."},
                  {-4, "Tip.The device is offline."},
                  {-5, "Tip.The device offers no talk."},
                  {-6, "Tip.The sound device cannot be opened."},
                  {-99, "Tip.Unknown error!"}};
    for (const auto& cause : causes) {
        SCOPED_TRACE(cause.result);
        RuntimeState::GetInstance()->m_nTalkingDevice = kDvr;
        live->OnResponse(talk, Response(talk, cause.result));
        EXPECT_EQ(RuntimeState::GetInstance()->m_nTalkingDevice.load(), 0);
        const QList<HostCall> told = host.Take(QStringLiteral("ShowPrompt"));
        ASSERT_EQ(told.size(), 1);
        EXPECT_EQ(told[0].text, CInitLanguage::GetInstance()->GetText(QStringLiteral("Dev.StartTalk")) +
                                    QStringLiteral(": ") +
                                    CInitLanguage::GetInstance()->GetText(QLatin1String(cause.key)));
    }
}

// Start Recording on a pane that waits for its device is refused as offline, before any folder check.
TEST_F(LiveViewFixture, RecordingAPaneWaitingForItsDeviceIsRefusedAsOffline) {
    SetOnline(kDvr);
    ShowInPane(2, kDvr, 1, 0, 1);
    PaneOf(2, 1)->m_bAwaitReconnect = 1;
    store->EditSystemSettings(
        [&](SystemSettings& settings) { settings.Storage.HandleRecordPath = QStringLiteral("/nonexistent/records"); });
    EXPECT_EQ(live->ToggleRecording(2), LiveViewHandle::kRecordOffline);
    EXPECT_TRUE(host.TakePosts().isEmpty());
    EXPECT_EQ(LiveViewHandle::RecordRefusalText(LiveViewHandle::kRecordOffline),
              CInitLanguage::GetInstance()->GetText(QStringLiteral("Tip.The device is offline.")));
    PaneOf(2, 1)->m_bAwaitReconnect = 0;
}

TEST_F(LiveViewAnswers, PaneSwapExchangesTheRecords) {
    ShowInPane(1, kDvr, 1, 0, 1);
    PaneOf(1, 1)->m_strTitle = QStringLiteral("DVR:one");
    PaneOf(5, 1)->Reset();
    CommandMessage swap;
    swap.code = 156;
    swap.deviceId = 1; // source pane
    swap.param7 = 5;   // destination pane
    live->OnResponse(swap, Response(swap, 0));
    EXPECT_TRUE(PaneOf(5, 1)->IsChannel(kDvr, 1));
    EXPECT_EQ(PaneOf(5, 1)->m_nMode, 1);
    EXPECT_EQ(PaneOf(1, 1)->m_nMode, 0);
    EXPECT_EQ(PaneOf(1, 1)->m_pRenderWnd, Render(0, 1)); // windows stay with their panes
    EXPECT_EQ(host.Names(), (QStringList{QStringLiteral("ResetWnd"), QStringLiteral("SetActiveWnd"),
                                         QStringLiteral("SetWndTitle"), QStringLiteral("SetWndTitle")}));
    const QList<HostCall> calls = host.TakeCalls();
    EXPECT_EQ(calls[0].args, (QList<qint64>{1, 0}));
    EXPECT_EQ(calls[1].args, (QList<qint64>{5}));
    EXPECT_EQ(calls[2].args, (QList<qint64>{1, 0}));
    EXPECT_EQ(calls[2].text, QString());
    EXPECT_EQ(calls[3].args, (QList<qint64>{5, 0}));
    EXPECT_EQ(calls[3].text, QStringLiteral("DVR:one"));
}

TEST_F(LiveViewAnswers, OfflineTextNamesTheDeviceAndChannel) {
    DEVICE_INFO* device = store->GetDevice(kDvr);
    ASSERT_TRUE(device);
    const QString name = QString::fromUtf8(device->DevName);
    DataCenter::ReleaseDevice(device);
    RQ_CHANNELNAME_CFG names;
    std::memset(&names, 0, sizeof names);
    std::strcpy(names.entries[1].name, "Gate");
    store->SetDeviceChannelNames(kDvr, names);
    const QString text = CInitLanguage::GetInstance()->GetText(QStringLiteral("Tip.offline, reconnecting"));
    EXPECT_EQ(LiveViewHandle::OfflineText(kDvr, 1), name + QStringLiteral(":Gate\n") + text);
    // A channel without a name of its own is counted from 1.
    EXPECT_EQ(LiveViewHandle::OfflineText(kDvr, 2), name + QStringLiteral(":3\n") + text);
}

// A stream closed because it stalled: the operator's live panes keep the channel, are marked for the
// reconnect pass and show the offline text; a plan's pane and an alarm pane are reset as for any
// closed stream. The reopen's answer clears the text, a failed reopen keeps it.
TEST_F(LiveViewAnswers, StalledStreamWaitsForTheReconnectPass) {
    SetOnline(kDvr);
    ShowInPane(0, kDvr, 2, 1, 1);
    ShowInPane(1, kDvr, 2, 1, 3);
    ShowInPane(4, kDvr, 2, 0, 2);
    ShowInPane(2, kDvr, 1, 0, 1);
    PaneOf(4, 2)->m_tAlarmOpen = 1000; // its stay began
    CommandMessage event = VideoClosed(kDvr, 2, -2, kVideoClosedStalled);
    live->OnEvent(event);
    EXPECT_EQ(PaneOf(0, 1)->m_nMode, 1);
    EXPECT_TRUE(PaneOf(0, 1)->IsChannel(kDvr, 2));
    EXPECT_EQ(PaneOf(0, 1)->m_nStreamType, 1);
    EXPECT_EQ(PaneOf(0, 1)->m_bAwaitReconnect, 1);
    EXPECT_EQ(PaneOf(1, 1)->m_nMode, 0);
    // The alarm pane waits for its channel as the operator's does.
    EXPECT_EQ(PaneOf(4, 2)->m_nMode, 1);
    EXPECT_EQ(PaneOf(4, 2)->m_bAwaitReconnect, 1);
    EXPECT_EQ(PaneOf(2, 1)->m_bAwaitReconnect, 0); // another channel
    EXPECT_TRUE(host.TakePosts().isEmpty());       // the device stays logged in
    EXPECT_FALSE(host.Take(QStringLiteral("StartReconnectTimer")).isEmpty());
    const QList<HostCall> messages = host.Take(QStringLiteral("SetWndMessage"));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].args, (QList<qint64>{1, 0})); // the plan's pane: reset, with the close's text
    const QList<HostCall> gone = host.Take(QStringLiteral("SetWndPictureGone"));
    ASSERT_EQ(gone.size(), 2);
    EXPECT_EQ(gone[0].args, (QList<qint64>{0, 0}));
    EXPECT_EQ(gone[0].text, LiveViewHandle::OfflineText(kDvr, 2));
    EXPECT_EQ(gone[1].args, (QList<qint64>{4, 1}));
    EXPECT_EQ(gone[1].text, LiveViewHandle::OfflineText(kDvr, 2));
    EXPECT_EQ(host.Take(QStringLiteral("ResetWnd")).size(), 1);
    host.TakeCalls();

    // The reconnect pass's open fails: the pane keeps its channel and its text.
    CommandMessage open = Event(3, kDvr);
    open.param1 = 2;
    open.param2 = -1;
    open.param4 = 0;
    open.param7 = 1;
    live->OnEvent(open);
    EXPECT_TRUE(PaneOf(0, 1)->IsChannel(kDvr, 2));
    QList<HostCall> shown = host.Take(QStringLiteral("SetWndPictureGone"));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].text, LiveViewHandle::OfflineText(kDvr, 2));
    EXPECT_TRUE(host.Take(QStringLiteral("SetWndMessage")).isEmpty());
    host.TakeCalls();

    // It opens: the mark, the text and any note of the stream before go.
    open.param2 = 0;
    live->OnEvent(open);
    EXPECT_EQ(PaneOf(0, 1)->m_bAwaitReconnect, 0);
    shown = host.Take(QStringLiteral("SetWndMessage"));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].args, (QList<qint64>{0, 0}));
    EXPECT_EQ(shown[0].text, QString());
    const QList<HostCall> notes = host.Take(QStringLiteral("SetWndNote"));
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0].args, (QList<qint64>{0, 0}));
    EXPECT_EQ(notes[0].text, QString());

    // The alarm pane opens again too; its stay runs on from its first showing.
    open.param4 = 4;
    open.param7 = 2;
    live->OnEvent(open);
    EXPECT_EQ(PaneOf(4, 2)->m_bAwaitReconnect, 0);
    EXPECT_EQ(PaneOf(4, 2)->m_tAlarmOpen, 1000);
    shown = host.Take(QStringLiteral("SetWndMessage"));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].args, (QList<qint64>{4, 1}));
}

// A live stream behind its device (event 16): every pane showing the channel, live or alarm video, says
// so in its title until the stream is in time again; a pane of another channel keeps its title.
// The panes of a stream that falls behind say so in their titles and, where it is seen, on their
// pictures; both go once it is in time again.
// Pictures that stopped coming are told the same way, with their own word; a pane that waits for its
// stream to be opened again hears none of it.
TEST_F(LiveViewAnswers, ADelayedStreamShowsInItsPanesTitlesAndPictures) {
    ShowInPane(0, kDvr, 2, 1, 1);
    ShowInPane(3, kDvr, 2, 1, 2);
    ShowInPane(1, kDvr, 1, 1, 1);
    ShowInPane(5, kDvr, 2, 1, 1);
    PaneOf(5, 1)->m_bAwaitReconnect = 1;
    for (auto [pane, kind] : {std::pair{0, 1}, std::pair{3, 2}, std::pair{1, 1}})
        PaneOf(pane, kind)->m_strTitle = QStringLiteral("Dvr:Gate%1").arg(pane);
    const QString delayed = CInitLanguage::GetInstance()->GetText(QStringLiteral("Tip.delayed"));
    const QString stopped = CInitLanguage::GetInstance()->GetText(QStringLiteral("Tip.no new picture"));
    CommandMessage event = Event(16, kDvr);
    event.param1 = 2;
    for (int pictures : {kLivePicturesBehind, kLivePicturesInTime, kLivePicturesStopped, kLivePicturesInTime}) {
        const QString word = pictures == kLivePicturesBehind    ? delayed
                             : pictures == kLivePicturesStopped ? stopped
                                                                : QString();
        event.param2 = pictures;
        live->OnEvent(event);
        const QList<HostCall> titles = host.Take(QStringLiteral("SetWndTitle"));
        ASSERT_EQ(titles.size(), 2) << pictures;
        EXPECT_EQ(titles[0].args, (QList<qint64>{0, 0}));
        EXPECT_EQ(titles[0].text,
                  word.isEmpty() ? QStringLiteral("Dvr:Gate0") : QStringLiteral("Dvr:Gate0 (%1)").arg(word));
        EXPECT_EQ(titles[1].args, (QList<qint64>{3, 1}));
        EXPECT_EQ(titles[1].text,
                  word.isEmpty() ? QStringLiteral("Dvr:Gate3") : QStringLiteral("Dvr:Gate3 (%1)").arg(word));
        const QList<HostCall> notes = host.Take(QStringLiteral("SetWndNote"));
        ASSERT_EQ(notes.size(), 2) << pictures;
        EXPECT_EQ(notes[0].args, (QList<qint64>{0, 0}));
        EXPECT_EQ(notes[1].args, (QList<qint64>{3, 1}));
        for (const HostCall& note : notes)
            EXPECT_EQ(note.text, word);
    }
    EXPECT_NE(stopped, delayed);
}

// A stream whose connection the adapter reported broken while its device stays online: the operator's
// pane keeps its channel and says so at once, as for a stalled stream.
TEST_F(LiveViewAnswers, BrokenStreamOfAnOnlineDeviceWaitsForTheReconnectPass) {
    SetOnline(kDvr);
    ShowInPane(0, kDvr, 2, 1, 1);
    CommandMessage event = VideoClosed(kDvr, 2, -2, kVideoClosedBroken);
    live->OnEvent(event);
    EXPECT_TRUE(PaneOf(0, 1)->IsChannel(kDvr, 2));
    EXPECT_EQ(PaneOf(0, 1)->m_bAwaitReconnect, 1);
    EXPECT_TRUE(host.TakePosts().isEmpty()); // the device stays logged in
    EXPECT_FALSE(host.Take(QStringLiteral("StartReconnectTimer")).isEmpty());
    const QList<HostCall> messages = host.Take(QStringLiteral("SetWndPictureGone"));
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_EQ(messages.last().args, (QList<qint64>{0, 0}));
    EXPECT_EQ(messages.last().text, LiveViewHandle::OfflineText(kDvr, 2));
    EXPECT_TRUE(host.Take(QStringLiteral("ResetWnd")).isEmpty());
}

// A stream that breaks while its device's connection is lost: the operator's pane waits for the
// reconnect pass like the device's other panes.
TEST_F(LiveViewAnswers, StreamBrokenWithItsDeviceWaitsForTheReconnectPass) {
    ShowInPane(0, kDvr, 2, 1, 1);
    store->SetDeviceStatus(kDvr, 3);
    CommandMessage event = VideoClosed(kDvr, 2, -1);
    live->OnEvent(event);
    EXPECT_TRUE(PaneOf(0, 1)->IsChannel(kDvr, 2));
    EXPECT_EQ(PaneOf(0, 1)->m_bAwaitReconnect, 1);
    const QList<HostCall> messages = host.Take(QStringLiteral("SetWndPictureGone"));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].text, LiveViewHandle::OfflineText(kDvr, 2));
    EXPECT_TRUE(host.Take(QStringLiteral("ResetWnd")).isEmpty());

    host.TakeCalls();

    // A lost single-channel device keeps its offline icon: the channel's icon is the device's own.
    ShowInPane(1, kCamera, 0, 0, 1);
    store->SetDeviceStatus(kCamera, 3);
    event.deviceId = kCamera;
    event.param7 = 0;
    live->OnEvent(event);
    EXPECT_EQ(PaneOf(1, 1)->m_bAwaitReconnect, 1);
    EXPECT_TRUE(host.Take(QStringLiteral("SetChannelImage")).isEmpty());
    EXPECT_TRUE(host.Take(QStringLiteral("SetDevImage")).isEmpty());
}

TEST_F(LiveViewAnswers, VideoClosedByTheStreamShowsWhy) {
    ShowInPane(0, kDvr, 2, 0, 1);
    ShowInPane(1, kDvr, 2, 1, 3);
    ShowInPane(4, kDvr, 2, 0, 2);
    ShowInPane(2, kDvr, 1, 0, 1);
    CommandMessage event = VideoClosed(kDvr, 2, -1);
    live->OnEvent(event);
    EXPECT_EQ(PaneOf(0, 1)->m_nMode, 0);
    EXPECT_EQ(PaneOf(1, 1)->m_nMode, 0);
    EXPECT_EQ(PaneOf(4, 2)->m_nMode, 0);
    EXPECT_EQ(PaneOf(2, 1)->m_nMode, 1);
    const QList<HostCall> messages = host.Take(QStringLiteral("SetWndMessage"));
    ASSERT_EQ(messages.size(), 3);
    EXPECT_EQ(messages[2].args, (QList<qint64>{4, 1}));
    EXPECT_EQ(messages[0].text, QStringLiteral("Tip.Rtsp error!"));
    EXPECT_EQ(host.Take(QStringLiteral("ResetWnd")).size(), 3);
    EXPECT_EQ(host.Take(QStringLiteral("FreshRtMonitor")).size(), 3);
    EXPECT_EQ(host.Take(QStringLiteral("SetChannelImage")).value(0).args, (QList<qint64>{2, 1, 0, 0}));
}

// A plan's or an alarm's pane whose device is offline says so with the live grid's offline text, also
// after the reset its earlier stream's close brings; the operator's pane is left to the reconnect pass.
TEST_F(LiveViewFixture, PlanAndAlarmPanesOfAnOfflineDeviceSayWhy) {
    const QString offline = LiveViewHandle::OfflineText(kDvr, 1);
    store->SetDeviceLoginHandle(kDvr, 77);
    store->SetDeviceStatus(kDvr, 3); // lost, waiting for its reconnection
    struct Row {
        int kind;
        int pane;
        int grid;
        bool told;
    };
    for (const Row& row : {Row{3, 4, 0, true}, Row{2, 4, 1, true}, Row{1, 5, 0, false}}) {
        SCOPED_TRACE(row.kind);
        host.TakeCalls();
        live->OpenVideo(kDvr, 1, 0, row.pane, row.kind);
        const QList<HostCall> told = host.Take(QStringLiteral("SetWndMessage"));
        ASSERT_EQ(told.size(), row.told ? 1 : 0);
        if (row.told) {
            EXPECT_EQ(told[0].args, (QList<qint64>{row.pane, row.grid}));
            EXPECT_EQ(told[0].text, offline);
        }
    }
    // The operator's open in a pane a tour left saying so takes the text away.
    host.TakeCalls();
    live->OpenVideo(kDvr, 1, 0, 4, 1);
    const QList<HostCall> cleared = host.Take(QStringLiteral("SetWndMessage"));
    ASSERT_EQ(cleared.size(), 1);
    EXPECT_TRUE(cleared[0].text.isEmpty());

    // A tour pane that showed another channel: the close's answer resets it, and the text comes back.
    {
        auto lock = RuntimeState::GetInstance()->LockPlayWnds();
        ShowInPane(6, kCamera, 0, 0, 3);
    }
    host.TakeCalls();
    live->OpenVideo(kDvr, 1, 0, 6, 3);
    QList<CommandMessage> posts = host.TakePosts();
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts[0].code, 152);
    live->OnResponse(posts[0], Response(posts[0], 0));
    QList<HostCall> calls = host.TakeCalls();
    ASSERT_GE(calls.size(), 2);
    EXPECT_EQ(calls.last().name, QStringLiteral("SetWndMessage"));
    EXPECT_EQ(calls.last().text, offline);
    EXPECT_EQ(calls[calls.size() - 2].name, QStringLiteral("ResetWnd"));

    // Closed by the plan, the pane says nothing more.
    live->CloseWindowVideo(6, 3);
    posts = host.TakePosts();
    ASSERT_EQ(posts.size(), 1);
    live->OnResponse(posts[0], Response(posts[0], 0));
    calls = host.Take(QStringLiteral("SetWndMessage"));
    ASSERT_FALSE(calls.isEmpty());
    EXPECT_TRUE(calls.last().text.isEmpty());

    // A device whose login fails behind a plan's open: its pane says it is offline.
    store->SetDeviceLoginHandle(kDvr, 0);
    store->SetDeviceStatus(kDvr, 0);
    host.TakeCalls();
    live->OpenVideo(kDvr, 1, 0, 7, 3);
    posts = host.TakePosts();
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts[0].code, 202);
    live->OnResponse(posts[0], Response(posts[0], -1));
    calls = host.Take(QStringLiteral("SetWndMessage"));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].args, (QList<qint64>{7, 0}));
    EXPECT_EQ(calls[0].text, offline);

    // An alarm pane whose open failed because its device went offline meanwhile.
    store->SetDeviceStatus(kDvr, 3);
    {
        auto lock = RuntimeState::GetInstance()->LockPlayWnds();
        ShowInPane(2, kDvr, 1, 0, 2);
    }
    live->OnEvent(OpenResult(kDvr, 1, -12, 2, 2));
    calls = host.Take(QStringLiteral("SetWndMessage"));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].args, (QList<qint64>{2, 1}));
    EXPECT_EQ(calls[0].text, offline);
}

// A talk the device ended: nobody talks any more, and the notice list says why; a talk with another
// device is left alone.
TEST_F(LiveViewFixture, TalkEndedByTheDeviceIsToldAndEnded) {
    RuntimeState* state = RuntimeState::GetInstance();
    state->m_nTalkingDevice = kCamera;
    live->OnEvent(Event(17, kDvr));
    EXPECT_EQ(state->m_nTalkingDevice.load(), kCamera);
    EXPECT_TRUE(host.Take(QStringLiteral("InsertOperateInfo")).isEmpty());
    state->m_nTalkingDevice = kDvr;
    live->OnEvent(Event(17, kDvr));
    EXPECT_EQ(state->m_nTalkingDevice.load(), 0);
    const QList<HostCall> told = host.Take(QStringLiteral("InsertOperateInfo"));
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(
        told[0].text.endsWith(CInitLanguage::GetInstance()->GetText(QStringLiteral("Tip.Talk ended by the device"))))
        << told[0].text.toStdString();
}
