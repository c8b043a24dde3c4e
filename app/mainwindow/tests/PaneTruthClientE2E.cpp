// What a live pane of the whole client says, on an X server against the simulated DVR through the real
// native adapter and play library, read off captures of the pane stamped with the time since the event:
// - a live stream that breaks (the simulator's "dropmedia") is told on its pane within about a second,
//   the pane never shows the text once its stream is open again, nor over a picture (the last one, or
//   the reopened stream's before its open is told), and it is never white on the way;
// - a device taken as lost: its pane leaves the last picture for the offline text within about a
//   second of the loss being known;
// - pictures that stop coming while the stream stays open (the device goes silent for a few seconds)
//   are told on the pane within about three seconds, and the word goes with the next pictures;
// - a stream whose data goes on but decodes to no picture (the simulator's "blank"), and that breaks
//   and is opened again while it does, leaves its pane without a word for no more than three seconds
//   at any time, and the word goes once pictures come again;
// - a message for a pane that plays (as a recording ended by a full disk gives) is readable over its
//   moving picture, and stays until it is taken back;
// - a talk the device ends (the simulator cuts its media connections, the login stays) is ended for
//   the menus too, while the device stays online;
// - a tour's pane of a lost device says so as the live grid does, and the tour switched off gives the
//   operator's camera back to the pane it took.
// Captures of a fault stay in client_e2e/.
#include "ClientE2EFixture.h"

#include "CInitLanguage.h"
#include "CPlayWndInfo.h"
#include "CProjectCommandHandler.h"
#include "CVideoPane.h"
#include "ChannelPlayState.h"
#include "LayerSwitches.h"
#include "LiveViewHandle.h"
#include "MainWindowHost.h"
#include "ReopenBackOff.h"
#include "RuntimeState.h"
#include "ScreenSamples.h"
#include "TestTime.h"
#include "XMLTask.h"
#include "XMLWindow.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QScopeGuard>
#include <QScreen>

#include <functional>

namespace {

constexpr int kPane = 0;
constexpr int kChannel = 0;
constexpr int kMainStream = 0;
constexpr int kOperatorPane = 1;
const QByteArray kKey = "2:0";

ChannelPlayState PlayState() {
    ChannelPlayState play;
    DataCenter::GetInstance()->GetChannelPlayState(kKey, &play);
    return play;
}

// The pane's surface as the screen shows it now.
QImage Capture(const QWidget* surface) {
    const QPoint at = surface->mapToGlobal(QPoint(0, 0));
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, at.x(), at.y(), surface->width(), surface->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Share of a picture's samples that are white. The pane's own colour (the skin's flush colour, light
// grey by default) is not white: white is a picture buffer nothing was drawn into yet.
double WhiteShare(const QImage& picture) {
    int white = 0, all = 0;
    for (int y = 4; y < picture.height() - 4; y += 6)
        for (int x = 4; x < picture.width() - 4; x += 6) {
            const QRgb c = picture.pixel(x, y);
            white += qRed(c) >= 253 && qGreen(c) >= 253 && qBlue(c) >= 253 ? 1 : 0;
            ++all;
        }
    return all ? double(white) / all : 0.0;
}

// Clearly red pixels (the panes' message colour).
int RedPixels(const QImage& picture) {
    int red = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb c = picture.pixel(x, y);
            red += qRed(c) > 180 && qGreen(c) < 90 && qBlue(c) < 90 ? 1 : 0;
        }
    return red;
}

void Keep(const QImage& picture, const QString& name, qint64 ms) {
    picture.save(QCoreApplication::applicationDirPath() +
                 QStringLiteral("/../pane-truth-%1-%2ms.png").arg(name).arg(ms));
}

} // namespace

class PaneTruthClientE2E : public QObject {
    Q_OBJECT
private:
    ClientE2EFixture m_client;
    QImage m_idle;

    QWidget* Surface() const { return static_cast<QWidget*>(m_client.window->LiveGrid()->GetHWND(kPane)); }
    QString Message() const { return Surface()->property("message").toString(); }
    // The text of the message strip over the pane's picture; empty while the strip is hidden.
    QString StripText() const {
        const QLabel* strip = Surface()->parentWidget()->findChild<QLabel*>(QStringLiteral("MessageStrip"));
        return strip && strip->isVisible() ? strip->text() : QString();
    }
    // What the bare surface says of its pictures (a note said while it showed none).
    QString SurfaceNote() const { return Surface()->property("note").toString(); }
    // Whether the pane says anything: in the strip over a picture, or on the bare surface.
    bool SaysAnything() const {
        return !StripText().isEmpty() || !Message().isEmpty() || !SurfaceNote().isEmpty();
    }
    bool ShowsVideo() const {
        return ScreenSamples::ShowsVideo(ScreenSamples::CaptureScreen(QStringLiteral("pane-truth-now")), m_idle,
                                         Surface());
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(m_client.StartOnScreen(&error), qPrintable(error));
        m_idle = ScreenSamples::CaptureScreen(QStringLiteral("pane-truth-idle"));
    }
    void init() {
        LiveViewHandle::GetInstance()->OpenVideo(ClientE2EFixture::kDvr, kChannel, kMainStream, kPane, kOperatorPane);
        QVERIFY2(QTest::qWaitFor([] { return PlayState().opened == 1 && PlayState().openAnswered == 1; }, 30000),
                 "the channel plays");
        QVERIFY2(QTest::qWaitFor([this] { return ShowsVideo(); }, 30000), "the pane shows video");
        // The picture of the stream just opened, not the last one of the stream closed before it: it moves.
        QVERIFY2(QTest::qWaitFor(
                     [this] {
                         const QImage first = Capture(Surface());
                         QTest::qWait(300);
                         return ScreenSamples::Moved(first, Capture(Surface()), QRect(QPoint(0, 0), first.size()));
                     },
                     30000),
                 "the pane's picture moves");
    }
    void cleanup() {
        LiveViewHandle::GetInstance()->CloseWindowVideo(kPane, 1);
        QVERIFY(QTest::qWaitFor([] { return PlayState().opened == 0; }, 10000));
    }

    // With the DirectDraw renderer, then with the Qt renderer the reopened stream falls back to when
    // the display offers no FourCC blit.
    void brokenStreamIsToldInTimeAndThePaneStaysDark_data() {
        QTest::addColumn<bool>("qtRenderer");
        QTest::newRow("DirectDraw") << false;
        QTest::newRow("Qt renderer") << true;
    }
    void brokenStreamIsToldInTimeAndThePaneStaysDark() {
        QFETCH(bool, qtRenderer);
        ddlayer::LayerSwitches::SetCapsWithoutFourCCBlit(qtRenderer);
        QVERIFY(Message().isEmpty());
        QCOMPARE(m_client.m_sim.command("dropmedia dvr"), std::string("OK"));
        QElapsedTimer since;
        since.start();
        qint64 toldAt = -1;     // the loss text first on the pane
        qint64 closedAt = -1;   // the stream seen closed
        qint64 reopenedAt = -1; // its new open answered
        qint64 videoAt = -1;    // video on the pane again
        qint64 lateTextAt = -1; // the loss text after the reopen was answered
        qint64 overAt = -1;     // the loss text in the strip over a picture
        const QString offline = LiveViewHandle::OfflineText(ClientE2EFixture::kDvr, kChannel);
        double whitest = 0;
        while (since.elapsed() < velmotest::ScaledMs(40000) && (videoAt < 0 || since.elapsed() < videoAt + 3000)) {
            QTest::qWait(30);
            const qint64 now = since.elapsed();
            const QImage picture = Capture(Surface());
            const ChannelPlayState play = PlayState();
            const bool told = !Message().isEmpty();
            if (told && toldAt < 0)
                toldAt = now;
            if (overAt < 0 && !offline.isEmpty() && StripText().contains(offline)) {
                overAt = now;
                Keep(picture, QStringLiteral("over-%1").arg(QTest::currentDataTag()), now);
            }
            if (play.opened == 0 && closedAt < 0)
                closedAt = now;
            if (closedAt >= 0 && play.opened == 1 && play.openAnswered == 1 && reopenedAt < 0)
                reopenedAt = now;
            // A message cleared by the open's answer reaches the pane with the next events.
            if (reopenedAt >= 0 && now > reopenedAt + 300 && told && lateTextAt < 0) {
                lateTextAt = now;
                Keep(picture, QStringLiteral("late-text-%1").arg(QTest::currentDataTag()), now);
            }
            const double white = WhiteShare(picture);
            if (white > whitest) {
                whitest = white;
                if (white > 0.5)
                    Keep(picture, QStringLiteral("white-%1").arg(QTest::currentDataTag()), now);
            }
            if (reopenedAt >= 0 && videoAt < 0 &&
                ScreenSamples::ShowsVideo(ScreenSamples::CaptureScreen(QStringLiteral("pane-truth-after")), m_idle,
                                          Surface()))
                videoAt = now;
        }
        qInfo("told after %lld ms, closed at %lld, reopened at %lld, video at %lld, loss text over a picture at %lld, "
              "whitest %.2f",
              toldAt, closedAt, reopenedAt, videoAt, overAt, whitest);
        QVERIFY2(toldAt >= 0, "the pane tells the loss");
        QVERIFY2(toldAt <= velmotest::ScaledMs(1500), qPrintable(QStringLiteral("told after %1 ms").arg(toldAt)));
        QVERIFY2(reopenedAt >= 0 && videoAt >= 0, "the stream is opened again and shows");
        QVERIFY2(
            lateTextAt < 0,
            qPrintable(
                QStringLiteral("the loss text at %1 ms, after the reopen at %2 ms").arg(lateTextAt).arg(reopenedAt)));
        QVERIFY2(whitest <= 0.5, qPrintable(QStringLiteral("a white pane (%1 of it)").arg(whitest)));
        QVERIFY2(overAt < 0, qPrintable(QStringLiteral("the loss text over a picture at %1 ms (reopened at %2 ms)")
                                            .arg(overAt)
                                            .arg(reopenedAt)));
    }

    // The device is taken as lost (its connection dropped, its logins refused): its pane leaves the last
    // picture for the offline text within about a second of the loss being known, and shows video again
    // once the device is back.
    void lostDevicesPaneLeavesItsPictureAtOnce() {
        DataCenter* store = DataCenter::GetInstance();
        QVERIFY(m_client.m_sim.refuseLogins("dvr", true));
        QVERIFY(m_client.m_sim.dropAll("dvr"));
        const QString offline = LiveViewHandle::OfflineText(ClientE2EFixture::kDvr, kChannel);
        QElapsedTimer since;
        since.start();
        qint64 knownAt = -1, shownAt = -1;
        while (since.elapsed() < velmotest::ScaledMs(30000) && shownAt < 0) {
            QTest::qWait(30);
            if (knownAt < 0 && store->GetDeviceStatus(ClientE2EFixture::kDvr) != 2)
                knownAt = since.elapsed();
            if (knownAt >= 0 && Message() == offline && !ShowsVideo()) {
                shownAt = since.elapsed();
                Keep(Capture(Surface()), QStringLiteral("lost"), shownAt);
            }
        }
        QVERIFY(m_client.m_sim.refuseLogins("dvr", false));
        qInfo("loss known after %lld ms, the pane left its picture for the offline text at %lld ms", knownAt, shownAt);
        QVERIFY2(knownAt >= 0 && shownAt >= 0, "the loss is known and told on the pane");
        QVERIFY2(shownAt - knownAt <= velmotest::ScaledMs(1500),
                 qPrintable(QStringLiteral("told %1 ms after the loss was known").arg(shownAt - knownAt)));
        QVERIFY2(QTest::qWaitFor([this] { return ShowsVideo() && Message().isEmpty(); }, velmotest::ScaledMs(60000)),
                 "the pane shows video again once the device is back");
    }

    // The device goes silent for a few seconds, its connections open: the pane says within about three
    // seconds that no new picture comes, the stream stays open and the pane keeps no offline text; the
    // word goes with the next pictures.
    void stoppedPicturesAreToldAndTheWordGoesWithTheNext() {
        const QString word = LanguageText("Tip.no new picture");
        QVERIFY(!word.isEmpty() && StripText().isEmpty());
        QVERIFY(m_client.m_sim.goSilent("dvr"));
        // Whatever fails below, the device speaks again for the tests that follow.
        auto speaksAgain = qScopeGuard([this] { m_client.m_sim.comeBack("dvr"); });
        QElapsedTimer since;
        since.start();
        qint64 saidAt = -1;
        // Silent until the word is said and a second after it, well within the time a silent login
        // is taken as lost (slower builds take longer to say it, not to lose the login).
        while (since.elapsed() < velmotest::ScaledMs(5000) && (saidAt < 0 || since.elapsed() < saidAt + 1000)) {
            QTest::qWait(50);
            if (saidAt < 0 && StripText().split(QLatin1Char('\n')).contains(word)) {
                saidAt = since.elapsed();
                Keep(Capture(Surface()), QStringLiteral("stopped"), saidAt);
            }
            QVERIFY2(PlayState().opened == 1, "the stream stays open");
            QVERIFY2(Message().isEmpty(), qPrintable(Message()));
        }
        QVERIFY(m_client.m_sim.comeBack("dvr"));
        since.restart();
        qint64 goneAt = -1;
        while (since.elapsed() < velmotest::ScaledMs(10000) && goneAt < 0) {
            QTest::qWait(50);
            if (!StripText().contains(word))
                goneAt = since.elapsed();
        }
        qInfo("the pane said \"%s\" %lld ms after the device went silent; the word went %lld ms after it came back",
              qPrintable(word), saidAt, goneAt);
        QVERIFY2(saidAt >= 0 && saidAt <= velmotest::ScaledMs(3500),
                 qPrintable(QStringLiteral("said after %1 ms").arg(saidAt)));
        QVERIFY2(goneAt >= 0 && goneAt <= velmotest::ScaledMs(2500),
                 qPrintable(QStringLiteral("gone after %1 ms").arg(goneAt)));
        QCOMPARE(PlayState().opened, 1);
        QVERIFY(ShowsVideo());
    }

    // The device's live data goes on but decodes to no picture; meanwhile its stream is cut twice and
    // opened again by the reconnect pass. From the last picture on, the pane is never without a word for
    // more than three seconds: "no new picture" over the last picture, the offline text while the stream
    // is cut, and "no new picture" on the dark pane of each stream opened again. Once pictures come again
    // the pane shows video and says nothing.
    void paneWithoutPicturesSaysWhyWhateverTheStreamDoes() {
        const QString word = LanguageText("Tip.no new picture");
        QVERIFY(!word.isEmpty() && !SaysAnything());
        QCOMPARE(m_client.m_sim.command("blank dvr on"), std::string("OK"));
        auto picturesAgain = qScopeGuard([this] { m_client.m_sim.command("blank dvr off"); });
        QElapsedTimer since;
        since.start();
        // Silent: no word, and no picture painted since the last look (pictures under way at the switch).
        qint64 silentFrom = 0, longestSilence = 0;
        quint64 painted = Surface()->property("framesShown").toULongLong();
        auto watch = [&](qint64 forMs, const std::function<bool()>& done) {
            QElapsedTimer watched;
            watched.start();
            while (watched.elapsed() < forMs && !(done && done())) {
                QTest::qWait(40);
                const qint64 now = since.elapsed();
                const quint64 shown = Surface()->property("framesShown").toULongLong();
                const bool newPicture = shown != painted;
                painted = shown;
                if (SaysAnything() || newPicture) {
                    silentFrom = -1;
                } else if (silentFrom < 0) {
                    silentFrom = now;
                } else if (now - silentFrom > longestSilence) {
                    longestSilence = now - silentFrom;
                    Keep(Capture(Surface()), QStringLiteral("silent"), now);
                }
            }
        };
        watch(velmotest::ScaledMs(8000), [&] { return StripText().split(QLatin1Char('\n')).contains(word); });
        const qint64 saidAt = since.elapsed();
        QVERIFY2(StripText().split(QLatin1Char('\n')).contains(word),
                 qPrintable(QStringLiteral("not said over the last picture: \"%1\"").arg(StripText())));
        // The stream, open since before the switch, runs long enough for its cut not to count as a failed
        // open: the reconnect pass opens it again at once, and the second cut a second later.
        watch(ReopenBackOff::kShortLivedMs + 500 - since.elapsed(), nullptr);
        for (int cut = 0; cut < 2; ++cut) {
            QCOMPARE(m_client.m_sim.command("dropmedia dvr"), std::string("OK"));
            watch(velmotest::ScaledMs(30000), [] { return PlayState().opened == 0; });
            QVERIFY2(PlayState().opened == 0, "the cut is seen");
            watch(velmotest::ScaledMs(30000), [] { return PlayState().opened == 1 && PlayState().openAnswered == 1; });
            QVERIFY2(PlayState().opened == 1, "opened again");
            // Long enough for the word to be said of the reopened stream.
            watch(velmotest::ScaledMs(4000), nullptr);
            QVERIFY2((StripText().split(QLatin1Char('\n')).contains(word) || SurfaceNote() == word) &&
                         Message().isEmpty(),
                     qPrintable(QStringLiteral("the pane says \"%1\" / \"%2\" / \"%3\"")
                                    .arg(StripText(), Message(), SurfaceNote())));
        }
        qInfo("said over the last picture after %lld ms; the longest silence %lld ms", saidAt, longestSilence);
        QVERIFY2(longestSilence <= velmotest::ScaledMs(3000),
                 qPrintable(QStringLiteral("the pane said nothing for %1 ms").arg(longestSilence)));
        QCOMPARE(m_client.m_sim.command("blank dvr off"), std::string("OK"));
        QVERIFY2(QTest::qWaitFor([this] { return ShowsVideo() && !SaysAnything(); }, velmotest::ScaledMs(60000)),
                 qPrintable(QStringLiteral("video without a word again: \"%1\" / \"%2\" / \"%3\"")
                                .arg(StripText(), Message(), SurfaceNote())));
    }

    void messageIsReadableOverThePlayingPicture() {
        const int before = RedPixels(Capture(Surface()));
        const QString text = LanguageText("Tip.There is no enough disk space!");
        // What the live facade does when a recording of the pane ends on a full disk.
        MainWindowHost::Get()->SetWndMessage(kPane, 0, text);
        QVERIFY2(QTest::qWaitFor([&] { return RedPixels(Capture(Surface())) > before + 40; }, 5000),
                 "the message shows over the picture");
        // It stays while the picture moves on.
        const QImage first = Capture(Surface());
        QTest::qWait(2000);
        const QImage later = Capture(Surface());
        QVERIFY2(ScreenSamples::Moved(first, later, QRect(QPoint(0, 0), first.size())), "the picture moves");
        QVERIFY2(RedPixels(later) > before + 40, "the message stays over the moving picture");
        QVERIFY(ShowsVideo());
        MainWindowHost::Get()->SetWndMessage(kPane, 0, QString());
        QVERIFY2(QTest::qWaitFor([&] { return RedPixels(Capture(Surface())) <= before + 10; }, 5000),
                 "the message goes when taken back");
    }

    void talkEndedByTheDeviceIsEndedForTheMenus() {
        RuntimeState* state = RuntimeState::GetInstance();
        LiveViewHandle::GetInstance()->StartTalk(ClientE2EFixture::kDvr, 2);
        QTRY_VERIFY_WITH_TIMEOUT(
            QString::fromStdString(m_client.m_sim.command("streams dvr")).contains(QStringLiteral("talk")), 20000);
        QCOMPARE(state->m_nTalkingDevice.load(), ClientE2EFixture::kDvr);
        // The device cuts the talk's connection; its login stays.
        QCOMPARE(m_client.m_sim.command("dropmedia dvr"), std::string("OK"));
        QTRY_COMPARE_WITH_TIMEOUT(state->m_nTalkingDevice.load(), 0, velmotest::ScaledMs(20000));
        QCOMPARE(DataCenter::GetInstance()->GetDeviceStatus(ClientE2EFixture::kDvr), 2);
        QVERIFY(!QString::fromStdString(m_client.m_sim.command("streams dvr")).contains(QStringLiteral("talk")));
    }

    void tourPaneOfALostDeviceSaysSoAndTheCameraComesBack() {
        // The operator's camera in pane 1, next to the channel the test's start opened in pane 0.
        LiveViewHandle::GetInstance()->OpenVideo(ClientE2EFixture::kDvr, 1, kMainStream, 1, kOperatorPane);
        QTRY_VERIFY_WITH_TIMEOUT(OperatorShows(1, ClientE2EFixture::kDvr, 1), 30000);
        // The IP camera is lost and stays so.
        QVERIFY(m_client.m_sim.refuseLogins("ipc", true));
        QVERIFY(m_client.m_sim.dropAll("ipc"));
        QTRY_VERIFY_WITH_TIMEOUT(DataCenter::GetInstance()->GetDeviceStatus(ClientE2EFixture::kCamera) != 2, 30000);
        XMLTask task(1, "tour", 0);
        task.SetWindowCount(2);
        task.GetWindow(0)->AddChannel(ClientE2EFixture::kDvr, 2, 0, 3600, -1);
        task.GetWindow(1)->AddChannel(ClientE2EFixture::kCamera, 0, 0, 3600, -1);
        CProcessMonitorProject* runner = CProjectCommandHandler::GetInstance()->Runner();
        runner->SetScheme(&task, true);
        runner->Start();
        auto* grid = m_client.window->LiveGrid();
        QWidget* tourPane = static_cast<QWidget*>(grid->GetHWND(1));
        const QString offline = LiveViewHandle::OfflineText(ClientE2EFixture::kCamera, 0);
        QVERIFY2(QTest::qWaitFor([&] { return tourPane->property("message").toString() == offline; }, 30000),
                 qPrintable(tourPane->property("message").toString()));
        // The text stays: the close of what the pane showed before does not wipe it.
        QTest::qWait(2000);
        QCOMPARE(tourPane->property("message").toString(), offline);
        QVERIFY(runner->Stop());
        // The operator's camera is back in pane 1, and the pane no longer says the camera is offline.
        QTRY_VERIFY_WITH_TIMEOUT(OperatorShows(1, ClientE2EFixture::kDvr, 1), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(tourPane->property("message").toString().isEmpty(), 30000);
        QVERIFY(m_client.m_sim.refuseLogins("ipc", false));
        LiveViewHandle::GetInstance()->CloseWindowVideo(1, kOperatorPane);
    }

private:
    static bool OperatorShows(int pane, int deviceId, int channel) {
        RuntimeState* state = RuntimeState::GetInstance();
        auto lock = state->LockPlayWnds();
        const CPlayWndInfo* record = state->GetPreviewWndInfo(pane);
        return record->m_nMode == 1 && record->m_nLiveGridKind == kOperatorPane && record->IsChannel(deviceId, channel);
    }
};

QTEST_MAIN(PaneTruthClientE2E)
#include "PaneTruthClientE2E.moc"
