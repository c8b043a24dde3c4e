// The live page's device tree as the operator uses it: left press, double click and the context
// menu with its actions, over a data store fixture, with the main window replaced by a recording
// host and the questions answered through the prompt's test seam.
#include "DeviceTreeFixture.h"
#include "MenuProbe.h"
#include "MouseEvents.h"
#include "PromptLog.h"
#include "RecordingHost.h"

#include "CConfigureHandle.h"
#include "CDeviceTreeWidget.h"
#include "CInitLanguage.h"
#include "CMyFilterTreeView.h"
#include "CPlayWndInfo.h"
#include "CommandMessage.h"
#include "LiveViewHandle.h"
#include "QMyTreeWidget.h"
#include "TipsDlg.h"

#include <QHeaderView>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// These numbers are matched against the code of the posts the host recorded. If one stops matching
// what the tree sends, the filters below find nothing for it, so a test expecting that post fails.
constexpr int kCodeCloseWindow = 152;
constexpr int kCodeOpenVideo = 160;
constexpr int kCodeLogin = 202;
constexpr int kCodeGetChannelNames = 264;
constexpr int kCodeAlarmOutput = 273;
constexpr int kCodeSetClock = 276;
constexpr int kCodeStartTalk = 352;
constexpr int kCodeStopTalk = 353;

// Expected labels are looked up by key through the same language singleton, at the time of the
// call, so the tests compare against the loaded language and not against fixed English words.
QString Tr(const char* key) {
    return CInitLanguage::GetInstance()->GetText(QString::fromLatin1(key));
}

const char* const kRecordingQuestion = "Tip.This operation will stop local record,continue or not?";
const char* const kPollingQuestion =
    "Tip.The window is polling now,the operation will stop polling until you close the window again,continue or not?";

// A posted close as "close device:channel", an open as "device:channel:stream@pane".
QString OpenText(const CommandMessage& m) {
    // A close carries the channel in param1; stream and pane are left out of the text, so a test
    // on closes says nothing about which pane was meant.
    if (m.code == kCodeCloseWindow)
        return QStringLiteral("close %1:%2").arg(m.deviceId).arg(m.param1);
    // For example, device 2, channel 1, main stream 1 in pane 5 reads "2:1:1@5".
    return QStringLiteral("%1:%2:%3@%4").arg(m.deviceId).arg(m.param1).arg(m.param2).arg(m.param8);
}

// The posts of one code, each as text.
QStringList PostsOf(const QList<CommandMessage>& posts, int code,
                    const std::function<QString(const CommandMessage&)>& text) {
    // Posts with another code are dropped silently and the order of the rest is kept. A test that
    // must rule out further posts has to look at the whole list instead.
    QStringList found;
    for (const CommandMessage& m : posts)
        if (m.code == code)
            found << text(m);
    return found;
}

// Every code other than the start code reads as "stop", so callers must first pick out the two
// talk codes.
QString TalkText(const CommandMessage& m) {
    return QStringLiteral("%1 %2:%3").arg(m.code == kCodeStartTalk ? "start" : "stop").arg(m.deviceId).arg(m.param1);
}

QString DeviceChannel(const CommandMessage& m) {
    return QStringLiteral("%1:%2").arg(m.deviceId).arg(m.param1);
}

// The device as the login module leaves it after a successful login.
void LogIn(int id) {
    // The stored record is copied and released before the result goes back into the store. The
    // copy keeps what a test changed beforehand, so ChangeStoreDevice has to come before the
    // login. A failed QVERIFY leaves only this helper; the calling test runs on.
    DataCenter* store = DataCenter::GetInstance();
    DEVICE_INFO* stored = store->GetDevice(id);
    QVERIFY(stored);
    DEVICE_INFO answer(*stored);
    DataCenter::ReleaseDevice(stored);
    // Gives each device its own non-zero handle, such as 102 for device 2.
    answer.LoginHandle = 100 + id;
    QVERIFY(store->StoreLoginResult(id, answer));
    store->SetDeviceStatus(id, 2);
}

// The record is looked up and changed while the play window lock is held, so the callback should
// only write fields and must not keep the pointer after it returns.
void ChangePane(int pane, const std::function<void(CPlayWndInfo*)>& change) {
    RuntimeState* state = RuntimeState::GetInstance();
    auto lock = state->LockPlayWnds();
    change(state->GetPreviewWndInfo(pane));
}

// A pane that shows the channel's live video.
void ShowInPane(int pane, int deviceId, int channel, int stream) {
    ChangePane(pane, [=](CPlayWndInfo* record) {
        record->m_nDevID = deviceId;
        record->m_nChannel = channel;
        record->m_nStreamType = stream;
        record->m_nPlayStatus = 1;
        record->m_nMode = 1;
        record->m_nLiveGridKind = 1;
    });
    // What a channel shows is held twice, in the pane's record and under the channel's key. Both
    // must name the same stream, or the test would start from a state that contradicts itself.
    ChannelPlayState play;
    play.opened = 1;
    play.streamType = stream;
    DataCenter::GetInstance()->SetChannelPlayState(DataCenter::ChannelKey(deviceId, channel), play);
}

// A menu entry as "id" (the talk entry "302 start" or "302 stop"), its text checked against its key.
QString EntryText(const QAction* action) {
    // Entry 302 is missing here because its text depends on whether the device is talking; it is
    // handled on its own below.
    static const QMap<int, const char*> keys = {
        {300, "Dev.RemoteConfig"},       {301, "Dev.Sync time"},         {303, "Dev.Refresh ChanName"},
        {305, "Dev.Main Stream"},        {306, "Dev.Extern Stream"},     {307, "Dev.Open All MainStream"},
        {308, "Dev.Open All SubStream"}, {309, "Dev.Close All Channel"},
    };
    // An action without data gives 0, which has no key, so a separator or an unnumbered entry
    // would show up as "0 ?" and break the comparison.
    const int id = action->data().toInt();
    if (id == 302) {
        if (action->text() == Tr("Dev.StartTalk"))
            return QStringLiteral("302 start");
        if (action->text() == Tr("Dev.StopTalk"))
            return QStringLiteral("302 stop");
        // An unexpected label is kept in the result, so the failed comparison shows the text that
        // was really in the menu.
        return QStringLiteral("302 ?") + action->text();
    }
    // An id that is not in the map gives a null key, which is tested before Tr would use it.
    const char* key = keys.value(id);
    if (!key || action->text() != Tr(key))
        return QString::number(id) + QStringLiteral(" ?") + action->text();
    return QString::number(id);
}

// The closes and opens among the posts, in order, as "close d:c" and "d:c:stream@pane".
QStringList Video(const QList<CommandMessage>& posts) {
    // Both codes are gathered in one pass because their relative order matters: a channel that
    // changes its stream must read "close 2:1" before "2:1:2@6". Two calls of PostsOf would lose
    // that.
    QStringList found;
    for (const CommandMessage& m : posts)
        if (m.code == kCodeCloseWindow || m.code == kCodeOpenVideo)
            found << OpenText(m);
    return found;
}

// The tree path of device 2 of the fixture, the recorder most tests work on.
const QString kDvr = QStringLiteral("Root/South/Dvr South");

// Row labels count from 1 while posts count channels from 0, so DvrChannel(2) is the row whose
// posts read "2:1".
QString DvrChannel(int number) {
    return kDvr + QLatin1Char('/') + Tr("Playback.Channel") + QString::number(number);
}

} // namespace

// Drives a real tree widget with mouse events and compares what reaches the recording host, the
// prompt log and the shared state. Qt Test runs each private slot as a test, feeds it from the
// slot of the same name ending in _data, and calls init and cleanup around every data row. The
// store, runtime state and prompt answer are process-wide, so a test first changes the stored
// device, then calls Online, then sets panes and flags, and acts last. Taking posts or host calls
// empties the record for the next step.
class DeviceTreeActionsTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<DeviceTreeFixture> m_fixture;
    std::unique_ptr<RecordingHost> m_host;
    // Declared after the fixture and the host it depends on, so it would also be destroyed before
    // them if cleanup did not run.
    std::unique_ptr<CDeviceTreeWidget> m_tree;

    CMyFilterTreeView* View() { return m_tree->View(); }
    // Scrolls the row into the viewport, since a press at the position of a row outside it would
    // miss. A path that does not exist gives an invalid index, which callers have to check. Fetch
    // the row again after the model may have changed.
    QModelIndex Row(const QString& path) {
        const QModelIndex index = IndexAt(*View()->model(), path);
        View()->scrollTo(index);
        return index;
    }
    // The point is in viewport coordinates, which is why events go to the viewport and not to the
    // view. The rectangle starts right of the indentation, so its centre is clear of the branch
    // indicator.
    QPoint TextPoint(const QModelIndex& index) { return View()->visualRect(index).center(); }
    // Returns false without sending anything when the row is missing. Tests that expect nothing to
    // happen must check this, or a wrong path would look like success.
    bool DoubleClick(const QString& path) {
        const QModelIndex index = Row(path);
        if (!index.isValid())
            return false;
        MouseEvents::DoubleClick(View()->viewport(), TextPoint(index));
        return true;
    }
    // Right-presses the row and reads its menu; triggers the entry with the id when one is given.
    QStringList Menu(const QString& path, int trigger = 0) {
        // A missing row yields a text that matches no expected menu, so it cannot be mistaken for
        // a row without a menu, which yields an empty list.
        const QModelIndex index = Row(path);
        if (!index.isValid())
            return {QStringLiteral("no row ") + path};
        QStringList entries;
        // The probe has to be in place before the press that opens the menu. If no menu appears
        // the callback never fills the list, so a row without a menu and a menu without entries
        // look the same to the caller.
        MenuProbe probe([&](QMenu* menu) {
            QAction* chosen = nullptr;
            for (QAction* action : menu->actions()) {
                entries << EntryText(action);
                // The entries in use have ids from 300 on, so the default trigger of 0 picks none
                // of them.
                if (action->data().toInt() == trigger)
                    chosen = action;
            }
            // The chosen entry is triggered after all entries have been read and the menu closed,
            // so the returned list shows the menu as it was before the action changed any state.
            menu->close();
            if (chosen)
                chosen->trigger();
        });
        MouseEvents::Press(View()->viewport(), TextPoint(index), Qt::RightButton);
        MouseEvents::Release(View()->viewport(), TextPoint(index), Qt::RightButton);
        return entries;
    }
    // Logs the device in and lets the tree hear of it, then forgets the posts so far.
    void Online(int id) {
        // The store is updated first because the event carries just the device id. The rows are
        // expanded afterwards so that channels can be reached, and the posts are dropped so that
        // later checks see only what the tested action sent.
        LogIn(id);
        m_tree->OnDevLoginMsg(DeviceStatusEvent(id));
        View()->expandAll();
        m_host->TakePosts();
    }

private slots:
    // Data, host and runtime state are set up before the widget is created, so the tree finds them
    // from its construction on.
    void init() {
        m_fixture = std::make_unique<DeviceTreeFixture>();
        QVERIFY(m_fixture->Install(kDeviceTreeData));
        m_host = std::make_unique<RecordingHost>();
        MainWindowHost::Install(m_host.get());
        RuntimeState* state = RuntimeState::GetInstance();
        // Nine panes, numbered 0 to 8: the tests of the next pane expect 8 to be followed by 0.
        state->m_nLiveWndCount = 9;
        state->m_nActiveLiveWnd = 0;
        // Answers OK by default, so a question does not hold up a test. Tests that require silence
        // check a PromptLog as well.
        TipsDlg::SetTestAnswer(1);
        m_tree = std::make_unique<CDeviceTreeWidget>();
        m_tree->resize(m_tree->width(), 700);
        m_tree->show();
        // Row positions are used as mouse targets, so the window must be on screen before a test
        // asks for them.
        QVERIFY(QTest::qWaitForWindowExposed(m_tree.get()));
        View()->expandAll();
    }
    // Takes things down against the order of use: the tree goes first while host and store still
    // exist, and the host is uninstalled before it is destroyed, so the global pointer never
    // refers to a dead object. The two singletons are released so that the next test does not
    // inherit their state.
    void cleanup() {
        m_tree.reset();
        TipsDlg::ClearTestAnswer();
        LiveViewHandle::ReleaseInstance();
        CConfigureHandle::ReleaseInstance();
        MainWindowHost::Install(nullptr);
        m_host.reset();
        m_fixture.reset();
    }

    // Checks that one click means one toggle. If both the widget and the view reacted to the same
    // press, the group would end up as it began and the comparison would fail.
    void leftPressOnAGroupTogglesItOnceAndTheBranchIndicatorIsTheViews() {
        View()->collapseAll();
        View()->expand(Row(QStringLiteral("Root")));
        const QModelIndex south = Row(QStringLiteral("Root/South"));
        QVERIFY(!View()->isExpanded(south));
        const QRect rect = View()->visualRect(south);
        // Half an indentation left of the row's rectangle lies the branch indicator: with an
        // indentation of 20 and a left edge at 40, the click lands at x = 30.
        const QPoint branch(rect.left() - View()->indentation() / 2, rect.center().y());
        for (const QPoint& at : {TextPoint(south), branch}) {
            // The first click opens and the second closes, which also leaves the group collapsed
            // for the next point.
            for (bool expanded : {true, false}) {
                MouseEvents::Click(View()->viewport(), at);
                QCOMPARE(View()->isExpanded(south), expanded);
            }
        }
        // A device row is not toggled by a press on its text.
        Online(2);
        // Looked up after Online, which has expanded the whole tree, so the row starts open and a
        // toggle would show.
        const QModelIndex dvr = Row(kDvr);
        QVERIFY(View()->isExpanded(dvr));
        MouseEvents::Click(View()->viewport(), TextPoint(dvr));
        QVERIFY(View()->isExpanded(dvr));
    }

    void doubleClickOnAGroupDoesNothing() {
        QVERIFY(DoubleClick(QStringLiteral("Root/South")));
        QVERIFY(m_host->TakePosts().isEmpty());
        QVERIFY(m_host->Take(QStringLiteral("SetActiveWnd")).isEmpty());
    }

    void doubleClickLogsAnOfflineRecorderInAndLeavesAnOnlineOneAlone() {
        QVERIFY(DoubleClick(kDvr));
        // The login request is for the device as a whole and has 0 in param1.
        QCOMPARE(PostsOf(m_host->TakePosts(), kCodeLogin, DeviceChannel), QStringList{QStringLiteral("2:0")});
        Online(2);
        QVERIFY(DoubleClick(kDvr));
        QVERIFY(m_host->TakePosts().isEmpty());
    }

    void doubleClickOpensAClosedChannelInTheActivePaneAndMovesOn_data() {
        QTest::addColumn<int>("connection");
        QTest::addColumn<int>("active");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<int>("next");
        // The pane after the active one becomes active, (active + 1) % 9: 5 gives 6, and 8 gives
        // 0.
        QTest::newRow("pane 5") << 0 << 5 << "2:1:1@5" << 6;
        QTest::newRow("last pane of the layout") << 0 << 8 << "2:1:1@8" << 0;
        // Connection mode 3 changes the default from stream 1 to stream 2.
        QTest::newRow("peer-to-peer: sub stream") << 3 << 2 << "2:1:2@2" << 3;
    }
    void doubleClickOpensAClosedChannelInTheActivePaneAndMovesOn() {
        QFETCH(int, connection);
        QFETCH(int, active);
        QFETCH(QString, opened);
        QFETCH(int, next);
        // Must precede Online, since the login copies the stored record and the tree hears of the
        // device after that.
        QVERIFY(ChangeStoreDevice(2, [=](DEVICE_INFO* d) { d->bIp = connection; }));
        Online(2);
        RuntimeState::GetInstance()->m_nActiveLiveWnd = active;
        PromptLog prompts;
        QVERIFY(DoubleClick(DvrChannel(2)));
        QCOMPARE(Video(m_host->TakePosts()), QStringList{opened});
        const QList<HostCall> moves = m_host->Take(QStringLiteral("SetActiveWnd"));
        // Exactly one move is expected, so an extra activation of the same pane would also fail.
        QCOMPARE(moves.size(), 1);
        QCOMPARE(moves[0].args, QList<qint64>{next});
        QVERIFY(prompts.Take().isEmpty());
    }

    // A camera has no channel row to click; its own row stands for channel 0 and opens with main
    // stream 1.
    void doubleClickOnAnIpCameraOpensItsChannel0() {
        Online(6);
        RuntimeState::GetInstance()->m_nActiveLiveWnd = 3;
        QVERIFY(DoubleClick(QStringLiteral("Root/Cam 1")));
        QCOMPARE(Video(m_host->TakePosts()), QStringList{QStringLiteral("6:0:1@3")});
    }

    // The questions of a double click and what each answer leaves.
    void doubleClickQuestions_data() {
        QTest::addColumn<bool>("open");           // the channel already shows in pane 3
        QTest::addColumn<bool>("channelRecords"); // the channel is recorded
        QTest::addColumn<bool>("paneRecords");    // the active pane 6 is recorded
        QTest::addColumn<bool>("polling");        // a scheme runs and started pane 6
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<QStringList>("video");
        const QString recording = PromptLog::Question(kRecordingQuestion);
        const QString polling = PromptLog::Question(kPollingQuestion);
        const QStringList none;
        const QStringList close{QStringLiteral("close 2:1")};
        const QStringList open{QStringLiteral("2:1:1@6")};
        // The recording question guards a close only while the channel is recorded, so the answer
        // plays no part in this row.
        QTest::newRow("open, not recorded: closed") << true << false << false << false << 1 << none << close;
        QTest::newRow("open, recorded, Cancel keeps it")
            << true << true << false << false << 0 << QStringList{recording} << none;
        QTest::newRow("open, recorded, OK closes")
            << true << true << false << false << 1 << QStringList{recording} << close;
        // The answer is Cancel on purpose: had the polling question been asked, the channel would
        // have stayed open instead of closing.
        QTest::newRow("open and polling: no polling question") << true << false << false << true << 0 << none << close;
        QTest::newRow("closed, pane recorded, Cancel")
            << false << false << true << false << 0 << QStringList{recording} << none;
        // Here the pane is not recorded but the channel is, although it shows nowhere; that alone
        // is enough to raise the question.
        QTest::newRow("closed, channel recorded, OK")
            << false << true << false << false << 1 << QStringList{recording} << open;
        // Cancel on the polling question ends the action, so the recording question is not reached
        // although the pane is recorded.
        QTest::newRow("closed, polling, Cancel") << false << false << true << true << 0 << QStringList{polling} << none;
        // One test answer serves both questions, so OK passes each in turn and the log proves
        // their order.
        QTest::newRow("closed, polling and recorded, OK")
            << false << false << true << true << 1 << QStringList{polling, recording} << open;
    }
    void doubleClickQuestions() {
        QFETCH(bool, open);
        QFETCH(bool, channelRecords);
        QFETCH(bool, paneRecords);
        QFETCH(bool, polling);
        QFETCH(int, answer);
        QFETCH(QStringList, asked);
        QFETCH(QStringList, video);
        Online(2);
        RuntimeState* state = RuntimeState::GetInstance();
        state->m_nActiveLiveWnd = 6;
        state->m_nMonitorProjectRunning = polling ? 1 : 0;
        // The channel shows in pane 3 while pane 6 is active, which separates closing a channel
        // where it shows from opening it in the active pane.
        if (open)
            ShowInPane(3, 2, 1, 1);
        DataCenter::GetInstance()->SetChannelRecording(DataCenter::ChannelKey(2, 1), channelRecords ? 1 : 0);
        ChangePane(6, [=](CPlayWndInfo* record) {
            record->m_bRecording = paneRecords ? 1 : 0;
            record->m_nLiveGridKind = polling ? 3 : 0;
        });
        TipsDlg::SetTestAnswer(answer);
        // Created after the setup, so it records the questions of the double click alone.
        PromptLog prompts;
        QVERIFY(DoubleClick(DvrChannel(2)));
        QCOMPARE(prompts.Take(), asked);
        QCOMPARE(Video(m_host->TakePosts()), video);
        // The active pane moves on only when a video was opened; a close or a Cancel leaves it
        // where it is.
        QCOMPARE(m_host->Take(QStringLiteral("SetActiveWnd")).size(), !open && answer == 1 ? 1 : 0);
    }

    void doubleClickOnAnAlarmOutputSwitchesItOnThenOff() {
        // The maker and the number of outputs are set before the login, so that the output rows
        // are there when the tree is expanded.
        QVERIFY(ChangeStoreDevice(2, [](DEVICE_INFO* d) {
            d->DevFac = 3;
            d->AlarmOutChannel = 2;
        }));
        Online(2);
        const QString output = kDvr + QLatin1Char('/') + Tr("Dev.Alarm output Channel") + QStringLiteral("2");
        // Reads as device, output index, type and wanted state. The row labelled 2 is output index
        // 1, and a last value of 1 switches on, 0 off.
        auto switched = [](const CommandMessage& m) {
            return QStringLiteral("%1 out %2 type %3 %4").arg(m.deviceId).arg(m.param2).arg(m.param7).arg(m.param1);
        };
        QVERIFY(DoubleClick(output));
        QCOMPARE(PostsOf(m_host->TakePosts(), kCodeAlarmOutput, switched),
                 QStringList{QStringLiteral("2 out 1 type 1 1")});
        // The facade reports the output on.
        m_tree->slot_SetChannelImage(LiveTreeItem(2), 1, 0, false, true);
        // The same gesture now asks for the opposite, because the tree has been told that the
        // output is on.
        QVERIFY(DoubleClick(output));
        QCOMPARE(PostsOf(m_host->TakePosts(), kCodeAlarmOutput, switched),
                 QStringList{QStringLiteral("2 out 1 type 1 0")});
    }

    // The device menu by status, maker, type, connection mode and talk value.
    void deviceMenu_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("fac");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("connection");
        QTest::addColumn<int>("talkValue");
        QTest::addColumn<int>("talking"); // the device that talks: 0 none, 2 this one, 7 another
        QTest::addColumn<QString>("entries");
        // An empty string means that the row offers no entries. Type 1 is a recorder, type 2 a
        // camera, and connection mode 3 is peer-to-peer.
        QTest::newRow("offline recorder") << 0 << 0 << 1 << 0 << 1 << 0 << "";
        QTest::newRow("offline camera") << 0 << 0 << 2 << 0 << 1 << 0 << "305 306";
        QTest::newRow("offline camera, maker 12") << 0 << 12 << 2 << 0 << 0 << 0 << "";
        QTest::newRow("logging in") << 1 << 0 << 1 << 0 << 1 << 0 << "";
        QTest::newRow("maker 0 recorder") << 2 << 0 << 1 << 0 << 0 << 0 << "300 301 303 307 308 309";
        QTest::newRow("maker 0 recorder, talk") << 2 << 0 << 1 << 0 << 1 << 0 << "300 301 302 start 303 307 308 309";
        QTest::newRow("maker 0 recorder, talking") << 2 << 0 << 1 << 0 << 1 << 2 << "300 301 302 stop 303 307 308 309";
        // Only talk of this very device turns the entry into "stop"; with device 7 talking it
        // still offers "start".
        QTest::newRow("maker 0 recorder, another talks")
            << 2 << 0 << 1 << 0 << 1 << 7 << "300 301 302 start 303 307 308 309";
        // Peer-to-peer drops entry 307, opening all main streams, and keeps 308 for the sub
        // streams.
        QTest::newRow("maker 0 recorder, peer-to-peer") << 2 << 0 << 1 << 3 << 0 << 0 << "300 301 303 308 309";
        QTest::newRow("maker 0 camera") << 2 << 0 << 2 << 0 << 0 << 0 << "300 301 305 306";
        QTest::newRow("maker 0 camera type 3") << 2 << 0 << 3 << 0 << 1 << 0 << "302 start 305 306";
        QTest::newRow("maker 1 recorder") << 2 << 1 << 1 << 0 << 1 << 0 << "";
        QTest::newRow("maker 1 camera") << 2 << 1 << 2 << 0 << 1 << 0 << "301";
        QTest::newRow("maker 6 recorder") << 2 << 6 << 1 << 0 << 0 << 0 << "307 308 309";
        QTest::newRow("maker 7 recorder, talk") << 2 << 7 << 1 << 0 << 1 << 0 << "302 start 307 308 309";
        QTest::newRow("maker 10 recorder") << 2 << 10 << 1 << 0 << 0 << 0 << "301 303 307 308 309";
        // This row also uses connection mode 3, which its name does not mention.
        QTest::newRow("maker 12 recorder") << 2 << 12 << 1 << 3 << 0 << 0 << "303 309";
        QTest::newRow("maker 12 camera") << 2 << 12 << 2 << 0 << 0 << 0 << "";
        QTest::newRow("maker 5 recorder, peer-to-peer") << 2 << 5 << 1 << 3 << 0 << 0 << "303 308 309";
        // A talk value of 2 offers the talk entry just as 1 does.
        QTest::newRow("maker 5 camera, talk") << 2 << 5 << 2 << 0 << 2 << 0 << "302 start 305 306";
    }
    void deviceMenu() {
        QFETCH(int, status);
        QFETCH(int, fac);
        QFETCH(int, type);
        QFETCH(int, connection);
        QFETCH(int, talkValue);
        QFETCH(int, talking);
        QFETCH(QString, entries);
        QVERIFY(ChangeStoreDevice(2, [=](DEVICE_INFO* d) {
            d->DevFac = fac;
            d->DevType = type;
            d->bIp = connection;
            d->DeviceValue = talkValue;
        }));
        // The status goes straight into the store without Online, so the tree gets no login event
        // and the menu must follow the store at the moment it opens.
        DataCenter::GetInstance()->SetDeviceStatus(2, status);
        RuntimeState::GetInstance()->m_nTalkingDevice = talking;
        QCOMPARE(Menu(kDvr).join(QLatin1Char(' ')), entries);
    }

    void otherRowsMenus() {
        QVERIFY(ChangeStoreDevice(2, [](DEVICE_INFO* d) {
            d->DevFac = 3;
            d->AlarmOutChannel = 1;
        }));
        Online(2);
        // The extra parentheses keep the commas inside the braces from being read as further macro
        // arguments.
        QCOMPARE(Menu(DvrChannel(3)), (QStringList{QStringLiteral("305"), QStringLiteral("306")}));
        QCOMPARE(Menu(kDvr + QLatin1Char('/') + Tr("Dev.Alarm output Channel") + QStringLiteral("1")), QStringList());
        QCOMPARE(Menu(QStringLiteral("Root/South")), QStringList());
        // Reading the menus without triggering an entry must not send anything.
        QVERIFY(m_host->TakePosts().isEmpty());
    }

    void openAllFillsPanesFromTheActiveOneAndWraps_data() {
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("active");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<int>("next");
        // Channel k goes to pane (4 + k) % 9, so channel 5 lands in pane 0. Only nine of the
        // sixteen channels fit; none overwrites a pane just filled, and the active pane comes back
        // to 4.
        QTest::newRow("16 channels main stream from pane 4")
            << 307 << 16 << 4 << "2:0:1@4 2:1:1@5 2:2:1@6 2:3:1@7 2:4:1@8 2:5:1@0 2:6:1@1 2:7:1@2 2:8:1@3" << 4;
        // Three channels fill panes 7, 8 and 0, so the next active pane is 1.
        QTest::newRow("3 channels sub stream from pane 7") << 308 << 3 << 7 << "2:0:2@7 2:1:2@8 2:2:2@0" << 1;
    }
    void openAllFillsPanesFromTheActiveOneAndWraps() {
        QFETCH(int, action);
        QFETCH(int, channels);
        QFETCH(int, active);
        QFETCH(QString, opened);
        QFETCH(int, next);
        QVERIFY(ChangeStoreDevice(2, [=](DEVICE_INFO* d) { d->TotalChannel = channels; }));
        Online(2);
        RuntimeState::GetInstance()->m_nActiveLiveWnd = active;
        PromptLog prompts;
        Menu(kDvr, action);
        QCOMPARE(Video(m_host->TakePosts()).join(QLatin1Char(' ')), opened);
        const QList<HostCall> moves = m_host->Take(QStringLiteral("SetActiveWnd"));
        // The active pane is moved once, after the whole run, and not once per opened channel.
        QCOMPARE(moves.size(), 1);
        QCOMPARE(moves[0].args, QList<qint64>{next});
        QVERIFY(prompts.Take().isEmpty());
    }

    void openAllClosesAChannelWhereverItShows() {
        Online(2);
        // Pane 20 lies outside the layout of nine, so the search for an open channel must not stop
        // at the visible panes.
        ShowInPane(20, 2, 1, 2);
        RuntimeState::GetInstance()->m_nActiveLiveWnd = 0;
        Menu(kDvr, 307);
        // The old view of channel 1 is closed directly before it is opened again in its new pane,
        // and the channels around it are not affected.
        QCOMPARE(Video(m_host->TakePosts()).join(QLatin1Char(' ')),
                 QStringLiteral("2:0:1@0 close 2:1 2:1:1@1 2:2:1@2"));
    }

    void closeAllClosesEveryChannelOfTheDevice() {
        Online(2);
        Online(5);
        ShowInPane(0, 2, 0, 1);
        ShowInPane(1, 5, 0, 1);
        // Channel 2 sits in a lower pane than channel 1, so the expected closes, 0, 1, 2, show
        // that they follow the channels and not the panes.
        ShowInPane(3, 2, 2, 2);
        ShowInPane(4, 2, 1, 1);
        Menu(kDvr, 309);
        QCOMPARE(Video(m_host->TakePosts()),
                 (QStringList{QStringLiteral("close 2:0"), QStringLiteral("close 2:1"), QStringLiteral("close 2:2")}));
        RuntimeState* state = RuntimeState::GetInstance();
        auto lock = state->LockPlayWnds();
        // The pane of the other device, in the middle of those being closed, must still hold its
        // channel.
        QVERIFY(state->GetPreviewWndInfo(1)->IsChannel(5, 0));
    }

    // Main and sub stream on a channel row: open, switch or close, in the active pane, which stays.
    void streamEntries_data() {
        // The value in shownWith is also the stream: 1 for main and 2 for sub. Choosing the stream
        // already shown closes the channel, choosing the other one replaces it.
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("shownWith"); // 0: the channel is not open
        QTest::addColumn<bool>("recorded");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<QString>("video");
        const QString recording = PromptLog::Question(kRecordingQuestion);
        QTest::newRow("closed: main stream") << 305 << 0 << false << 1 << QStringList() << "2:1:1@6";
        QTest::newRow("closed: sub stream") << 306 << 0 << false << 1 << QStringList() << "2:1:2@6";
        QTest::newRow("main shown: main closes") << 305 << 1 << false << 1 << QStringList() << "close 2:1";
        QTest::newRow("main shown and recorded: Cancel keeps it")
            << 305 << 1 << true << 0 << QStringList{recording} << "";
        // The channel leaves pane 3 and reappears in the active pane 6, not in the pane it was
        // shown in.
        QTest::newRow("main shown: sub replaces it") << 306 << 1 << false << 1 << QStringList() << "close 2:1 2:1:2@6";
        QTest::newRow("main shown and recorded: sub, Cancel") << 306 << 1 << true << 0 << QStringList{recording} << "";
    }
    void streamEntries() {
        QFETCH(int, action);
        QFETCH(int, shownWith);
        QFETCH(bool, recorded);
        QFETCH(int, answer);
        QFETCH(QStringList, asked);
        QFETCH(QString, video);
        Online(2);
        if (shownWith)
            ShowInPane(3, 2, 1, shownWith);
        DataCenter::GetInstance()->SetChannelRecording(DataCenter::ChannelKey(2, 1), recorded ? 1 : 0);
        RuntimeState::GetInstance()->m_nActiveLiveWnd = 6;
        TipsDlg::SetTestAnswer(answer);
        PromptLog prompts;
        Menu(DvrChannel(2), action);
        QCOMPARE(prompts.Take(), asked);
        QCOMPARE(Video(m_host->TakePosts()).join(QLatin1Char(' ')), video);
        // Unlike a double click, a stream entry keeps the active pane even after opening a video.
        QVERIFY(m_host->Take(QStringLiteral("SetActiveWnd")).isEmpty());
    }

    void streamEntryOnACameraRow() {
        Online(6);
        RuntimeState::GetInstance()->m_nActiveLiveWnd = 2;
        // Menu returns the entries as they stood before 306 was triggered, so this line checks the
        // camera's menu and starts the sub stream at once.
        QCOMPARE(Menu(QStringLiteral("Root/Cam 1"), 306).join(QLatin1Char(' ')), QStringLiteral("300 301 305 306"));
        QCOMPARE(Video(m_host->TakePosts()), QStringList{QStringLiteral("6:0:2@2")});
    }

    void talkStartsStopsAndTakesOver() {
        QVERIFY(ChangeStoreDevice(2, [](DEVICE_INFO* d) { d->DeviceValue = 1; }));
        Online(2);
        RuntimeState* state = RuntimeState::GetInstance();
        Menu(kDvr, 302);
        QCOMPARE(PostsOf(m_host->TakePosts(), kCodeStartTalk, TalkText), QStringList{QStringLiteral("start 2:2")});
        // The talking device is noted as soon as the request is posted, and this is what makes the
        // second use of the entry stop the talk.
        QCOMPARE(state->m_nTalkingDevice.load(), 2);
        Menu(kDvr, 302);
        QCOMPARE(PostsOf(m_host->TakePosts(), kCodeStopTalk, TalkText), QStringList{QStringLiteral("stop 2:0")});
        QCOMPARE(state->m_nTalkingDevice.load(), 0);
        // Pretends that device 7 holds the talk; its stop must be posted before the start for
        // device 2.
        state->m_nTalkingDevice = 7;
        Menu(kDvr, 302);
        // Start and stop are collected together, since filtering by one code at a time would hide
        // which came first.
        QStringList talk;
        for (const CommandMessage& m : m_host->TakePosts())
            if (m.code == kCodeStartTalk || m.code == kCodeStopTalk)
                talk << TalkText(m);
        QCOMPARE(talk, (QStringList{QStringLiteral("stop 7:0"), QStringLiteral("start 2:2")}));
    }

    // Remote configuration and the device clock need the device-management right: a user with the
    // playback and PTZ rights neither sees the entries nor reaches them through a stale action.
    void deviceActionsNeedTheDeviceManagementRight_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("power");
        QTest::addColumn<int>("fac");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("entries");
        QTest::addColumn<bool>("reached");
        // Bits 1 and 2 give 6, which lacks bit 4, the device-management right with value 16.
        const int playbackAndPtz = (1 << 1) | (1 << 2);
        const int deviceManager = 1 << 4;
        QTest::newRow("playback and PTZ, maker 0 recorder")
            << "guard" << playbackAndPtz << 0 << 1 << "303 307 308 309" << false;
        QTest::newRow("playback and PTZ, maker 0 camera") << "guard" << playbackAndPtz << 0 << 2 << "305 306" << false;
        // Without the right, a menu whose one entry was the clock becomes empty.
        QTest::newRow("playback and PTZ, maker 1 camera") << "guard" << playbackAndPtz << 1 << 2 << "" << false;
        QTest::newRow("playback and PTZ, maker 10 recorder")
            << "guard" << playbackAndPtz << 10 << 1 << "303 307 308 309" << false;
        QTest::newRow("device manager, maker 0 recorder")
            << "keeper" << deviceManager << 0 << 1 << "300 301 303 307 308 309" << true;
        // The system manager has all entries with a power of 0, so the bits alone do not decide.
        QTest::newRow("system manager without rights bits")
            << "admin" << 0 << 0 << 1 << "300 301 303 307 308 309" << true;
    }
    void deviceActionsNeedTheDeviceManagementRight() {
        QFETCH(QString, user);
        QFETCH(int, power);
        QFETCH(int, fac);
        QFETCH(int, type);
        QFETCH(QString, entries);
        QFETCH(bool, reached);
        QVERIFY(ChangeStoreDevice(2, [=](DEVICE_INFO* d) {
            d->DevFac = fac;
            d->DevType = type;
        }));
        Online(2);
        DataCenter* store = DataCenter::GetInstance();
        // All users share one card path; the rights under test come from the power written to the
        // card next.
        store->SetCurrentUser(user, m_fixture->Path(QStringLiteral("User/admin")));
        store->GetUserCard()->UserPower = power;
        QCOMPARE(Menu(kDvr).join(QLatin1Char(' ')), entries);
        // The entries triggered all the same, as a menu made before a change of user would.
        View()->setCurrentIndex(Row(kDvr));
        // Calls the handler directly with actions that belong to no menu. It works on the current
        // row, so that is set first, and the handler itself must check the right because the
        // menu's filter is bypassed.
        for (int id : {300, 301}) {
            QAction action(nullptr);
            action.setData(id);
            m_tree->Onmenutriggered(&action);
        }
        // Remote configuration is a call to the host and the clock a post, so the two entries are
        // checked in different places.
        QCOMPARE(m_host->Take(QStringLiteral("ShowRemoteConfigure")).size(), reached ? 1 : 0);
        QCOMPARE(PostsOf(m_host->TakePosts(), kCodeSetClock, DeviceChannel).size(), reached ? 1 : 0);
    }

    void syncTimeRefreshNamesAndRemoteConfiguration() {
        Online(2);
        Menu(kDvr, 301);
        QList<CommandMessage> posts = m_host->TakePosts();
        // The whole list is checked here, so setting the clock must send one message and nothing
        // beside it.
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts[0].code, kCodeSetClock);
        QCOMPARE(posts[0].kind, 2);
        QCOMPARE(posts[0].deviceId, 2);
        Menu(kDvr, 303);
        QCOMPARE(PostsOf(m_host->TakePosts(), kCodeGetChannelNames, DeviceChannel), QStringList{QStringLiteral("2:0")});
        Menu(kDvr, 300);
        const QList<HostCall> shown = m_host->Take(QStringLiteral("ShowRemoteConfigure"));
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].args, QList<qint64>{2});
        // The tree must show the plain arrow again once the configuration has been called, so a
        // wait cursor left behind would fail.
        QCOMPARE(m_tree->cursor().shape(), Qt::ArrowCursor);
    }
};

// Supplies main with an application object and runs the class. The moc output is included below
// because the class with Q_OBJECT is defined in this source and not in a header.
QTEST_MAIN(DeviceTreeActionsTest)
#include "DeviceTreeActionsTest.moc"
