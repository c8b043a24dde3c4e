// The alarm-video pop-up of the whole client on an X server, against the simulator through the real
// native adapter and play library. A linkage built here (one policy: a channel in alarm window 0 for
// three seconds) goes the way of the alarm handle's linkages, as event 4 through the poll thread to the
// live-view facade: with Alarm/PopDialog on the pop-up shows, the channel's video moves in pane 0 and
// the pane is idle again once the stay has run out. A device logged out at that moment is logged in
// first, then the pane opens. A pane whose device is lost during its stay says so with the live grid's
// offline text and shows the channel again once the device is back. With every decoder taken by live
// panes, the pop-up's pane says so in words and shows the channel as soon as a decoder is free. While the
// console is locked, the
// pop-up opens beneath the lock, which stays on top and takes the operator's clicks and keys. Captures
// stay in client_e2e/.
#include "ClientE2EFixture.h"

#include "AlarmLinkItem.h"
#include "BusCodes.h"
#include "CAlarmVideoDlg.h"
#include "CInitLanguage.h"
#include "CPlayWndInfo.h"
#include "CVideoPane.h"
#include "DecodeChannelManager.h"
#include "DeviceRef.h"
#include "LiveViewHandle.h"
#include "LockDlg.h"
#include "RuntimeState.h"
#include "ScreenSamples.h"
#include "TestTime.h"

#include <QLineEdit>

namespace {

constexpr int kWindow = 0;
constexpr int kStay = 3;

template <class Read> auto ReadWindow(Read read) {
    RuntimeState* state = RuntimeState::GetInstance();
    auto lock = state->LockPlayWnds();
    return read(state->GetAlarmWndInfo(kWindow));
}

QString DescribeWindow() {
    return ReadWindow([](CPlayWndInfo* r) {
        return QStringLiteral("device %1 channel %2 mode %3 stay start %4")
            .arg(r->m_nDevID)
            .arg(r->m_nChannel)
            .arg(r->m_nMode)
            .arg(r->m_tAlarmOpen);
    });
}

bool LoggedIn(int deviceId) {
    DeviceRef device(DataCenter::GetInstance()->GetDevice(deviceId));
    return device && device->LoginHandle != 0;
}

// Hands a linkage of one policy to the poll thread as the alarm handle does: the pending record
// owns the item, event 4 names it.
void DeliverLinkage(int deviceId, int channel, int stay = kStay) {
    auto* item = new AlarmLinkItem(0);
    AlarmLinkPolicy policy;
    policy.deviceId = deviceId;
    policy.channel = int16_t(channel);
    policy.window = kWindow;
    policy.stayTime = stay;
    policy.decoderChannel = -1;
    item->AddPolicy(policy);
    PendingLinkage linkage;
    linkage.deviceId = deviceId;
    linkage.channel = channel;
    linkage.item = item;
    RuntimeState* state = RuntimeState::GetInstance();
    CommandMessage event;
    event.code = kEventAlarmLinkage;
    event.kind = kMessageNotify;
    event.param1 = state->AddPendingLinkage(&linkage);
    event.param3 = 1; // onset
    event.deviceId = deviceId;
    state->PostEvent(event);
}

} // namespace

class AlarmVideoClientE2E : public QObject {
    Q_OBJECT
private:
    ClientE2EFixture m_client;
    QImage m_idle;

    CAlarmVideoDlg* Dialog() const { return m_client.window->AlarmVideoDlg(); }
    QWidget* Surface() const { return static_cast<QWidget*>(Dialog()->Grid()->GetHWND(kWindow)); }
    QImage Capture(const QString& name) const { return ScreenSamples::CaptureScreen(QStringLiteral("alarm-") + name); }
    bool ShowsVideo(const QString& name) const { return ScreenSamples::ShowsVideo(Capture(name), m_idle, Surface()); }
    // Nearly every sample of the pane is as it was while idle.
    bool ShowsBackground(const QString& name) const {
        const QVector<QRgb> now = ScreenSamples::Samples(Capture(name), Surface());
        return ScreenSamples::Differing(now, ScreenSamples::Samples(m_idle, Surface())) < now.size() / 20;
    }
    // The pane shows video, and two captures a second apart differ inside it.
    void VerifyMovingVideo(const QString& name) {
        QVERIFY2(QTest::qWaitFor([&] { return ShowsVideo(name); }, velmotest::ScaledMs(30000)),
                 qPrintable(name + QStringLiteral(": ") + DescribeWindow()));
        const QImage first = Capture(name + QStringLiteral("-first"));
        QTest::qWait(1000);
        const QImage second = Capture(name + QStringLiteral("-second"));
        QVERIFY2(ScreenSamples::Moved(first, second, Surface()), qPrintable(name + QStringLiteral(" moves")));
    }
    // After the stay, the window closes and the pane shows its background again.
    void VerifyClosedAfterStay(const QString& name) {
        QTRY_VERIFY2_WITH_TIMEOUT(ReadWindow([](CPlayWndInfo* r) { return r->m_nMode == 0; }),
                                  qPrintable(DescribeWindow()), (kStay + 20) * 1000);
        QVERIFY2(QTest::qWaitFor([&] { return ShowsBackground(name); }, 15000), qPrintable(name));
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(m_client.StartOnScreen(&error,
                                        [] {
                                            DataCenter::GetInstance()->EditSystemSettings(
                                                [](SystemSettings& settings) { settings.Alarm.PopDialog = true; });
                                        }),
                 qPrintable(error));
        // The pop-up's idle picture, where it will show; hidden again until an alarm shows it.
        m_client.window->slot_ShowAlarmvideoPane();
        QVERIFY(QTest::qWaitForWindowExposed(Dialog()));
        QTest::qWait(300);
        m_idle = Capture(QStringLiteral("idle"));
        Dialog()->hide();
        QTRY_VERIFY(!Dialog()->isVisible());
    }

    void linkageShowsTheChannelForItsStay() {
        DeliverLinkage(ClientE2EFixture::kDvr, 1);
        QVERIFY2(QTest::qWaitForWindowExposed(Dialog(), 20000), "the pop-up shows");
        QTRY_VERIFY2_WITH_TIMEOUT(
            ReadWindow([](CPlayWndInfo* r) { return r->IsChannel(ClientE2EFixture::kDvr, 1) && r->m_nMode == 1; }),
            qPrintable(DescribeWindow()), 20000);
        VerifyMovingVideo(QStringLiteral("open"));
        VerifyClosedAfterStay(QStringLiteral("closed"));
    }

    void popUpOpensBeneathTheLock() {
        LockDlg lock(nullptr);
        // The lock where the pop-up will show (it showed there once already).
        lock.move(Dialog()->frameGeometry().center() - lock.rect().center());
        lock.show();
        QVERIFY(QTest::qWaitForWindowExposed(&lock));
        QTest::qWait(300);
        const QRect area = lock.frameGeometry();
        const QImage before = Capture(QStringLiteral("locked"));
        DeliverLinkage(ClientE2EFixture::kDvr, 1, 600);
        QVERIFY2(QTest::qWaitForWindowExposed(Dialog(), 20000), "the pop-up shows");
        QVERIFY2(Dialog()->frameGeometry().intersects(area), "the pop-up lies where the lock is");
        QTRY_VERIFY2_WITH_TIMEOUT(
            ReadWindow([](CPlayWndInfo* r) { return r->IsChannel(ClientE2EFixture::kDvr, 1) && r->m_nMode == 1; }),
            qPrintable(DescribeWindow()), 20000);
        QTest::qWait(1000);
        // The lock is drawn as it was: nothing covers it.
        const QImage after = Capture(QStringLiteral("locked-alarm"));
        QVector<QRgb> was, is;
        for (int y = area.top() + 2; y < area.bottom() - 2; y += 4)
            for (int x = area.left() + 2; x < area.right() - 2; x += 4) {
                was << before.pixel(x, y);
                is << after.pixel(x, y);
            }
        QVERIFY2(ScreenSamples::Differing(was, is) < was.size() / 20,
                 qPrintable(QStringLiteral("%1 of %2 samples of the lock changed")
                                .arg(ScreenSamples::Differing(was, is))
                                .arg(was.size())));
        // It takes the operator's click and keys.
        auto* field = lock.findChild<QLineEdit*>(QStringLiteral("Edit_Input"));
        QVERIFY(field);
        QVERIFY(XClick(field->mapToGlobal(field->rect().center()), 1));
        QTRY_VERIFY_WITH_TIMEOUT(field->hasFocus() && lock.isActiveWindow(), 10000);
        lock.hide();
        QMetaObject::invokeMethod(
            Dialog(), [this] { Dialog()->CloseAlarmWnd(kWindow); }, Qt::QueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(ReadWindow([](CPlayWndInfo* r) { return r->m_nMode == 0; }), 10000);
        Dialog()->hide();
        QTRY_VERIFY(!Dialog()->isVisible());
    }

    void paneWithoutAFreeDecoderSaysSoAndOpensOnceOneFrees() {
        // Every decoder of the live panes taken, as with 64 live panes showing 64 channels.
        DecodeChannelManager* decoders = DecodeChannelManager::GetInstance();
        int port = -1;
        QList<int> taken;
        while (decoders->FindFreePort(&port) == 0 && taken.size() < DecodeChannelManager::kLivePorts) {
            decoders->SetPortState(port, 0);
            taken << port;
        }
        DeliverLinkage(ClientE2EFixture::kDvr, 3, 600);
        QVERIFY2(QTest::qWaitForWindowExposed(Dialog(), 20000), "the pop-up shows");
        const QString told = LiveViewHandle::PaneText(
            ClientE2EFixture::kDvr, 3,
            CInitLanguage::GetInstance()->GetText(
                QStringLiteral("Tip.No decoder is free for the pane: it opens as soon as one is")));
        const bool said = QTest::qWaitFor([&] { return Surface()->property("message").toString() == told; }, 20000);
        const QString shown = Surface()->property("message").toString();
        // One decoder frees: the pane shows the channel without anybody.
        for (int freed : taken)
            decoders->SetPortState(freed, freed == taken.last() ? 1 : 0);
        QVERIFY2(said, qPrintable(shown));
        QVERIFY2(QTest::qWaitFor([&] { return Surface()->property("message").toString().isEmpty(); }, 20000),
                 qPrintable(Surface()->property("message").toString()));
        for (int freed : taken)
            decoders->SetPortState(freed, 1);
        VerifyMovingVideo(QStringLiteral("decoder-freed"));
        QMetaObject::invokeMethod(
            Dialog(), [this] { Dialog()->CloseAlarmWnd(kWindow); }, Qt::QueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(ReadWindow([](CPlayWndInfo* r) { return r->m_nMode == 0; }), 10000);
    }

    void loggedOutDeviceIsLoggedInFirst() {
        const int camera = ClientE2EFixture::kCamera;
        // The camera is lost and refuses logins for a while, waiting in the reconnect queue as every
        // lost device does; the linkage comes the moment it takes logins again. Its reconnect pass may
        // log it in before the linkage is dealt with: then the open goes straight out, and the case is
        // tried again.
        int modeAtCaption = -1;
        const QMetaObject::Connection caption = connect(Dialog(), &CAlarmVideoDlg::sig_setWndTitle, this, [&] {
            modeAtCaption = ReadWindow([](CPlayWndInfo* r) { return r->m_nMode; });
        });
        for (int attempt = 0; attempt < 3 && modeAtCaption != 0; ++attempt) {
            QVERIFY(m_client.m_sim.refuseLogins("ipc", true));
            QVERIFY(m_client.m_sim.dropAll("ipc"));
            QTRY_VERIFY_WITH_TIMEOUT(!LoggedIn(camera), 20000);
            QTRY_VERIFY2_WITH_TIMEOUT(ReadWindow([](CPlayWndInfo* r) { return r->m_nMode == 0; }),
                                      qPrintable(DescribeWindow()), 20000);
            modeAtCaption = -1;
            QVERIFY(m_client.m_sim.refuseLogins("ipc", false));
            DeliverLinkage(camera, 0);
            QTRY_VERIFY_WITH_TIMEOUT(modeAtCaption != -1, 20000);
            qInfo("attempt %d: window mode %d when the linkage was dealt with", attempt, modeAtCaption);
        }
        disconnect(caption);
        // The window waited for the login; after it, the channel opens there.
        QCOMPARE(modeAtCaption, 0);
        QTRY_VERIFY_WITH_TIMEOUT(LoggedIn(camera), velmotest::ScaledMs(30000));
        QTRY_VERIFY2_WITH_TIMEOUT(
            ReadWindow([camera](CPlayWndInfo* r) { return r->IsChannel(camera, 0) && r->m_nMode == 1; }),
            qPrintable(DescribeWindow()), 20000);
        VerifyMovingVideo(QStringLiteral("after-login"));
        VerifyClosedAfterStay(QStringLiteral("after-login-closed"));
    }

    void lostDeviceDuringTheStayIsToldAndComesBack() {
        const int dvr = ClientE2EFixture::kDvr;
        DeliverLinkage(dvr, 2, 600);
        QVERIFY2(QTest::qWaitForWindowExposed(Dialog(), 20000), "the pop-up shows");
        QTRY_VERIFY2_WITH_TIMEOUT(
            ReadWindow([dvr](CPlayWndInfo* r) { return r->IsChannel(dvr, 2) && r->m_nMode == 1; }),
            qPrintable(DescribeWindow()), 20000);
        VerifyMovingVideo(QStringLiteral("before-loss"));
        QVERIFY(m_client.m_sim.refuseLogins("dvr", true));
        QVERIFY(m_client.m_sim.dropAll("dvr"));
        // The pane leaves its picture for the live grid's offline text and keeps its channel.
        const QString offline = LiveViewHandle::OfflineText(dvr, 2);
        const bool told = QTest::qWaitFor(
            [&] { return Surface()->property("message").toString() == offline && !ShowsVideo(QStringLiteral("lost")); },
            velmotest::ScaledMs(30000));
        QVERIFY(m_client.m_sim.refuseLogins("dvr", false));
        QVERIFY2(told,
                 qPrintable(Surface()->property("message").toString() + QStringLiteral(" / ") + DescribeWindow()));
        QVERIFY2(ReadWindow([dvr](CPlayWndInfo* r) { return r->IsChannel(dvr, 2) && r->m_nMode == 1; }),
                 qPrintable(DescribeWindow()));
        // The device is back: the channel shows again in the pane, without the text.
        QVERIFY2(QTest::qWaitFor([&] { return Surface()->property("message").toString().isEmpty(); },
                                 velmotest::ScaledMs(60000)),
                 qPrintable(Surface()->property("message").toString()));
        VerifyMovingVideo(QStringLiteral("back"));
        QMetaObject::invokeMethod(
            Dialog(), [this] { Dialog()->CloseAlarmWnd(kWindow); }, Qt::QueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(ReadWindow([](CPlayWndInfo* r) { return r->m_nMode == 0; }), 10000);
    }
};

QTEST_MAIN(AlarmVideoClientE2E)
#include "AlarmVideoClientE2E.moc"
