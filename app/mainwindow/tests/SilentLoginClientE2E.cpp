// A camera that does not answer its login, opened by the operator's double click in the whole client on
// an X server against the simulator: the operator is told, naming the camera, that it could not log in;
// the empty pane takes the channel and says "<device>:<channel> offline, reconnecting", and shows the
// camera's video without the operator once it answers again. Captures stay in client_e2e/.
#include "ClientE2EFixture.h"

#include "CDeviceTreeWidget.h"
#include "CMyFilterTreeView.h"
#include "CPlayWndInfo.h"
#include "CRTMonitorOption.h"
#include "CVideoPane.h"
#include "DeviceRef.h"
#include "KeptCalls.h"
#include "LiveViewHandle.h"
#include "RuntimeState.h"
#include "TipsDlg.h"

namespace {

constexpr int kPane = 1;

template <class Read> auto ReadPane(Read read) {
    RuntimeState* state = RuntimeState::GetInstance();
    auto lock = state->LockPlayWnds();
    return read(state->GetPreviewWndInfo(kPane));
}

bool LoggedIn(int deviceId) {
    DeviceRef device(DataCenter::GetInstance()->GetDevice(deviceId));
    return device && device->LoginHandle != 0;
}

} // namespace

class SilentLoginClientE2E : public QObject {
    Q_OBJECT
private:
    ClientE2EFixture m_client;
    KeptCalls m_calls;

    CMyFilterTreeView* View() const { return m_client.window->MonitorOption()->DeviceTree()->View(); }
    QWidget* Surface() const { return static_cast<QWidget*>(m_client.window->LiveGrid()->GetHWND(kPane)); }
    QString Message() const { return Surface()->property("message").toString(); }

private slots:
    void initTestCase() {
        TipsDlg::SetTestAnswer(1);
        QString error;
        QVERIFY2(m_client.StartOnScreen(&error), qPrintable(error));
    }
    void cleanupTestCase() {
        m_client.m_sim.holdLogins("ipc", false);
        TipsDlg::ClearTestAnswer();
    }

    void doubleClickOnASilentCameraIsToldAtThePane() {
        QVERIFY(m_client.m_sim.holdLogins("ipc", true));
        QVERIFY(m_client.m_sim.dropAll("ipc"));
        QTRY_VERIFY_WITH_TIMEOUT(!LoggedIn(ClientE2EFixture::kCamera), 30000);
        m_client.recorder.TakeCalls();
        m_client.window->SetActiveWnd(kPane);
        QTRY_COMPARE(RuntimeState::GetInstance()->m_nActiveLiveWnd.load(), kPane);
        const QModelIndex camera = IndexAt(*View()->model(), QStringLiteral("Root/Test IPC"));
        QVERIFY(camera.isValid());
        QVERIFY(XClick(View()->viewport()->mapToGlobal(View()->visualRect(camera).center()), 1, 2));
        // The login gets no answer: the operator hears so, with the camera's name.
        const QList<MainWindowCall> prompts = m_calls.Take(&m_client.recorder, QStringLiteral("ShowPrompt"), 1, 120000);
        QVERIFY2(!prompts.isEmpty(), "the operator is told");
        QVERIFY2(prompts[0].text.contains(QStringLiteral("Test IPC")), qPrintable(prompts[0].text));
        const QString offline = LiveViewHandle::OfflineText(ClientE2EFixture::kCamera, 0);
        QTRY_COMPARE_WITH_TIMEOUT(Message(), offline, 10000);
        QVERIFY(ReadPane([](CPlayWndInfo* r) { return r->IsChannel(ClientE2EFixture::kCamera, 0); }));
    }

    void thePaneOpensOnceTheCameraAnswers() {
        QVERIFY(m_client.m_sim.holdLogins("ipc", false));
        QTRY_VERIFY_WITH_TIMEOUT(
            ReadPane([](CPlayWndInfo* r) { return r->m_nMode == 1 && r->m_bAwaitReconnect == 0; }) && Message().isEmpty(),
            120000);
    }
};

QTEST_MAIN(SilentLoginClientE2E)
#include "SilentLoginClientE2E.moc"
