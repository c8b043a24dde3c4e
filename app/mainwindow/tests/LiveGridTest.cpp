// The live page's grid with the real pane grid over a scratch installation; what it posts is kept by
// the recording host in place of the main window: start state, pane buttons, listening, capture names,
// the pane menu, mouse PTZ, rectangle and region zoom, double click, pane exchange and the reconnect
// pass.
#include "DeviceTreeFixture.h"
#include "MenuProbe.h"
#include "RecordingHost.h"

#include "CDisplayWidget.h"
#include "CInitLanguage.h"
#include "CPlayWndInfo.h"
#include "CVideoPane.h"
#include "LiveViewHandle.h"
#include "MessagePoint.h"
#include "TipsDlg.h"

#include <QAction>
#include <QLabel>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {
constexpr int kDvr = 2; // "Dvr South"
constexpr int kIpc = 3; // "Ipc Booth"
constexpr int kNoName = 4;

// Tests fill this by position, as in {kDvr, 0, 1, false, true, 0}, so the order of the fields is
// part of its use: swapping the two bools would still compile and would turn listening panes into
// recording ones. The defaults describe a plain live pane on channel 0 of the DVR.
struct PaneSetup {
    int deviceId = kDvr;
    int channel = 0;
    // Ends up in m_nLiveGridKind. The tests use 1 for an ordinary pane and 3 for the scheme pane,
    // which paneExchange expects to be left alone.
    int windowKind = 1;
    bool recording = false;
    bool listening = false;
    // Ends up in m_nFunctionMode: 0 is normal, 1 is PTZ by mouse, 2 is region enlarge.
    int mouse = 0;
};

// Gives the shared record itself, not a copy, and takes no lock. A test therefore sees at once
// what a slot has changed in it, and can set single fields that MakeLive leaves alone.
CPlayWndInfo* Record(int pane) {
    return RuntimeState::GetInstance()->GetPreviewWndInfo(pane);
}

// Makes a pane count as live by writing its record alone: no command is posted and no player is
// involved. The reconnect mark m_bAwaitReconnect and the link m_pLinked are not touched, so tests
// that need them set them afterwards. The lock ends with the function, so callers may take it
// again.
void MakeLive(int pane, const PaneSetup& setup = {}) {
    auto lock = RuntimeState::GetInstance()->LockPlayWnds();
    CPlayWndInfo* r = Record(pane);
    r->m_nMode = 1;
    r->m_nPlayStatus = 1;
    r->m_nDevID = setup.deviceId;
    r->m_nChannel = setup.channel;
    r->m_nStreamType = 1;
    r->m_nLiveGridKind = setup.windowKind;
    r->m_bRecording = setup.recording;
    r->m_bListening = setup.listening;
    r->m_bSoundOn = setup.listening;
    r->m_bAudioChannel = 1;
    r->m_nFunctionMode = setup.mouse;
}

// Keeps the order of the posts, so one comparison with a list such as {163, 168} checks the number
// of commands, their kinds and their sequence.
QList<int> Codes(const QList<CommandMessage>& posts) {
    QList<int> codes;
    for (const CommandMessage& m : posts)
        codes << m.code;
    return codes;
}

// Takes the first argument of a heard call as its pane number and keeps the order of the calls,
// which the listening test relies on: {5, 2} means the linked pane was refreshed before the
// clicked one.
QList<qint64> PanesOf(const QList<HostCall>& calls) {
    QList<qint64> panes;
    for (const HostCall& c : calls)
        panes << c.args.value(0);
    return panes;
}

// The maker decides which menu entries a pane offers and whether it may be exchanged. QVERIFY
// returns from this helper only: if the device cannot be changed the test is marked as failed, but
// its caller still runs on.
void SetDeviceMaker(int deviceId, int maker) {
    QVERIFY(ChangeStoreDevice(deviceId, [maker](DEVICE_INFO* d) { d->DevFac = maker; }));
}

// A user other than the system manager with the given rights.
void SignInWithRights(int32_t rights) {
    DataCenter* store = DataCenter::GetInstance();
    // The user changes but the folder stays the one in use, so the signed-in operator keeps
    // working on the same files.
    store->SetCurrentUser(QStringLiteral("operator"), store->UserFolder());
    // Written after the user is set, so the given rights are the last thing put on the card.
    // Callers pass ~(1 << 2), which is ~4 = -5: the bits are all set except bit 2, the PTZ right.
    store->GetUserCard()->UserPower = rights;
}
} // namespace

// QtTest runs init() and cleanup() around each test function and each of its data rows, so a row
// starts with a new installation and a new grid. The tests write pane records with MakeLive, call
// a slot directly and look at what reached m_recorder. Taking the posts also empties the recorder,
// so a later look shows only what was posted since the one before; a test that needs the posts
// twice keeps them in a variable.
class LiveGridTest : public QObject {
    Q_OBJECT
private:
    // Has to outlive the grid, and PictureFolder() can only be called while it exists, that is
    // between init() and cleanup().
    std::unique_ptr<DeviceTreeFixture> m_fixture;
    std::unique_ptr<QWidget> m_host;
    // Owned by m_host as its Qt parent and deleted with it, so the pointer is valid only from
    // init() to cleanup() and must not be deleted here.
    CDisplayWidget* m_grid = nullptr;
    // One recorder serves the whole run, while the grid is made anew; init() therefore empties it
    // before a test starts.
    RecordingHost m_recorder;

    QString PictureFolder() const { return m_fixture->Path(QStringLiteral("Picture")); }
    // The menu's entries as (text, data) pairs, read from the open menu, which is then closed.
    QList<QPair<QString, int>> MenuOf(int pane) {
        // Declared before the probe, whose callback holds a reference to it: locals are destroyed
        // in reverse order, so the list outlives the probe. It stays empty when no menu opens,
        // which is how the tests recognise a pane without a menu.
        QList<QPair<QString, int>> entries;
        MenuProbe probe([&entries](QMenu* menu) {
            for (QAction* a : menu->actions())
                if (!a->isSeparator())
                    entries.append({a->text(), a->data().toInt()});
            menu->close();
        });
        // The probe has to be in place before this call, because the menu is opened, read and
        // closed while the slot runs; the list is returned right after it.
        m_grid->slot_OnRBtnWnd(pane);
        return entries;
    }
    // Hands the slot an action that carries nothing but its number, so the choice rests on the
    // data and not on the text, and no menu has to be open. The numbers are 2 for PTZ by mouse, 3
    // for region enlarge, 4 for close, 5 for close all and 6 for recording. The action applies to
    // the pane in m_nActiveLiveWnd, which the test sets first.
    void Trigger(int data) {
        QAction action;
        action.setData(data);
        m_grid->slot_OnMenuTriggered(&action);
    }
private slots:
    // The language is loaded once for the run. Prompts and menu entries are then compared with
    // LanguageText() of the same keys, so the expectations hold whatever language the installed
    // configuration selects.
    void initTestCase() {
        CInitLanguage::GetInstance()->Init(QStringLiteral(VELMO_INSTALLTREE_DIR "/bin"));
        QVERIFY(CInitLanguage::GetInstance()->LoadLanguage(QStringLiteral(VELMO_INSTALLTREE_DIR "/User/Config.ini")));
    }
    void init() {
        m_fixture = std::make_unique<DeviceTreeFixture>();
        QVERIFY(m_fixture->Install(kDeviceTreeData));
        DataCenter::GetInstance()->EditSystemSettings([&](SystemSettings& settings) {
            settings.Storage.PicturePath = PictureFolder();
            // 0 asks for .jpg names and 1 for .bmp; captureNames changes it for its own rows.
            settings.Storage.PictureFormat = 0;
        });
        // Installed before the grid is built, so that whatever the constructor sends goes to the
        // recorder too.
        MainWindowHost::Install(&m_recorder);
        m_host = std::make_unique<QWidget>();
        m_grid = new CDisplayWidget(m_host.get());
        m_host->resize(800, 600);
        // Building and resizing the grid may already have posted commands or made calls. They are
        // dropped here so that a test which expects an empty list sees only its own effects.
        m_recorder.TakePosts();
        m_recorder.TakeCalls();
    }
    // Runs after a failed test as well. The order matters: the grid goes while the recorder is
    // still the installed host, then the host is withdrawn, then the live view instance on which
    // tests set disk hooks is released, and the scratch installation goes last because the others
    // work on it.
    void cleanup() {
        TipsDlg::ClearTestAnswer();
        m_host.reset();
        MainWindowHost::Install(nullptr);
        LiveViewHandle::ReleaseInstance();
        m_fixture.reset();
    }

    void startsWithFourPanesAndTheToolbarOff() {
        RuntimeState* state = RuntimeState::GetInstance();
        QCOMPARE(state->m_nLiveWndCount.load(), 4);
        CVideoPane* grid = m_grid->Grid();
        for (const char* name : {"stopBtn", "captureBtn", "audioBtn"})
            QVERIFY2(!grid->findChild<QToolButton*>(QLatin1String(name))->isEnabled(), name);
        // Goes through the records of all kLivePanes panes, not just the four on show: a hidden
        // pane must already have its drawing surface registered, since a later change of the
        // layout only reveals it.
        for (int i = 0; i < RuntimeState::kLivePanes; ++i) {
            auto* surface = static_cast<QWidget*>(grid->GetHWND(i));
            QCOMPARE(Record(i)->m_pRenderWnd, surface);
            // winId() creates the native window if the widget has none yet, so the comparison also
            // requires that the record holds the id of this very surface.
            QCOMPARE(Record(i)->m_hWnd, uint64_t(surface->winId()));
        }
        m_host->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
        // Looks at the area around the drawing surface, and relative to the grid: the answer tells
        // whether the layout shows the pane, not whether the window happens to be on screen.
        auto shown = [grid](int pane) {
            return static_cast<QWidget*>(grid->GetHWND(pane))->parentWidget()->isVisibleTo(grid);
        };
        // Panes count from 0, so with four on show the last visible one is 3 and the first hidden
        // one is 4; with sixteen the border lies between 15 and 16.
        QVERIFY(shown(3) && !shown(4));
        // The grid's own layout choice changes only the count.
        m_grid->onWndNumberChanged(25);
        QCOMPARE(state->m_nLiveWndCount.load(), 25);
        QVERIFY(!shown(4));
        // The main window's choice changes both.
        m_grid->setPageNum(16);
        QCOMPARE(state->m_nLiveWndCount.load(), 16);
        QVERIFY(shown(15) && !shown(16));
        // A live record enables the toolbar.
        MakeLive(0);
        // MakeLive changes only the record. The buttons follow when the grid is told to look at
        // that record again.
        m_grid->refreshWndStatus(Record(0));
        QVERIFY(grid->findChild<QToolButton*>(QStringLiteral("stopBtn"))->isEnabled());
    }

    // Pane 0 listens in each row and the audio button of pane 2 is clicked. Switching on posts 163
    // and 168 and takes listening away from pane 0; switching off posts 164 alone and leaves pane
    // 0 as it was. During a talk, or without live video, nothing is posted, yet pane 2 is still
    // refreshed.
    void listenOnePaneAtATime_data() {
        QTest::addColumn<int>("talking");
        QTest::addColumn<bool>("live");
        QTest::addColumn<bool>("listening");
        QTest::addColumn<bool>("linked");
        QTest::addColumn<QList<int>>("codes");
        QTest::addColumn<bool>("listensAfter");
        QTest::addColumn<bool>("otherListensAfter");
        QTest::addColumn<QList<qint64>>("freshed");
        QTest::newRow("pane 2 while pane 0 listens")
            << 0 << true << false << false << QList<int>{163, 168} << true << false << QList<qint64>{2};
        // Device 7 is not the device of the pane, which is 2: a talk with another device blocks
        // listening as well.
        QTest::newRow("during a talk") << 7 << true << false << false << QList<int>{} << false << true
                                       << QList<qint64>{2};
        QTest::newRow("not live") << 0 << false << false << false << QList<int>{} << false << true << QList<qint64>{2};
        QTest::newRow("off with a linked pane")
            << 0 << true << true << true << QList<int>{164} << false << true << QList<qint64>{5, 2};
    }
    void listenOnePaneAtATime() {
        QFETCH(int, talking);
        QFETCH(bool, live);
        QFETCH(bool, listening);
        QFETCH(bool, linked);
        RuntimeState* state = RuntimeState::GetInstance();
        state->m_nTalkingDevice = talking;
        MakeLive(0, {kDvr, 0, 1, false, true, 0});
        if (live)
            MakeLive(2, {kDvr, 1, 1, false, listening, 0});
        if (linked) {
            MakeLive(5, {kDvr, 1, 1, false, true, 0});
            // Links the records of panes 2 and 5, which show the same channel. Switching pane 2
            // off must then refresh pane 5 too, and before pane 2 itself.
            Record(2)->m_pLinked = Record(5);
        }
        m_grid->slot_OnWndBtnClicked(2, BTN_AUDIO);
        QFETCH(QList<int>, codes);
        const QList<CommandMessage> posts = m_recorder.TakePosts();
        QCOMPARE(Codes(posts), codes);
        // Device kDvr and channel 1 are those of the clicked pane. Pane 0 is on channel 0, so it
        // loses its listening through its record alone, without a command of its own.
        for (const CommandMessage& m : posts)
            QCOMPARE((QList<int>{m.deviceId, m.param1}), (QList<int>{kDvr, 1}));
        QFETCH(bool, listensAfter);
        QFETCH(bool, otherListensAfter);
        QCOMPARE(bool(Record(2)->m_bListening), listensAfter);
        QCOMPARE(bool(Record(2)->m_bSoundOn), listensAfter);
        QCOMPARE(bool(Record(0)->m_bListening), otherListensAfter);
        QFETCH(QList<qint64>, freshed);
        QCOMPARE(PanesOf(m_recorder.Take(QStringLiteral("FreshRtMonitor"))), freshed);
        // Back to 0, no talk, so that the next row does not begin inside one.
        state->m_nTalkingDevice = 0;
    }

    void closingARecordingPaneAsksFirst() {
        MakeLive(1, {kDvr, 0, 1, true, false, 0});
        // Answers prompts without showing a dialog: 0 stands for Cancel, 1 for OK. The answer
        // stays in force until it is changed or cleared.
        TipsDlg::SetTestAnswer(0);
        // More than silencing output: QtTest fails a test whose announced message never comes, so
        // this line is what proves that the question was asked.
        QTest::ignoreMessage(
            QtDebugMsg,
            qPrintable(QStringLiteral("TipsDlg: %1: %2")
                           .arg(LanguageText("System.Prompt"),
                                LanguageText("Tip.This operation will stop local record,continue or not?"))));
        m_grid->slot_OnWndBtnClicked(1, BTN_STOP);
        QVERIFY(m_recorder.TakePosts().isEmpty());
        QCOMPARE(Record(1)->m_nMode, 1);
        TipsDlg::SetTestAnswer(1);
        m_grid->slot_OnWndBtnClicked(1, BTN_STOP);
        QCOMPARE(Codes(m_recorder.TakePosts()), (QList<int>{152}));
        // A pane that does not record closes without a question.
        MakeLive(2);
        // From here on no answer is prepared, as closing pane 2 must not ask anything.
        TipsDlg::ClearTestAnswer();
        m_grid->slot_OnWndBtnClicked(2, BTN_STOP);
        QCOMPARE(Codes(m_recorder.TakePosts()), (QList<int>{152}));
    }

    void recordingThatCannotStartIsReported() {
        MakeLive(0);
        TipsDlg::SetTestAnswer(1);
        // An empty record folder is the first of three obstacles tried in turn: no folder, too
        // little space, then neither. Only the last attempt may post 157, the start of a
        // recording.
        DataCenter::GetInstance()->EditSystemSettings(
            [&](SystemSettings& settings) { settings.Storage.HandleRecordPath.clear(); });
        QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("TipsDlg: %1: %2")
                                                        .arg(LanguageText("System.Prompt"),
                                                             LanguageText("Tip.The directory is not exist!"))));
        m_grid->slot_OnWndBtnClicked(0, BTN_RECORD);
        DataCenter::GetInstance()->EditSystemSettings([&](SystemSettings& settings) {
            settings.Storage.HandleRecordPath = m_fixture->Path(QStringLiteral("Record"));
        });
        // The hooks replace the look at the real disk, whose free space would otherwise decide the
        // result: -1 reports too little room, 0 enough. The second hook does nothing here.
        LiveViewHandle::GetInstance()->SetDiskHooks([](const QString&) { return -1; }, [](bool) {});
        // The prompt names the folder.
        QTest::ignoreMessage(
            QtDebugMsg,
            qPrintable(QStringLiteral("TipsDlg: %1: %2\n%3")
                           .arg(LanguageText("System.Prompt"), LanguageText("Tip.There is no enough disk space!"),
                                DataCenter::GetInstance()->GetSystemSettings().Storage.HandleRecordPath)));
        m_grid->slot_OnWndBtnClicked(0, BTN_RECORD);
        // Covers both refused attempts at once, since the posts were not taken in between.
        QVERIFY(m_recorder.TakePosts().isEmpty());
        // Room enough: the pane starts recording without a prompt.
        LiveViewHandle::GetInstance()->SetDiskHooks([](const QString&) { return 0; }, [](bool) {});
        m_grid->slot_OnWndBtnClicked(0, BTN_RECORD);
        QCOMPARE(Codes(m_recorder.TakePosts()), (QList<int>{157}));
    }

    // Patterns are regular expressions because the date and time come from the clock. Channel 0
    // appears as Channel_1. Without a device name the address takes its place and keeps its dots,
    // while in "../x/y" the two dots and both slashes turn into underscores, giving "___x_y", so a
    // device name cannot lead out of the picture folder.
    void captureNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("jpg") << "Gate"
                             << "10.9.0.1" << 0 << "Gate_Channel_1-\\d{8}_\\d{6}\\.jpg";
        QTest::newRow("bmp") << "Gate"
                             << "10.9.0.1" << 1 << "Gate_Channel_1-\\d{8}_\\d{6}\\.bmp";
        QTest::newRow("no name") << ""
                                 << "10.9.0.1" << 0 << "10\\.9\\.0\\.1_Channel_1-\\d{8}_\\d{6}\\.jpg";
        QTest::newRow("separators") << "../x/y"
                                    << "10.9.0.1" << 0 << "___x_y_Channel_1-\\d{8}_\\d{6}\\.jpg";
    }
    void captureNames() {
        QFETCH(QString, name);
        QFETCH(QString, address);
        QFETCH(int, format);
        QFETCH(QString, pattern);
        const int id = AddStoreDevice(name.toUtf8().constData(), address.toUtf8().constData(), 0, 1, 4, 0);
        QVERIFY(id > 0);
        DataCenter::GetInstance()->EditSystemSettings(
            [&](SystemSettings& settings) { settings.Storage.PictureFormat = format; });
        MakeLive(3, {id, 0, 1, false, false, 0});
        bool bmp = false;
        const QString file = m_grid->MakeCaptureFileName(3, &bmp);
        QCOMPARE(bmp, format != 0);
        const QFileInfo info(file);
        QCOMPARE(info.absolutePath(), QDir(PictureFolder()).absolutePath());
        // The folder must exist by the time a name is handed out, so that a picture can be written
        // under it straight away.
        QVERIFY(QDir(PictureFolder()).exists());
        // The pattern is anchored at both ends, so an extra prefix, suffix or second extension
        // fails the row.
        QVERIFY2(QRegularExpression(QStringLiteral("^(%1)$").arg(pattern)).match(info.fileName()).hasMatch(),
                 qPrintable(info.fileName()));
        // The capture button asks the live module for the picture under that name.
        m_grid->slot_OnWndBtnClicked(3, BTN_CAPTURE);
        const QList<CommandMessage> posts = m_recorder.TakePosts();
        QCOMPARE(Codes(posts), (QList<int>{162}));
        // param7 tells the live module the format: 1 for bmp, 0 for jpg, in step with the
        // extension of the name.
        QCOMPARE(posts[0].param7, format != 0 ? 1 : 0);
        // No name without live video or without a known device.
        QVERIFY(m_grid->MakeCaptureFileName(4, &bmp).isEmpty());
        MakeLive(4, {999, 0, 1, false, false, 0});
        QVERIFY(m_grid->MakeCaptureFileName(4, &bmp).isEmpty());
        m_grid->slot_OnWndBtnClicked(4, BTN_CAPTURE);
        QVERIFY(m_recorder.TakePosts().isEmpty());
    }

    // The lists hold the data numbers of the entries in menu order. Against the full menu {2, 3,
    // 6, 4, 5}, maker 12 or a missing PTZ right takes away 2, makers 4 and 9 take away 3, and
    // waiting for the device takes away 6 unless a recording is there to be stopped. Closing, 4
    // and 5, is offered in each row.
    void menuEntries_data() {
        QTest::addColumn<int>("maker");
        QTest::addColumn<bool>("ptzRight");
        QTest::addColumn<bool>("recording");
        QTest::addColumn<bool>("waiting");
        QTest::addColumn<QList<int>>("entries");
        QTest::newRow("maker 0") << 0 << true << false << false << QList<int>{2, 3, 6, 4, 5};
        QTest::newRow("maker 12") << 12 << true << false << false << QList<int>{3, 6, 4, 5};
        QTest::newRow("maker 4") << 4 << true << false << false << QList<int>{2, 6, 4, 5};
        QTest::newRow("maker 9 recording") << 9 << true << true << false << QList<int>{2, 6, 4, 5};
        QTest::newRow("without PTZ right") << 0 << false << false << false << QList<int>{3, 6, 4, 5};
        // A pane waiting for its device offers no recording start; a recording it still has can stop.
        QTest::newRow("waiting for the device") << 0 << true << false << true << QList<int>{2, 3, 4, 5};
        QTest::newRow("waiting, recording") << 0 << true << true << true << QList<int>{2, 3, 6, 4, 5};
    }
    void menuEntries() {
        QFETCH(int, maker);
        QFETCH(bool, ptzRight);
        QFETCH(bool, recording);
        QFETCH(bool, waiting);
        SetDeviceMaker(kDvr, maker);
        if (!ptzRight)
            SignInWithRights(~(1 << 2));
        // The recording is noted in the store under the channel's key. The record made by
        // MakeLive(1) below says that the pane is not recording, so the "Stop Record" entry has to
        // come from the store.
        if (recording)
            DataCenter::GetInstance()->SetChannelRecording(DataCenter::ChannelKey(kDvr, 0), 1);
        MakeLive(1);
        {
            auto lock = RuntimeState::GetInstance()->LockPlayWnds();
            Record(1)->m_bAwaitReconnect = waiting ? 1 : 0;
        }
        const QList<QPair<QString, int>> shown = MenuOf(1);
        {
            // The mark is removed before the checks, because a failing check leaves the function
            // at once and would skip any tidying placed after it.
            auto lock = RuntimeState::GetInstance()->LockPlayWnds();
            Record(1)->m_bAwaitReconnect = 0;
        }
        QList<int> data;
        for (const auto& e : shown)
            data << e.second;
        QFETCH(QList<int>, entries);
        QCOMPARE(data, entries);
        for (const auto& e : shown)
            if (e.second == 6)
                QCOMPARE(e.first, LanguageText(recording ? "Dis.Stop Record" : "Dis.Start Record"));
        // No menu over a pane without live video, or of an unknown device.
        QVERIFY(MenuOf(2).isEmpty());
        MakeLive(2, {999, 0, 1, false, false, 0});
        QVERIFY(MenuOf(2).isEmpty());
    }

    void menuActionsActOnTheActivePane() {
        RuntimeState* state = RuntimeState::GetInstance();
        // Pane 3 is the active one. Pane 1 is live as well and serves to show that the actions
        // leave it alone.
        state->m_nActiveLiveWnd = 3;
        MakeLive(1);
        MakeLive(3, {kIpc, 2, 1, false, false, 0});
        // PTZ by mouse on and off.
        Trigger(2);
        QCOMPARE(Record(3)->m_nFunctionMode, 1);
        QCOMPARE(Record(1)->m_nFunctionMode, 0);
        Trigger(2);
        QCOMPARE(Record(3)->m_nFunctionMode, 0);
        // Region enlarge on, then PTZ by mouse turns the zoom off first.
        Trigger(3);
        QCOMPARE(Record(3)->m_nFunctionMode, 2);
        // Choosing region enlarge only arms the mouse; a zoom command comes with the drawn
        // rectangle or when the mode is left.
        QVERIFY(m_recorder.TakePosts().isEmpty());
        Trigger(2);
        QCOMPARE(Record(3)->m_nFunctionMode, 1);
        QList<CommandMessage> posts = m_recorder.TakePosts();
        QCOMPARE(Codes(posts), (QList<int>{170}));
        // The command that ends a zoom: device and channel of pane 3, param3 0 for off, and the
        // pane number in param8.
        QCOMPARE((QList<int>{posts[0].deviceId, posts[0].param1, posts[0].param3, posts[0].param8}),
                 (QList<int>{kIpc, 2, 0, 3}));
        // Region enlarge on and off again: off posts the zoom's end.
        Trigger(3);
        Trigger(3);
        QCOMPARE(Record(3)->m_nFunctionMode, 0);
        QCOMPARE(Codes(m_recorder.TakePosts()), (QList<int>{170}));
        // Recording toggles on the active pane.
        DataCenter::GetInstance()->EditSystemSettings([&](SystemSettings& settings) {
            settings.Storage.HandleRecordPath = m_fixture->Path(QStringLiteral("Record"));
        });
        LiveViewHandle::GetInstance()->SetDiskHooks([](const QString&) { return 0; }, [](bool) {});
        Trigger(6);
        posts = m_recorder.TakePosts();
        QCOMPARE(Codes(posts), (QList<int>{157}));
        QCOMPARE(posts[0].deviceId, kIpc);
        // Close of a recording pane answered Cancel keeps the video but resets the mouse function.
        Record(3)->m_bRecording = 1;
        TipsDlg::SetTestAnswer(0);
        QTest::ignoreMessage(
            QtDebugMsg,
            qPrintable(QStringLiteral("TipsDlg: %1: %2")
                           .arg(LanguageText("System.Prompt"),
                                LanguageText("Tip.This operation will stop local record,continue or not?"))));
        Trigger(4);
        QVERIFY(m_recorder.TakePosts().isEmpty());
        // Choosing close resets the mouse function even when the question is answered Cancel, and
        // the value is then -1, not the 0 of normal mode. The video itself stays, as m_nMode
        // shows.
        QCOMPARE(Record(3)->m_nFunctionMode, -1);
        QCOMPARE(Record(3)->m_nMode, 1);
        TipsDlg::SetTestAnswer(1);
        Trigger(4);
        posts = m_recorder.TakePosts();
        QCOMPARE(Codes(posts), (QList<int>{152}));
        QCOMPARE(posts[0].param2, 3);
        // Nothing on an active pane without live video.
        Trigger(2);
        // Pane 1 is still live here, yet close all posts nothing: the menu actions need live video
        // on the active pane, and the confirmed close of pane 3 has ended that.
        Trigger(5);
        QVERIFY(m_recorder.TakePosts().isEmpty());
    }

    void closeAllClosesEveryPaneWithoutAQuestion() {
        RuntimeState::GetInstance()->m_nActiveLiveWnd = 0;
        MakeLive(0, {kDvr, 0, 1, true, false, 0});
        MakeLive(63, {kIpc, 1, 1, true, false, 0});
        TipsDlg::SetTestAnswer(0); // a question would be answered Cancel
        Trigger(5);
        const QList<CommandMessage> posts = m_recorder.TakePosts();
        // Panes without video get a close as well, so the count is that of all live panes, not the
        // two that were set up. The set below shows that no pane is named twice.
        QCOMPARE(posts.size(), RuntimeState::kLivePanes);
        QSet<int> panes;
        for (const CommandMessage& m : posts) {
            QCOMPARE(m.code, 152);
            panes.insert(m.param2);
        }
        QCOMPARE(panes.size(), RuntimeState::kLivePanes);
        // The slot empties the record itself; with only the recorder behind it, nobody carries out
        // the posted close.
        QCOMPARE(Record(63)->m_nMode, 0);
    }

    void mousePtzNeedsThePtzRight_data() {
        QTest::addColumn<bool>("right");
        QTest::newRow("with right 2") << true;
        QTest::newRow("without") << false;
    }
    void mousePtzNeedsThePtzRight() {
        QFETCH(bool, right);
        if (!right)
            SignInWithRights(~(1 << 2));
        RuntimeState::GetInstance()->m_nActiveLiveWnd = 1;
        MakeLive(1, {kIpc, 1, 1, false, false, 1});
        // Command numbers for directions 1 to 10, found at direction - 1. Direction 5 gives
        // expected[4] = 32 and goes out as code 259; direction 9 gives expected[8] = 4 and goes
        // out as code 260. Direction 11 has no command and must post nothing, which is why the
        // loop runs one step past the table and leaves before reading it.
        const int expected[] = {0, 1, 2, 3, 32, 34, 33, 35, 4, 5};
        for (int direction = 1; direction <= 11; ++direction) {
            // The 7 does not choose the target: the command goes to device and channel of the
            // active pane 1, as the last comparison of the loop shows.
            m_grid->slot_OnPTZSend(7, direction, 1);
            const QList<CommandMessage> posts = m_recorder.TakePosts();
            if (!right || direction == 11) {
                QVERIFY2(posts.isEmpty(), qPrintable(QString::number(direction)));
                continue;
            }
            QCOMPARE(posts.size(), 1);
            QCOMPARE(posts[0].code, direction <= 8 ? 259 : 260);
            QCOMPARE(posts[0].param2, expected[direction - 1]);
            QCOMPARE(posts[0].param8, 1); // the action: released
            QCOMPARE((QList<int>{posts[0].deviceId, posts[0].param1}), (QList<int>{kIpc, 1}));
        }
    }

    // In the rows with 170 the direction along x sets the enable flag: 10 to 30 turns the zoom on,
    // 30 to 10 turns it off. A first x of 0 with a second of -3 still counts as on, and two null
    // points mean off. The rectangle command 169 carries no flag, so its param3 stays 0.
    void rectangleAndZoom_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QPoint>("first");
        QTest::addColumn<QPoint>("second");
        QTest::addColumn<int>("enable");
        QTest::newRow("rectangle") << 169 << QPoint(10, 20) << QPoint(30, 40) << 0;
        QTest::newRow("left to right") << 170 << QPoint(10, 20) << QPoint(30, 40) << 1;
        QTest::newRow("right to left") << 170 << QPoint(30, 20) << QPoint(10, 40) << 0;
        QTest::newRow("negative second x") << 170 << QPoint(5, 20) << QPoint(-3, 40) << 0;
        QTest::newRow("first x 0, negative second x") << 170 << QPoint(0, 20) << QPoint(-3, 40) << 1;
        QTest::newRow("both zero") << 170 << QPoint() << QPoint() << 0;
    }
    void rectangleAndZoom() {
        QFETCH(int, code);
        QFETCH(QPoint, first);
        QFETCH(QPoint, second);
        QFETCH(int, enable);
        MakeLive(6, {kIpc, 2, 1, false, false, 2});
        if (code == 169)
            m_grid->slot_RectanglePoint(6, first, second);
        else
            m_grid->slot_RealRange(6, first, second);
        QList<CommandMessage> posts = m_recorder.TakePosts();
        QCOMPARE(posts.size(), 1);
        const CommandMessage& m = posts[0];
        // param1 is the channel, param8 the pane, and param3 the enable flag, which is used by 170
        // only.
        QCOMPARE((QList<int>{m.code, m.kind, m.param1, m.param2, m.deviceId, m.param8, m.param3}),
                 (QList<int>{code, 2, 2, 1, kIpc, 6, code == 170 ? enable : 0}));
        // The drawing surface travels as its address in an integer field, so the receiver can use
        // it only while the pane grid exists.
        QCOMPARE(m.param5, intptr_t(Record(6)->m_pRenderWnd));
        // The points are carried as text, one in text and one in text2, and must come back
        // unchanged, negative values included.
        QCOMPARE(PointOf(m.text), first);
        QCOMPARE(PointOf(m.text2), second);
        // Nothing for a pane without live video.
        m_grid->slot_RectanglePoint(7, first, second);
        m_grid->slot_RealRange(7, first, second);
        QVERIFY(m_recorder.TakePosts().isEmpty());
    }

    void doubleClickLeavesRegionEnlarge_data() {
        QTest::addColumn<int>("mouse");
        QTest::newRow("region enlarge") << 2;
        QTest::newRow("ptz") << 1;
        QTest::newRow("normal") << 0;
    }
    void doubleClickLeavesRegionEnlarge() {
        QFETCH(int, mouse);
        MakeLive(2, {kIpc, 0, 1, false, false, mouse});
        m_grid->slot_DbClickWnd(2);
        const QList<CommandMessage> posts = m_recorder.TakePosts();
        // Outside region enlarge a double click posts no command and leaves the mouse function as
        // it is.
        if (mouse != 2) {
            QVERIFY(posts.isEmpty());
            QCOMPARE(Record(2)->m_nFunctionMode, mouse);
            return;
        }
        QCOMPARE(Codes(posts), (QList<int>{170}));
        // The zoom is ended by param3 0 with null points, the same form as the "both zero" row of
        // rectangleAndZoom.
        QCOMPARE(posts[0].param3, 0);
        QCOMPARE(PointOf(posts[0].text), QPoint());
        QCOMPARE(Record(2)->m_nFunctionMode, 0);
    }

    // An exchange needs live video in the source pane, a source that is not a scheme pane, and a
    // device of a maker other than 4 or 9. The target may be empty: its device and channel are
    // then sent as 0.
    void paneExchange_data() {
        QTest::addColumn<bool>("sourceLive");
        QTest::addColumn<bool>("targetLive");
        QTest::addColumn<int>("sourceKind");
        QTest::addColumn<int>("maker");
        QTest::addColumn<bool>("posted");
        QTest::newRow("two empty panes") << false << false << 1 << 0 << false;
        QTest::newRow("live onto empty") << true << false << 1 << 0 << true;
        QTest::newRow("live onto live") << true << true << 1 << 0 << true;
        QTest::newRow("scheme pane") << true << false << 3 << 0 << false;
        QTest::newRow("maker 4") << true << false << 1 << 4 << false;
        QTest::newRow("maker 9") << true << false << 1 << 9 << false;
    }
    void paneExchange() {
        QFETCH(bool, sourceLive);
        QFETCH(bool, targetLive);
        QFETCH(int, sourceKind);
        QFETCH(int, maker);
        // Changes the device of the source pane; the target, when live, shows the other device.
        SetDeviceMaker(kDvr, maker);
        if (sourceLive)
            MakeLive(1, {kDvr, 2, sourceKind, false, false, 0});
        if (targetLive)
            MakeLive(5, {kIpc, 1, 1, false, false, 0});
        m_grid->slot_ExchangeDisplay(1, 5);
        const QList<CommandMessage> posts = m_recorder.TakePosts();
        QFETCH(bool, posted);
        if (!posted) {
            QVERIFY(posts.isEmpty());
            return;
        }
        QCOMPARE(posts.size(), 1);
        const CommandMessage& m = posts[0];
        // The fields are used differently here than in the other commands: param1 and param2 are
        // the source and target devices, param3 and param4 their channels, and deviceId holds the
        // source pane 1, with the target pane 5 in param7.
        QCOMPARE((QList<int>{m.code, m.kind, m.param1, m.param2, m.param3, m.param4, m.deviceId, m.param7}),
                 (QList<int>{156, 0, kDvr, targetLive ? kIpc : 0, 2, targetLive ? 1 : 0, 1, 5}));
        QCOMPARE(m.param5, intptr_t(Record(1)->m_pRenderWnd));
        QCOMPARE(m.param6, intptr_t(Record(5)->m_pRenderWnd));
        QVERIFY(m.requestId != 0);
    }

    void reconnectPassReopensMarkedPanes() {
        DataCenter* store = DataCenter::GetInstance();
        // A waiting pane is a live record with the mark on top, so the mark is set after MakeLive.
        auto mark = [](int pane, int deviceId, int channel, bool recording) {
            MakeLive(pane, {deviceId, channel, 1, recording, false, 0});
            Record(pane)->m_bAwaitReconnect = 1;
        };
        mark(0, kDvr, 0, false);
        mark(1, kDvr, 1, true);
        mark(2, kDvr, 2, false);
        mark(3, kIpc, 0, false); // stays offline
        // Status 2 means online here. Only panes of an online device are reopened, so pane 3 on
        // the other device must be passed over.
        store->SetDeviceStatus(kDvr, 2);
        store->SetDeviceStatus(kIpc, 0);
        store->EditSystemSettings([&](SystemSettings& settings) {
            settings.Storage.HandleRecordPath = m_fixture->Path(QStringLiteral("Record"));
        });
        m_grid->slot_startReconnectTimer();
        QVERIFY(m_grid->ReconnectTimerRunning());

        // The passes are run by hand. The test does not return to the event loop between them, so
        // the timer cannot add a pass of its own.
        m_grid->slot_TimerOut();
        QList<CommandMessage> posts = m_recorder.TakePosts();
        // The recording pane's recording resumes once its open is answered, not here.
        QCOMPARE(Codes(posts), (QList<int>{160, 160, 160}));
        const CommandMessage& open = posts[1];
        // param1 is channel 1 and param8 is pane 1; the two surface fields let the reopened video
        // land in the pane it had before.
        QCOMPARE((QList<int>{open.kind, open.param1, open.param2, open.param3, open.deviceId, open.param8}),
                 (QList<int>{2, 1, 1, 1, kDvr, 1}));
        QCOMPARE(open.param5, intptr_t(Record(1)->m_pRenderWnd));
        QCOMPARE(open.param6, intptr_t(Record(1)->m_hWnd));
        // Unanswered: nothing more.
        m_grid->slot_TimerOut();
        QVERIFY(m_recorder.TakePosts().isEmpty());
        // Channel 0 and 1 reopened; channel 2's open failed and is allowed again.
        for (int channel : {0, 1, 2}) {
            // Stands in for the answers of the live module. With opened at 0 for channel 2 the
            // request counts as answered, so the next pass may ask for that channel again, and for
            // no other.
            ChannelPlayState play;
            play.opened = channel < 2 ? 1 : 0;
            store->SetChannelPlayState(DataCenter::ChannelKey(kDvr, channel), play);
        }
        Record(0)->m_bAwaitReconnect = 0;
        Record(1)->m_bAwaitReconnect = 0;
        m_grid->slot_TimerOut();
        posts = m_recorder.TakePosts();
        QCOMPARE(Codes(posts), (QList<int>{160}));
        QCOMPARE(posts[0].param1, 2);
        QVERIFY(m_grid->ReconnectTimerRunning());
        // Channel 2 back; the offline device's pane is closed: the next pass halts the timer.
        Record(2)->m_bAwaitReconnect = 0;
        // Nothing can be opened in this pass, but the timer has to keep running as long as any
        // pane waits, since the offline device may still return.
        m_grid->slot_TimerOut();
        QVERIFY(m_grid->ReconnectTimerRunning()); // pane 3 still waits
        Record(3)->m_bAwaitReconnect = 0;
        m_grid->slot_TimerOut();
        QVERIFY(m_recorder.TakePosts().isEmpty());
        QVERIFY(!m_grid->ReconnectTimerRunning());
    }

    // Selecting a pane refreshes its buttons; a pane waiting for its channel to come back keeps its
    // offline text, any other pane's message is cleared.
    void selectingAPaneKeepsItsOfflineText_data() {
        QTest::addColumn<bool>("waiting");
        QTest::addColumn<bool>("kept");
        QTest::newRow("waiting for reconnection") << true << true;
        QTest::newRow("live") << false << false;
    }
    void selectingAPaneKeepsItsOfflineText() {
        QFETCH(bool, waiting);
        QFETCH(bool, kept);
        MakeLive(2);
        Record(2)->m_bAwaitReconnect = waiting ? 1 : 0;
        const QString offline = LiveViewHandle::OfflineText(kDvr, 0);
        // Also makes sure that the text is not empty; otherwise a kept message and a cleared one
        // would look the same below.
        QVERIFY(offline.endsWith(LanguageText("Tip.offline, reconnecting")));
        m_grid->slot_SetMessage(2, 0, offline);
        auto* surface = static_cast<QWidget*>(m_grid->Grid()->GetHWND(2));
        QCOMPARE(surface->property("message").toString(), offline);
        // The refresh decides by the mark in the record: with it the text stays, without it the
        // message becomes empty.
        m_grid->refreshWndStatus(Record(2));
        QCOMPARE(surface->property("message").toString(), kept ? offline : QString());
    }

    void displaySlotsReachTheGrid() {
        CVideoPane* grid = m_grid->Grid();
        m_grid->slot_setActiveWnd(2);
        QCOMPARE(grid->GetCurrentWnd(), 2);
        // Only grid kind 0 is this grid's; the title shows on the pane.
        m_grid->slot_SetWindTitle(2, 1, QStringLiteral("other"));
        m_grid->slot_SetWindTitle(2, 0, QStringLiteral("Dvr South:Gate"));
        const QList<QLabel*> labels = grid->findChildren<QLabel*>();
        QVERIFY(std::any_of(labels.begin(), labels.end(),
                            [](QLabel* l) { return l->text() == QStringLiteral("Dvr South:Gate"); }));
        QVERIFY(
            std::none_of(labels.begin(), labels.end(), [](QLabel* l) { return l->text() == QStringLiteral("other"); }));
        // So does the note on a pane's picture.
        QWidget* area = static_cast<QWidget*>(grid->GetHWND(2))->parentWidget();
        m_grid->slot_SetNote(2, 1, QStringLiteral("other"));
        // The note is a property of the area around the surface, whereas the offline message sits
        // on the surface itself. A property that was never set reads as an empty string, so this
        // holds when the call for the other grid kind is ignored.
        QCOMPARE(area->property("note").toString(), QString());
        m_grid->slot_SetNote(2, 0, QStringLiteral("delayed"));
        QCOMPARE(area->property("note").toString(), QStringLiteral("delayed"));
    }
};

// Supplies main() with the application object the widgets need. The class with Q_OBJECT is defined
// in a .cpp, so its moc output has to be included after it, or the link fails.
QTEST_MAIN(LiveGridTest)
#include "LiveGridTest.moc"
