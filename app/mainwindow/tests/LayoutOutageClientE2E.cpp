// The saved live layout across an outage, in the whole client on an X server against the simulator:
// with "restore the live layout" on, the layout holds three channels of the DVR and the IP camera; the
// DVR refuses its logins when the client starts. Each of its panes says "<device>:<channel> offline,
// reconnecting" rather than stay an empty logo, the layout written meanwhile keeps every pane, and once
// the DVR lets its logins in again each of its panes shows moving video without the operator.
#include "ClientE2EFixture.h"

#include "CPlayWndInfo.h"
#include "CVideoPane.h"
#include "DataCenter.h"
#include "LiveViewHandle.h"
#include "RuntimeState.h"
#include "ScreenSamples.h"

#include <tinyxml.h>

#include <QFile>

namespace {

constexpr int kDvrPanes = 3; // panes 0..2 show DVR channels 0..2
constexpr int kCameraPane = 3;

template <class Read> auto ReadPane(int pane, Read read) {
    RuntimeState* state = RuntimeState::GetInstance();
    auto lock = state->LockPlayWnds();
    return read(state->GetPreviewWndInfo(pane));
}

QByteArray Wnd(int pane, int device, int channel) {
    return QStringLiteral("<Wnd WndNo=\"%1\" RealPlayType=\"1\" DevID=\"%2\" ChannelNo=\"%3\" PlayStatus=\"1\" "
                          "ShowType=\"0\" supportSVAC=\"0\" ROI=\"0\" DECPW=\"\" DECPWEnc=\"1\" />")
        .arg(pane)
        .arg(device)
        .arg(channel)
        .toUtf8();
}

QString PreviewFile() {
    return DataCenter::GetInstance()->UserFolder() + QStringLiteral("/preview.xml");
}

// The panes the layout file keeps: (pane, device, channel) of every entry whose play state is 1.
QList<QList<int>> SavedPanes() {
    TiXmlDocument doc;
    QList<QList<int>> panes;
    if (!doc.LoadFile(PreviewFile().toUtf8().constData()))
        return panes;
    const TiXmlElement* monitor = doc.FirstChildElement("preview");
    monitor = monitor ? monitor->FirstChildElement("monitor") : nullptr;
    for (const TiXmlElement* wnd = monitor ? monitor->FirstChildElement("Wnd") : nullptr; wnd;
         wnd = wnd->NextSiblingElement("Wnd")) {
        int pane = -1, device = -1, channel = -1, status = 0;
        wnd->QueryIntAttribute("WndNo", &pane);
        wnd->QueryIntAttribute("DevID", &device);
        wnd->QueryIntAttribute("ChannelNo", &channel);
        wnd->QueryIntAttribute("PlayStatus", &status);
        if (status == 1)
            panes.append({pane, device, channel});
    }
    return panes;
}

} // namespace

class LayoutOutageClientE2E : public QObject {
    Q_OBJECT
private:
    ClientE2EFixture m_client;
    QImage m_idle;

    QWidget* Surface(int pane) const { return static_cast<QWidget*>(m_client.window->LiveGrid()->GetHWND(pane)); }
    QString Message(int pane) const { return Surface(pane)->property("message").toString(); }
    bool Playing(int pane) const {
        return ReadPane(pane, [](CPlayWndInfo* r) { return r->m_nMode == 1 && r->m_bAwaitReconnect == 0; }) &&
               Message(pane).isEmpty();
    }
    // The pane plays and its picture moves.
    bool Moving(int pane) const {
        if (!Playing(pane))
            return false;
        const QImage first = ScreenSamples::CaptureScreen(QStringLiteral("layout-%1-first").arg(pane));
        QTest::qWait(1000);
        const QImage later = ScreenSamples::CaptureScreen(QStringLiteral("layout-%1-later").arg(pane));
        return ScreenSamples::ShowsVideo(later, m_idle, Surface(pane)) &&
               ScreenSamples::Moved(first, later, Surface(pane));
    }

private slots:
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QString error;
        QVERIFY2(m_client.Start(&error), qPrintable(error));
        QVERIFY(m_client.m_sim.refuseLogins("dvr", true));
        DataCenter::GetInstance()->EditSystemSettings([](SystemSettings& s) { s.RecoverPreview = true; });
        QByteArray panes;
        for (int pane = 0; pane < kDvrPanes; ++pane)
            panes += Wnd(pane, ClientE2EFixture::kDvr, pane);
        panes += Wnd(kCameraPane, ClientE2EFixture::kCamera, 0);
        QFile file(PreviewFile());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<preview><monitor ScreenNumber=\"4\" bProj=\"0\" "
                   "ProjName=\"\">" +
                   panes + "</monitor></preview>\n");
        file.close();
        m_client.window = std::make_unique<CMainWidget>();
        QVERIFY(m_client.ShowOnScreen());
        m_idle = ScreenSamples::CaptureScreen(QStringLiteral("layout-idle"));
        m_client.window->RestorePreview();
    }
    void cleanupTestCase() { m_client.m_sim.refuseLogins("dvr", false); }

    // The panes of the refusing DVR say that it is offline and keep their channels; the camera plays.
    void panesOfTheRefusingDeviceSayOffline() {
        for (int pane = 0; pane < kDvrPanes; ++pane) {
            const QString text = LiveViewHandle::OfflineText(ClientE2EFixture::kDvr, pane);
            QTRY_COMPARE_WITH_TIMEOUT(Message(pane), text, 20000);
            QVERIFY(ReadPane(pane, [&](CPlayWndInfo* r) { return r->IsChannel(ClientE2EFixture::kDvr, pane); }));
        }
        QTRY_VERIFY_WITH_TIMEOUT(Playing(kCameraPane), 30000);
        QVERIFY(DataCenter::GetInstance()->GetDeviceStatus(ClientE2EFixture::kDvr) != 2);
    }

    // The layout written while the DVR is away keeps every pane the operator placed.
    void savedLayoutKeepsEveryPane() {
        QFile::remove(PreviewFile());
        m_client.window->SavePreview();
        QList<QList<int>> expected;
        for (int pane = 0; pane < kDvrPanes; ++pane)
            expected.append({pane, ClientE2EFixture::kDvr, pane});
        expected.append({kCameraPane, ClientE2EFixture::kCamera, 0});
        QCOMPARE(SavedPanes(), expected);
    }

    // The DVR answers again: its panes show moving video without the operator.
    void panesOpenWhenTheDeviceAnswers() {
        QVERIFY(m_client.m_sim.refuseLogins("dvr", false));
        for (int pane = 0; pane < kDvrPanes; ++pane)
            QVERIFY2(QTest::qWaitFor([&] { return Moving(pane); }, 150000),
                     qPrintable(QStringLiteral("pane %1 says \"%2\"").arg(pane).arg(Message(pane))));
    }
};

QTEST_MAIN(LayoutOutageClientE2E)
#include "LayoutOutageClientE2E.moc"
