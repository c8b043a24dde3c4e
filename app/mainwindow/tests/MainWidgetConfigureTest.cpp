// The main window's part in configuration: the poll thread hands the configuration facade its
// answers and keeps the answers of the PTZ panel until the panel takes them, drops the answers of
// the remote-configuration host and the device management page and the LAN search events while
// those pages do not exist, and a device login reads the decoder screen division.
#include "DeviceTreeFixture.h"
#include "PromptLog.h"
#include "QueuedSignalSpy.h"

#include "BusCodes.h"
#include "CConfigureHandle.h"
#include "CMainWidget.h"
#include "WindowRecorder.h"
#include "RuntimeState.h"
#include "TipsDlg.h"

#include <QtTest>

#include <memory>

class MainWidgetConfigureTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<DeviceTreeFixture> m_fixture;
    WindowRecorder m_heard;
    std::unique_ptr<CMainWidget> m_window;

    // Registers a request of code as the facades do and queues its answer for the poll thread.
    static void Answer(int code, int deviceId, int result) {
        CommandMessage request;
        request.code = code;
        request.deviceId = deviceId;
        RuntimeState::GetInstance()->RegisterRequest(&request);
        CommandMessage response = request;
        response.kind = kMessageResponse;
        response.result = result;
        RuntimeState::GetInstance()->PostEvent(response);
    }
    // The kept calls until count of them came (bounded wait).
    QList<MainWindowCall> Kept(int count) {
        QList<MainWindowCall> calls;
        QElapsedTimer clock;
        clock.start();
        while (calls.size() < count && clock.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            calls += m_heard.TakeCalls();
        }
        return calls;
    }

private slots:
    void init() {
        m_fixture = std::make_unique<DeviceTreeFixture>();
        QVERIFY(m_fixture->Install(kDeviceTreeData));
        // The device tree tells of a failed channel-name read with a prompt.
        TipsDlg::SetTestAnswer(1);
        m_window = std::make_unique<CMainWidget>();
        m_heard.Watch(m_window.get());
        QCoreApplication::processEvents(); // the login's operation entry reaches the notice bar
        m_heard.TakeCalls();
    }
    void cleanup() {
        m_window.reset();
        m_fixture.reset();
        TipsDlg::ClearTestAnswer();
    }

    void configurationAnswersReachTheFacade() {
        CConfigureHandle* facade = CConfigureHandle::GetInstance();
        QueuedSignalSpy names(facade, &CConfigureHandle::sig_RefreshChannelName);
        QueuedSignalSpy failed(facade, &CConfigureHandle::sig_GetChannelNameResult);
        QueuedSignalSpy tours(facade, &CConfigureHandle::updateDigiChTourCfg);
        QueuedSignalSpy division(facade, &CConfigureHandle::refreshDecodeScreenDiv);
        PromptLog prompts;
        Answer(kCodeGetChannelNames, 3, 0);
        Answer(kCodeSetChannelNames, 4, 0);
        Answer(kCodeGetChannelNames, 5, -1);
        Answer(kCodeGetDigitalTour, 3, 1);
        Answer(kCodeScreenDivision, 3, 1);
        Answer(kCodeDecoderOutput, 3, 1);
        QTRY_COMPARE(division.size(), 2);
        QCOMPARE(names.size(), 2);
        QCOMPARE(names[0][0].value<long>(), 3L);
        QCOMPARE(names[1][0].value<long>(), 4L);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(prompts.Take(), QStringList{PromptLog::Question("Config.tip.Get param error!")});
        QCOMPARE(tours.size(), 1);
        QVERIFY(m_heard.TakeCalls().isEmpty());
    }

    void ptzAnswersAreKeptAndPageAnswersDroppedWithoutThePages() {
        // The remote-configuration host and the device page are made when first opened: until then
        // their answers and the LAN search events are dropped.
        for (int code : {262, 263, 274, 275})
            Answer(code, 7, -1);
        CommandMessage search;
        search.code = kEventLanSearch;
        search.kind = kMessageNotify;
        search.param1 = 2;
        search.param2 = -1;
        RuntimeState::GetInstance()->PostEvent(search);
        const int routes[] = {252, 253, 254, 255, 256, 257, 258, 259, 260, 261};
        for (int code : routes)
            Answer(code, 7, -1);
        const QList<MainWindowCall> calls = Kept(int(std::size(routes)));
        QCOMPARE(calls.size(), int(std::size(routes)));
        for (int i = 0; i < int(std::size(routes)); ++i) {
            QCOMPARE(calls[i].name, QStringLiteral("PtzPanel"));
            QCOMPARE(calls[i].args.mid(0, 3), (QList<qint64>{routes[i], -1, 7}));
        }
        QVERIFY(m_heard.TakeCalls().isEmpty());
    }

    void loginReadsTheDecoderDivision() {
        QSignalSpy facadeLogins(CConfigureHandle::GetInstance(), &CConfigureHandle::sig_deviceLogined);
        // The window's own workers may post requests meanwhile: the one asked for is found among the
        // requests posted since, whatever their order.
        RuntimeState* state = RuntimeState::GetInstance();
        const int32_t first = state->NextRequestId() + 1;
        m_window->OnDeviceLogined(6);
        const int32_t last = state->NextRequestId();
        CommandMessage posted;
        for (int32_t id = first; id < last; ++id) {
            CommandMessage request;
            if (state->TakeRequest(id, &request) == 0 && request.code == kCodeScreenDivision) {
                posted = request;
                break;
            }
        }
        QCOMPARE(posted.code, int(kCodeScreenDivision));
        QCOMPARE(posted.deviceId, 6);
        // The facade tells the device's receivers; the window itself emits nothing.
        QCOMPARE(facadeLogins.size(), 1);
        QTest::qWait(50);
        QVERIFY(m_heard.TakeCalls().isEmpty());
    }
};

QTEST_MAIN(MainWidgetConfigureTest)
#include "MainWidgetConfigureTest.moc"
