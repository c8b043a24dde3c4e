// Talk with the Dahua DVR in the whole client under X, against the simulator, through the Dahua
// adapter, its SDK and the play library of the installation's SDK folder. The operator's "Start
// Talk" in the DVR's menu of the live page's tree starts a talk: the device receives the captured
// audio (the simulator's talklog) and the menu then offers "Stop Talk", which ends the talk on the
// device. A talk start that the device does not answer brings the prompt and leaves "Start Talk".
// Captures stay beside the test program.
#include "CDeviceTreeWidget.h"
#include "CInitLanguage.h"
#include "CMainWidget.h"
#include "CMyFilterTreeView.h"
#include "CRTMonitorOption.h"
#include "DataCenter.h"
#include "DeviceTreeFixture.h"
#include "DevsimFixture.h"
#include "MenuProbe.h"
#include "RuntimeState.h"
#include "ScreenSamples.h"
#include "TipsDlg.h"
#include "tests/DemoInstallation.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <memory>
#include <sstream>

namespace {

constexpr int kDvr = 7;

// The installation's Dahua DVR, alone, at the simulator's port.
QByteArray DahuaData(int port) {
    return RootGroupData(
        QStringLiteral(
            R"(    <Device ID="7" bIp="0" MAC="3c:ef:8c:00:00:06" DevName="Demo Dahua DVR" Adress="127.0.0.1" Port="%1" UserName="admin" PassWord="admin" TotalChannel="4" DigitChannel="0" AlarmChannel="4" DevFac="3" DevType="1" OrgID="0" />)")
            .arg(port),
        12);
}

std::vector<devsim::DevsimDeviceSpec> DahuaDevices() {
    devsim::DevsimDeviceSpec dvr = devsim::DevsimFixture::makerDevice(
        "dhdvr", "dahua", "DVR", 4, 0, "3c:ef:8c:00:00:06", {"TalkChannels=1", "Model=DH-DVR0404", "TypeCode=0"});
    dvr.name = "Demo Dahua DVR";
    return {dvr};
}

// The items of a control-port answer "OK a b c".
QStringList Items(const std::string& answer) {
    std::istringstream in(answer);
    std::string word;
    QStringList items;
    in >> word;
    if (word != "OK")
        return {QStringLiteral("answer: ") + QString::fromStdString(answer)};
    while (in >> word)
        items << QString::fromStdString(word);
    return items;
}

// A click of the mouse button at a point of the X screen, through the X server as the operator's
// mouse does.
bool XClick(QPoint at, int button) {
    return QProcess::execute(QStringLiteral(VELMO_XDOTOOL),
                             {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                              QStringLiteral("click"), QString::number(button)}) == 0;
}

// A prompt runs its own event loop until it is answered, so it is reached from within that loop:
// while the probe lives it looks for a shown prompt, keeps its title and text and clicks its OK.
class PromptProbe {
public:
    PromptProbe() {
        m_timer.setInterval(100);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                auto* prompt = qobject_cast<TipsDlg*>(window);
                if (!prompt || !prompt->isVisible())
                    continue;
                m_timer.stop();
                // On the screen before the operator reads it.
                if (QTest::qWaitForWindowExposed(prompt))
                    QTest::qWait(200);
                if (auto* tips = prompt->findChild<QLabel*>(QStringLiteral("m_Tips")))
                    text = tips->text();
                ScreenSamples::CaptureScreen(QStringLiteral("dahua-talk-prompt"));
                auto* ok = prompt->findChild<QToolButton*>(QStringLiteral("m_OKBtn"));
                if (!ok || !XClick(ok->mapToGlobal(ok->rect().center()), 1))
                    prompt->accept();
                return;
            }
        });
        m_timer.start();
    }
    QString text;

private:
    QTimer m_timer;
};

} // namespace

class DahuaTalkClientE2E : public QObject {
    Q_OBJECT
private:
    devsim::DevsimFixture m_sim{DahuaDevices()};
    QTemporaryDir m_root;
    std::unique_ptr<CMainWidget> m_window;

    CMyFilterTreeView* View() const { return m_window->MonitorOption()->DeviceTree()->View(); }

    // Opens the DVR's menu with the operator's right click; the text of its talk entry, and, when
    // click is set, that entry clicked after beforeClick ran (an empty text when the menu has none).
    QString TalkEntry(bool click, const std::function<void()>& beforeClick = nullptr) {
        const QModelIndex row = IndexAt(*View()->model(), QStringLiteral("Root/Demo Dahua DVR"));
        if (!row.isValid())
            return QStringLiteral("no tree row");
        QString text;
        bool seen = false;
        MenuProbe probe(
            [&](QMenu* menu) {
                seen = true;
                for (QAction* action : menu->actions()) {
                    if (action->data().toInt() != 302)
                        continue;
                    text = action->text();
                    ScreenSamples::CaptureScreen(QStringLiteral("dahua-talk-menu"));
                    if (click) {
                        if (beforeClick)
                            beforeClick();
                        const QRect entry = menu->actionGeometry(action);
                        if (XClick(menu->mapToGlobal(entry.center()), 1))
                            return;
                        action->trigger();
                    }
                }
                menu->close();
            },
            50);
        if (!XClick(View()->viewport()->mapToGlobal(View()->visualRect(row).center()), 3))
            return QStringLiteral("no xdotool");
        if (!QTest::qWaitFor([&] { return seen && !QApplication::activePopupWidget(); }, 10000)) {
            ScreenSamples::CaptureScreen(QStringLiteral("dahua-talk-no-menu"));
            return QStringLiteral("no menu");
        }
        return text;
    }
    static QString Text(const char* key) { return CInitLanguage::GetInstance()->GetText(QLatin1String(key)); }

private slots:
    void initTestCase() {
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"), "runs on an X server");
        std::string error;
        QVERIFY2(m_sim.start(&error), error.c_str());
        QVERIFY(InstallClientWithData(m_root.path(), DahuaData(m_sim.devicePort("dhdvr"))));
        m_window = std::make_unique<CMainWidget>();
        m_window->setGeometry(20, 20, 1100, 760);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QTRY_COMPARE_WITH_TIMEOUT(DataCenter::GetInstance()->GetDeviceStatus(kDvr), 2, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(IndexAt(*View()->model(), QStringLiteral("Root/Demo Dahua DVR")).isValid(), 30000);
        qInfo("tree: %s", qPrintable(DumpTree(*View()->model())));
    }
    void cleanupTestCase() {
        m_window.reset();
        AppPaths::SetProgramFolder(QString());
        m_sim.stop();
    }

    void talkStartsReachesTheDeviceAndStops() {
        m_sim.command("talklog dhdvr");
        QCOMPARE(TalkEntry(true), Text("Dev.StartTalk"));
        // The device has a talk open and receives the captured audio, packet after packet.
        QTRY_VERIFY_WITH_TIMEOUT(Items(m_sim.command("streams dhdvr")).contains(QStringLiteral("talk")), 15000);
        // talklog hands each block over once: the blocks of every poll add up.
        QStringList blocks;
        QTRY_VERIFY_WITH_TIMEOUT((blocks += Items(m_sim.command("talklog dhdvr"))).size() >= 10, 15000);
        // Each capture block (60 ms of 16-bit samples at 8000 Hz) as 480 bytes of A-law silence (D5)
        // behind the 8-byte frame header: type 14, the payload length 480.
        for (const QString& block : blocks)
            QCOMPARE(block, QStringLiteral("488:000001F00E02E001:D5"));
        QCOMPARE(RuntimeState::GetInstance()->m_nTalkingDevice, kDvr);
        QCOMPARE(TalkEntry(true), Text("Dev.StopTalk"));
        QTRY_VERIFY_WITH_TIMEOUT(!Items(m_sim.command("streams dhdvr")).contains(QStringLiteral("talk")), 15000);
        QCOMPARE(RuntimeState::GetInstance()->m_nTalkingDevice, 0);
    }

    void aTalkStartTheDeviceDoesNotAnswerIsPrompted() {
        PromptProbe prompt;
        // The device stops answering while the operator's menu is open.
        bool silent = false;
        QCOMPARE(TalkEntry(true, [&] { silent = m_sim.goSilent("dhdvr"); }), Text("Dev.StartTalk"));
        QVERIFY(silent);
        QTRY_VERIFY_WITH_TIMEOUT(!prompt.text.isEmpty(), 30000);
        // The prompt says why: the device gave no talk.
        QCOMPARE(prompt.text,
                 Text("Dev.StartTalk") + QStringLiteral(": ") + Text("Tip.The device did not start the talk."));
        QCOMPARE(RuntimeState::GetInstance()->m_nTalkingDevice, 0);
        QVERIFY(m_sim.comeBack("dhdvr"));
        QVERIFY(!Items(m_sim.command("streams dhdvr")).contains(QStringLiteral("talk")));
        // Once the device answers again its menu offers to start a talk.
        QTRY_COMPARE_WITH_TIMEOUT(DataCenter::GetInstance()->GetDeviceStatus(kDvr), 2, 60000);
        QCOMPARE(TalkEntry(false), Text("Dev.StartTalk"));
    }
};

QTEST_MAIN(DahuaTalkClientE2E)
#include "DahuaTalkClientE2E.moc"
