// The whole client program on a private X server, against devices that hold their login answer
// (the simulator's "hold"): signing out and closing the client end within a few seconds whatever
// the devices do, the client started again by the sign-out signs in and logs the devices in once
// they answer, and no process of the client is left. Captures stay in captures/.
#include "ClientProgramFixture.h"
#include "TestTime.h"

namespace {

// Generous: the login workers give a call 3 s at exit; the rest of the shutdown is quick.
constexpr int kEndsWithinMs = 10000;

const Window* Main(const Watch& w) {
    return w.Find(QStringLiteral("CMainWidget"));
}

} // namespace

class HungLoginClientE2E : public QObject, public ClientProgramFixture {
    Q_OBJECT

    bool Hold(const char* key, bool on) {
        return m_sim.command(std::string("hold ") + key + (on ? " on" : " off")).rfind("OK", 0) == 0;
    }
    int Logins(const char* key) {
        const std::string answer = m_sim.command(std::string("logins ") + key);
        return answer.rfind("OK ", 0) == 0 ? std::stoi(answer.substr(3)) : -1;
    }
    // Answers the prompt that shows with OK.
    void AnswerPrompt(const QString& name) {
        const Watch w = AskUntil([](const Watch& seen) { return seen.Find(QStringLiteral("TipsDlg")); });
        const Window* tip = w.Find(QStringLiteral("TipsDlg"));
        QVERIFY2(tip, qPrintable(Shown(w)));
        Keep(w, name);
        Click(tip, QStringLiteral("m_OKBtn"));
    }
    // The process started again by the sign-out.
    qint64 Restarted() const {
        const QList<qint64> pids = PidsWith(QStringLiteral("start -Auto"));
        return pids.isEmpty() ? 0 : pids.last();
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(Prepare(&error, true), qPrintable(error));
        QVERIFY(Hold("dvr", true));
        QVERIFY(Hold("ipc", true));
        QVERIFY(StartClient(false));
    }
    void cleanupTestCase() {
        StopAll();
        m_sim.stop();
        QVERIFY2(ProcessesOf(Program()).isEmpty(), "a process of the client is left");
    }

    // Both devices hold their logins: the sign-out still ends the client at once.
    void signOutWhileLoginsHang() {
        SignIn(QStringLiteral("admin"), QString(), QString(), QStringLiteral("hung_first"));
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY2(WaitUntil([&] { return Logins("dvr") >= 1 && Logins("ipc") >= 1; }, 30000), "the logins reach the devices");
        Click(Main(Ask()), QStringLiteral("m_KeyMenu"));
        const Watch w = AskUntil([](const Watch& seen) { return seen.Find(QStringLiteral("QMenu")); });
        const Window* menu = w.Find(QStringLiteral("QMenu"));
        QVERIFY2(menu, qPrintable(Shown(w)));
        const Part* item = menu->FindText(QStringLiteral("QAction"), QStringLiteral("Log out"));
        QVERIFY2(item && item->Whole(), "Log out");
        QVERIFY(XClick(Centre(*item), 1));
        AnswerPrompt(QStringLiteral("hung_logout_question"));
        QVERIFY(!QTest::currentTestFailed());
        QElapsedTimer clock;
        clock.start();
        QVERIFY2(WaitUntil([&] { return m_client.state() == QProcess::NotRunning; }, 60000), "the client still runs");
        qInfo("signed out with two logins held: the client ended after %lld ms", qint64(clock.elapsed()));
        QVERIFY2(clock.elapsed() < velmotest::ScaledMs(kEndsWithinMs), "the sign-out waited for the held logins");
        QVERIFY(WaitUntil([&] { return Restarted() != 0; }, 30000));
    }

    // The client started again signs in, and logs the devices in once they answer.
    void nextSignInWorks() {
        SignIn(QStringLiteral("admin"), QString(), QStringLiteral("admin"), QStringLiteral("hung_second"));
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY(Hold("dvr", false));
        QVERIFY(Hold("ipc", false));
        const Watch w = AskUntil(
            [](const Watch& seen) {
                const Window* main = Main(seen);
                if (!main)
                    return false;
                int channels = 0;
                for (const Part& row : main->OfClass(QStringLiteral("TreeItem")))
                    channels += row.text.startsWith(QLatin1String("Root/Test DVR/")) ? 1 : 0;
                return channels == 4;
            },
            90000);
        Keep(w, QStringLiteral("hung_online"));
        QVERIFY2(Main(w), qPrintable(Shown(w)));
    }

    // A device lost and held again while the client closes: the close ends at once too.
    void closeWhileALoginHangs() {
        const int before = Logins("dvr");
        QVERIFY(Hold("dvr", true));
        QVERIFY(m_sim.dropAll("dvr"));
        QVERIFY2(WaitUntil([&] { return Logins("dvr") > before; }, 30000), "the client logs in again");
        const qint64 pid = Restarted();
        QVERIFY(pid != 0);
        Click(Main(Ask()), QStringLiteral("closeBtn"));
        AnswerPrompt(QStringLiteral("hung_close_question"));
        QVERIFY(!QTest::currentTestFailed());
        QElapsedTimer clock;
        clock.start();
        QVERIFY2(WaitUntil([&] { return !ProcessAlive(pid); }, 60000), "the client still runs");
        qInfo("closed with a login held: the client ended after %lld ms", qint64(clock.elapsed()));
        QVERIFY2(clock.elapsed() < velmotest::ScaledMs(kEndsWithinMs), "the close waited for the held login");
        QVERIFY(ProcessesOf(Program()).isEmpty());
    }
};

QTEST_MAIN(HungLoginClientE2E)
#include "HungLoginClientE2E.moc"
