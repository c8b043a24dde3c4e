// The log of an operator's session in the client on an X server against the simulator (the DVR and the
// IP camera through the native adapter): each operator action or failure leaves one line and no widget
// leaves any. A PTZ press and its release: one line. A capture into a folder that cannot be made: one
// line. A talk started and stopped: one line each. A pane closed: no line that shows a pointer or a
// function's name. A refused recording: one line naming the camera, the folder and why. A stream that
// broke off and its pane showing it again: one line each, naming the camera. A sign-out: one line, and
// the main window with its panes goes without a line per pane. A stream the operator opens: one line naming
// the pane, the camera and the channel. Prompts answer themselves.
#include "CMainWidget.h"
#include "CPlayWndInfo.h"
#include "ChannelPlayState.h"
#include "ClientE2EFixture.h"
#include "DataCenter.h"
#include "DebugLineCounter.h"
#include "DeviceRef.h"
#include "LiveViewHandle.h"
#include "RuntimeState.h"
#include "TipsDlg.h"

#include <QAction>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int kPane = 0;
constexpr int kOtherPane = 1;
constexpr int kSubStream = 2;
constexpr int kLogoutAction = 410; // the key button menu's sign-out entry

bool PanePlays() {
    RuntimeState* state = RuntimeState::GetInstance();
    auto lock = state->LockPlayWnds();
    CPlayWndInfo* record = state->GetPreviewWndInfo(kPane);
    return record && record->m_nMode == 1 && record->m_nPlayStatus == 1 && !record->m_bAwaitReconnect;
}

bool ChannelOpen(const QByteArray& key) {
    ChannelPlayState play;
    return DataCenter::GetInstance()->GetChannelPlayState(key, &play) && play.opened == 1 && play.openAnswered == 1;
}

// The lines written while it lives, as one text for a failure message.
QByteArray Shown(const DebugLineCounter& lines) {
    return lines.Lines().join(QLatin1Char('\n')).toUtf8();
}

} // namespace

class OperatorLogClientE2E : public QObject {
    Q_OBJECT
private:
    ClientE2EFixture m_client;

private slots:
    void initTestCase() {
        TipsDlg::SetTestAnswer(1);
        QString error;
        QVERIFY2(m_client.StartOnScreen(&error), qPrintable(error));
        LiveViewHandle::GetInstance()->OpenVideo(ClientE2EFixture::kDvr, 0, kSubStream, kPane, 1);
        QVERIFY2(QTest::qWaitFor(PanePlays, 30000), "the DVR's first channel plays in the first pane");
        RuntimeState::GetInstance()->m_nActiveLiveWnd = kPane;
        QTest::qWait(2000); // the open's own lines are over
    }
    void cleanupTestCase() { TipsDlg::ClearTestAnswer(); }

    void ptzPressLeavesOneLine() {
        DebugLineCounter lines({QString()});
        LiveViewHandle* live = LiveViewHandle::GetInstance();
        live->SendPtzCommand(0, 0, 0); // up, pressed
        QTest::qWait(1000);
        live->SendPtzCommand(0, 1, 0); // released
        QTest::qWait(1000);
        QCOMPARE(lines.Lines(),
                 QStringList{QStringLiteral("PTZ move 0: %1 channel 1").arg(DeviceLogName(ClientE2EFixture::kDvr))});
    }

    void failedCaptureLeavesOneLine() {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("a-file")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // A folder below a file can never be made, also not by root.
        const QString kept = DataCenter::GetInstance()->GetSystemSettings().Storage.PicturePath;
        DataCenter::GetInstance()->EditSystemSettings([&](SystemSettings& settings) {
            settings.Storage.PicturePath = file.fileName() + QStringLiteral("/pictures");
        });
        DebugLineCounter lines({QStringLiteral("capture failed")});
        QVERIFY(LiveViewHandle::GetInstance()->CapturePicture(kPane, QString(), 0));
        const bool logged = QTest::qWaitFor([&] { return lines.Count("capture failed") > 0; }, 10000);
        QTest::qWait(500);
        DataCenter::GetInstance()->EditSystemSettings(
            [&](SystemSettings& settings) { settings.Storage.PicturePath = kept; });
        QVERIFY2(logged, "the failed capture is logged");
        QCOMPARE(lines.Count("capture failed"), 1);
        QVERIFY2(lines.Lines()[0].contains(QStringLiteral("a-file/pictures")), Shown(lines).constData());
    }

    void talkStartAndStopLeaveOneLineEach() {
        DebugLineCounter lines({QStringLiteral("talk ")});
        LiveViewHandle* live = LiveViewHandle::GetInstance();
        live->StartTalk(ClientE2EFixture::kDvr, 2);
        QVERIFY2(QTest::qWaitFor([&] { return lines.Count("talk ") > 0; }, 10000), "the talk start is logged");
        const QString dvr = DeviceLogName(ClientE2EFixture::kDvr);
        QVERIFY(dvr.startsWith(QStringLiteral("Test DVR (127.0.0.1:")));
        QCOMPARE(lines.Lines(), QStringList{QStringLiteral("talk started: ") + dvr});
        live->StopTalk(ClientE2EFixture::kDvr);
        QVERIFY2(QTest::qWaitFor([&] { return lines.Count("talk ") > 1; }, 10000), "the talk stop is logged");
        QTest::qWait(500);
        QCOMPARE(lines.Lines(),
                 (QStringList{QStringLiteral("talk started: ") + dvr, QStringLiteral("talk stopped: ") + dvr}));
    }

    // The operator opens a stream: one line at the info level naming the pane, the camera and the channel,
    // and nothing of the pause that the play library's port goes through.
    void openingAStreamLeavesOneNamedLine() {
        DebugLineCounter lines({QString()}, true);
        LiveViewHandle::GetInstance()->OpenVideo(ClientE2EFixture::kDvr, 2, kSubStream, kOtherPane, 1);
        QVERIFY2(QTest::qWaitFor([] { return ChannelOpen("2:2"); }, 30000), "the DVR's third channel plays");
        QTest::qWait(1000);
        QCOMPARE(lines.Lines(), QStringList{QStringLiteral("live pane 2 shows %1 channel 3")
                                                .arg(DeviceLogName(ClientE2EFixture::kDvr))});
        LiveViewHandle::GetInstance()->CloseWindowVideo(kOtherPane, 1);
        QVERIFY(QTest::qWaitFor([] { return !ChannelOpen("2:2"); }, 10000));
    }

    void closingAPaneLeavesNoPointerOrFunctionName() {
        LiveViewHandle* live = LiveViewHandle::GetInstance();
        live->OpenVideo(ClientE2EFixture::kDvr, 1, kSubStream, kOtherPane, 1);
        QVERIFY2(QTest::qWaitFor([] { return ChannelOpen("2:1"); }, 30000), "the DVR's second channel plays");
        QTest::qWait(1000);
        DebugLineCounter lines({QString()});
        live->CloseWindowVideo(kOtherPane, 1);
        QVERIFY(QTest::qWaitFor([] { return !ChannelOpen("2:1"); }, 10000));
        QTest::qWait(1000);
        const QRegularExpression chatter(QStringLiteral("0x[0-9a-fA-F]{4,}|Handle[A-Z]|::"));
        for (const QString& line : lines.Lines())
            QVERIFY2(!line.contains(chatter), qPrintable(line));
    }

    void refusedRecordingLeavesOneNamedLine() {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("a-file")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        DataCenter* store = DataCenter::GetInstance();
        const auto setFolder = [store](const QString& folder) {
            store->EditSystemSettings([&folder](SystemSettings& settings) { settings.Storage.HandleRecordPath = folder; });
        };
        const QString kept = store->GetSystemSettings().Storage.HandleRecordPath;
        const QString target = file.fileName() + QStringLiteral("/records");
        setFolder(target);
        DebugLineCounter lines({QStringLiteral("recording")});
        const int refused = LiveViewHandle::GetInstance()->StartAllRecording();
        QTest::qWait(500);
        setFolder(kept);
        QVERIFY(refused < 0);
        QCOMPARE(lines.Lines(), QStringList{QStringLiteral("recording refused: %1 channel 1 into \"%2\": no file "
                                                           "can be made in it")
                                                .arg(DeviceLogName(ClientE2EFixture::kDvr), target)});
    }

    void brokenStreamAndItsReopenLeaveOneNamedLineEach() {
        const QString dvr = DeviceLogName(ClientE2EFixture::kDvr);
        DebugLineCounter lines({QStringLiteral("broke off"), QStringLiteral("again")}, true);
        QCOMPARE(m_client.m_sim.command("dropmedia dvr"), std::string("OK"));
        QVERIFY2(QTest::qWaitFor([&] { return lines.Count("again") > 0; }, 30000), Shown(lines).constData());
        QVERIFY(QTest::qWaitFor([] { return PanePlays(); }, 30000));
        QTest::qWait(2000);
        QCOMPARE(
            lines.Lines(),
            (QStringList{QStringLiteral("live stream of %1 channel 1 broke off: it is opened again").arg(dvr),
                         QStringLiteral("live pane 1 shows %1 channel 1 again").arg(dvr)}));
    }

    // Last: the window goes.
    void signOutLeavesOneLineAndNoneForThePanes() {
        DebugLineCounter lines({QString(), QStringLiteral("signed out: admin"), QStringLiteral("~C")});
        QAction logout;
        logout.setData(kLogoutAction);
        m_client.window->slot_ButtonClick(&logout);
        m_client.window.reset();
        QVERIFY2(lines.Count("signed out: admin") == 1, Shown(lines).constData());
        QVERIFY2(lines.Count("~C") == 0, Shown(lines).constData());
        // The window and its modules each tell their end; no pane or other widget does (the window has 64 live
        // panes).
        QVERIFY2(lines.Lines().size() < 32, Shown(lines).constData());
    }
};

QTEST_MAIN(OperatorLogClientE2E)
#include "OperatorLogClientE2E.moc"
