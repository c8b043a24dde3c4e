// The remote-configuration host with the Configure library: the library's calls, command 0 from
// the device record, reads and writes through requests 262 and 263 with the local wait, and the
// answers that must end it or must not; the library's panel reading and writing its block.
#include "CConfigureHandle.h"
#include "CInitLanguage.h"
#include "CSubRemoteCfg.h"
#include "Configure.h"
#include "DeviceTreeFixture.h"
#include "LocalLoopSteps.h"
#include "LiveViewHandle.h"
#include "RecordingHost.h"
#include "RequestBytes.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

// AnswerQueued chooses between the host's two result calls by this code: a read is answered with
// its lent bytes, a write with a result only.
constexpr int kCodeGetConfig = 262;
constexpr int kCodeSetConfig = 263;

// The bus as the host sees it: every post is kept; answer decides what happens to it.
class AnsweringHost : public RecordingHost {
public:
    // Runs inside Post, before the host has got the call's return. While it is empty, requests are
    // kept but nobody answers them.
    std::function<void(const CommandMessage&)> answer;
    // What the last request lent the device, and the most its answer may hold.
    QByteArray lentInput;
    // -1 means that no bytes were found for the request, which keeps that case apart from a write,
    // which lends bytes with room for 0 answer bytes.
    int lentAnswerBytes = -1;
    // Keeps the post, copies what was lent, then calls answer. The copy has to come first, because
    // an answer may read lentInput, and the lent bytes need not outlive the request.
    int Post(CommandMessage* message) override {
        RecordingHost::Post(message);
        lentInput.clear();
        lentAnswerBytes = -1;
        if (const std::shared_ptr<RequestBytes> bytes = RequestBytes::Find(message->param5)) {
            lentInput = QByteArray(reinterpret_cast<const char*>(bytes->Input()), int(bytes->InputBytes()));
            lentAnswerBytes = int(bytes->AnswerBytes());
        }
        if (answer)
            answer(*message);
        return 0;
    }
};

} // namespace

// Most tests call the library's callbacks through Configure_Test functions and look at both ends:
// the posts that reach m_bus and the result that comes back to the library. init and cleanup build
// and remove the host around each test and data row.
class RemoteCfgHostTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DeviceTreeFixture> m_fixture;
    std::unique_ptr<AnsweringHost> m_bus;
    QWidget m_window;
    // Also a child of m_window, but cleanup deletes it by hand, because it must go before the bus
    // it posts to. A test that deletes it has to set it to a new host or to null.
    CSubRemoteCfg* m_host = nullptr;

    // Answers each request queued, as the poll thread's relay would, with the result; a read's
    // bytes get the device's answer first, as the configuration module writes it.
    void AnswerQueued(int result, QByteArray readBytes = QByteArray(), int idOffset = 0) {
        // Everything is captured by value, since the function has long returned when a request
        // comes in.
        m_bus->answer = [=](const CommandMessage& m) {
            // Holding the shared pointer keeps the bytes alive until the queued call below has
            // run.
            const std::shared_ptr<RequestBytes> lent = RequestBytes::Find(m.param5);
            // Queued, so the answer is delivered by the event loop that the host runs while it
            // waits, and not from within Post.
            QMetaObject::invokeMethod(
                m_host,
                [=] {
                    if (m.code == kCodeGetConfig) {
                        // A refused read gets no bytes, so the test can check that the library's
                        // buffer stays untouched.
                        if (lent && !readBytes.isEmpty() && result == 0) {
                            std::memcpy(lent->Room(), readBytes.constData(), size_t(readBytes.size()));
                            lent->Answered(0, size_t(readBytes.size()));
                        }
                        // An idOffset other than 0 makes this the answer to some other request,
                        // which the host must not take for its own.
                        m_host->OnGetConfigResult(m.requestId + idOffset, m.param7, m.param5, result);
                    } else {
                        m_host->OnSetConfigResult(m.requestId + idOffset, m.param7, 0, result);
                    }
                },
                Qt::QueuedConnection);
        };
    }
    QList<CommandMessage> Posts() { return m_bus->TakePosts(); }

private slots:
    void init() {
        m_fixture = std::make_unique<DeviceTreeFixture>();
        QVERIFY(m_fixture->Install(kDeviceTreeData));
        // Gives device 2 counts and caller bytes that the test of command 0 can recognise again in
        // the answer.
        QVERIFY(ChangeStoreDevice(2, [](DEVICE_INFO* d) {
            d->AlarmOutChannel = 4;
            d->AudioChannel = 1;
            d->DigitChannel = 5;
            d->CallerByte0 = 0x5A;
            d->CallerByte1 = 0xA5;
        }));
        m_bus = std::make_unique<AnsweringHost>();
        MainWindowHost::Install(m_bus.get());
        m_window.resize(800, 600);
        // Switched on before the host is made, so that the calls from its constructor are kept
        // too.
        Configure_TestKeepCalls(true);
        m_host = new CSubRemoteCfg(&m_window);
        m_host->setGeometry(20, 30, 500, 400);
        m_window.show();
    }
    void cleanup() {
        // The host goes first, while the library and the bus it uses still exist. The pointer may
        // already be null here, and deleting null does nothing. The bus is uninstalled before it
        // is destroyed.
        delete m_host;
        m_host = nullptr;
        CConfigureHandle::ReleaseInstance();
        LiveViewHandle::ReleaseInstance();
        MainWindowHost::Install(nullptr);
        m_bus.reset();
        m_fixture.reset();
        Configure_TestKeepCalls(false);
    }

    void theLibraryIsInitialisedOnceAndRefreshedPerDevice() {
        // The host made by init has already left calls behind. It is deleted and the calls are
        // discarded, so that the list below holds only those of one construction.
        delete m_host;
        Configure_TestTakeCalls();
        m_host = new CSubRemoteCfg(&m_window);
        QCOMPARE(m_host->objectName(), QStringLiteral("CSubRemoteCfg"));
        QCOMPARE(m_host->minimumSize(), QSize(300, 300));
        QStringList calls = Configure_TestTakeCalls();
        QCOMPARE(calls.size(), 3);
        // The language is set before Init, and the callbacks are registered after it.
        QCOMPARE(calls[0], QStringLiteral("Language ") + CInitLanguage::GetInstance()->GetLanguageFile());
        QCOMPARE(calls.mid(1), (QStringList{"Init", "SetCallbackFunc"}));
        auto* area = m_host->findChild<QWidget*>("m_panelArea");
        QVERIFY(area && Configure_TestPanel() && Configure_TestPanel()->parentWidget() == area);

        m_host->SetDevice(2);
        QCOMPARE(Configure_TestTakeCalls(), QStringList{"Refresh"});
        // The refresh read the counts through command 0, without a request.
        const QString counts = Configure_TestPanel()->findChild<QLabel*>("m_labCounts")->text();
        // The device's record holds a count of 3 and, from init, a DigitChannel of 5; both must
        // show in the label although no request was posted.
        QVERIFY2(counts.contains(QLatin1String("3")) && counts.contains(QLatin1String("5")), qPrintable(counts));
        QVERIFY(Posts().isEmpty());

        m_host->setGeometry(20, 30, 500, 400);
        m_host->ShowConfigure(true);
        QVERIFY(m_host->isVisible());
        // The panel covers the host below the device's name, to the host's edges.
        const QRect below = area->geometry();
        const QWidget* name = m_host->findChild<QLabel*>("m_labDevice");
        QVERIFY(below.top() > name->geometry().bottom());
        // The area takes the full width of 500 and what the name leaves of the height: if it
        // starts at 30, it is 370 high.
        QCOMPARE(QRect(0, below.top(), 500, 400 - below.top()), below);
        // The call carries the place within the host, 0 and the area's top, while the panel itself
        // sits at 0,0 of the area, its parent, as checked next.
        QCOMPARE(Configure_TestTakeCalls(), QStringList{QStringLiteral("MoveWindow 0,%1 500x%2")
                                                             .arg(below.top())
                                                             .arg(below.height())});
        QCOMPARE(Configure_TestPanel()->geometry(), QRect(QPoint(0, 0), below.size()));

        // A change of device refreshes the library without initialising it again; only the end of
        // the host brings UnInit.
        m_host->SetDevice(3);
        QCOMPARE(Configure_TestTakeCalls(), QStringList{"Refresh"});
        QCOMPARE(m_host->Device(), 3L);
        delete m_host;
        m_host = nullptr;
        QCOMPARE(Configure_TestTakeCalls(), QStringList{"UnInit"});
        QVERIFY(!Configure_TestPanel());
    }

    // Unless a test asks, the library keeps nothing of the calls however often the host moves and
    // refreshes it.
    void theLibraryKeepsNoCallsUnlessAsked() {
        Configure_TestKeepCalls(false);
        m_host->SetDevice(2);
        m_host->ShowConfigure(true);
        for (int i = 0; i < 50; ++i) {
            m_host->setGeometry(20 + i % 2, 30, 500, 400);
            m_host->ShowConfigure(true);
            // Even rounds choose device 3 and odd ones device 2. The last round is 49, so device 2
            // is the one left at the end.
            m_host->SetDevice(i % 2 ? 2 : 3);
        }
        QCOMPARE(Configure_TestPanel()->geometry(), QRect(QPoint(0, 0), m_host->findChild<QWidget*>("m_panelArea")->size()));
        QCOMPARE(m_host->Device(), 2L);
        QVERIFY(Configure_TestTakeCalls().isEmpty());
        // Switching the log on again shows that the empty list above came from the setting and not
        // from calls that no longer arrive.
        Configure_TestKeepCalls(true);
        m_host->SetDevice(3);
        QCOMPARE(Configure_TestTakeCalls(), QStringList{"Refresh"});
    }

    void commandZeroAnswersTheCountsFromTheRecord() {
        m_host->SetDevice(2);
        // Four bytes longer than the answer and filled with 0xEE, so that a write past the 36
        // bytes is noticed.
        QByteArray out(40, char(0xEE));
        QCOMPARE(Configure_TestCallGet(0, 0, nullptr, out.data(), 0), 0);
        QVERIFY(Posts().isEmpty());
        int32_t numbers[5];
        std::memcpy(numbers, out.constData(), sizeof numbers);
        // The answer is five 32-bit numbers in bytes 0 to 19, 12 zero bytes, the two caller bytes
        // at 32 and 33, and two more zero bytes: 20 + 12 + 2 + 2 = 36.
        QCOMPARE(numbers[0], 3);
        QCOMPARE(numbers[1], 2);
        QCOMPARE(numbers[2], 4);
        QCOMPARE(numbers[3], 1);
        QCOMPARE(numbers[4], 5);
        QCOMPARE(out.mid(20, 12), QByteArray(12, '\0'));
        QCOMPARE(uchar(out[32]), uchar(0x5A));
        QCOMPARE(uchar(out[33]), uchar(0xA5));
        QCOMPARE(out.mid(34, 2), QByteArray(2, '\0'));
        QCOMPARE(out.mid(36), QByteArray(4, char(0xEE))); // 36 bytes, not one more

        // No such device is in the store, so there is no record to answer from; the result is -1,
        // and the host does not turn to the bus instead.
        m_host->SetDevice(99);
        QCOMPARE(Configure_TestCallGet(0, 0, nullptr, out.data(), 0), -1);
        QVERIFY(Posts().isEmpty());
    }

    void readsAndWritesPostAndReturnTheAnswersResult_data() {
        QTest::addColumn<bool>("write");
        QTest::addColumn<int>("result");
        QTest::newRow("read passes") << false << 0;
        QTest::newRow("read refused") << false << -1;
        QTest::newRow("write passes") << true << 0;
        QTest::newRow("write refused") << true << -1;
    }
    void readsAndWritesPostAndReturnTheAnswersResult() {
        QFETCH(bool, write);
        QFETCH(int, result);
        m_host->SetDevice(2);
        AnswerQueued(result, QByteArray(kConfigureBlockBytes, char(0x42)));
        // The four spare bytes of out start as zero and must still be zero after the call, which
        // shows that the copy stops at the block's end.
        char in[kConfigureBlockBytes], out[kConfigureBlockBytes + 4] = {};
        for (int i = 0; i < kConfigureBlockBytes; ++i)
            in[i] = char(i + 1);
        // The call returns only when the queued answer has been handled, so result, buffer and
        // posts can be checked straight away.
        const int got = write ? Configure_TestCallSet(116, 3, in, 77) : Configure_TestCallGet(116, 3, in, out, 77);
        QCOMPARE(got, result);
        // The request lent a copy of the input, and a read's answer came into the library's buffer
        // (the block's bytes, not one more) only when the read passed.
        QCOMPARE(m_bus->lentInput, QByteArray(in, kConfigureBlockBytes));
        QCOMPARE(m_bus->lentAnswerBytes, write ? 0 : kConfigureBlockBytes);
        if (!write)
            QCOMPARE(QByteArray(out, sizeof out),
                     (result == 0 ? QByteArray(kConfigureBlockBytes, char(0x42)) : QByteArray(kConfigureBlockBytes, 0)) +
                         QByteArray(4, 0));
        const QList<CommandMessage> posts = Posts();
        QCOMPARE(posts.size(), 1);
        const CommandMessage& m = posts[0];
        QCOMPARE(m.code, write ? kCodeSetConfig : kCodeGetConfig);
        QCOMPARE(m.kind, 0);
        QCOMPARE(m.deviceId, 2);
        // The command travels in param7, the second argument in param2 and the last one in param1.
        // The three values differ, so a mix-up would be seen.
        QCOMPARE(m.param7, 116);
        QCOMPARE(m.param2, 3);
        QCOMPARE(m.param1, 77);
        // The number of the request's own bytes, never an address of the library's.
        QVERIFY(m.param5 != 0);
        // The library's buffers belong to the caller and may be gone when a late answer comes, so
        // the request names its own copy by number.
        QVERIFY(m.param5 != reinterpret_cast<intptr_t>(in) && m.param5 != reinterpret_cast<intptr_t>(out));
        QCOMPARE(m.param6, 0);
        QVERIFY(!m_host->IsWaiting());
    }

    // Another request's answer (the tree's own 262, for instance) leaves the host waiting; a
    // callback that comes meanwhile is refused at once, without a request.
    void anotherAnswerLeavesTheHostWaiting() {
        m_host->SetDevice(2);
        // The answer arrives with an id that is 1000 too high, so it must not end the wait.
        AnswerQueued(0, QByteArray(), 1000);
        // 99 is a result that none of the calls gives, so a call that never ran cannot pass for
        // one that returned 0 or -1.
        int got = 99, nested = 99, posted = 0, postedMeanwhile = 0;
        bool waiting = false;
        QVERIFY(RunWithSteps([&] { got = Configure_TestCallGet(116, -1, nullptr, nullptr, 0); },
                             {[&] {
                                  waiting = m_host->IsWaiting();
                                  ConfigureGetConfigFunc get = nullptr;
                                  void* user = nullptr;
                                  Configure_TestCallbacks(&get, nullptr, &user);
                                  // Taking the posts here empties the list, so the count after the
                                  // nested call holds only what that call posted.
                                  const QList<CommandMessage> posts = Posts();
                                  posted = posts.size();
                                  nested = get(117, -1, nullptr, nullptr, user, 0);
                                  postedMeanwhile = Posts().size();
                                  // The same request answered with its true id and -1 ends the
                                  // outer wait, and this -1 is what got receives.
                                  if (!posts.isEmpty())
                                      m_host->OnGetConfigResult(posts[0].requestId, 116, 0, -1);
                              }}));
        QVERIFY(waiting);
        QCOMPARE(posted, 1);
        QCOMPARE(nested, -1);
        QCOMPARE(postedMeanwhile, 0);
        QCOMPARE(got, -1);
        QVERIFY(!m_host->IsWaiting());
    }

    void aCallbackWithoutItsUserValueReturnsZero() {
        m_host->SetDevice(2);
        ConfigureGetConfigFunc get = nullptr;
        ConfigureSetConfigFunc set = nullptr;
        void* user = nullptr;
        Configure_TestCallbacks(&get, &set, &user);
        // The user value is the host itself: it is how the plain callback functions find the
        // object to ask.
        QCOMPARE(user, static_cast<void*>(m_host));
        char buffer[36];
        // With null for the user value there is no host to ask, so even command 0, which needs no
        // request, returns 0 without doing anything.
        QCOMPARE(get(0, 0, nullptr, buffer, nullptr, 0), 0);
        QCOMPARE(get(116, 0, nullptr, buffer, nullptr, 0), 0);
        QCOMPARE(set(116, 0, buffer, nullptr, 0), 0);
        QVERIFY(Posts().isEmpty());
    }

    // The answer comes from another thread before the request's id is even back with the host.
    void anAnswerBeforeTheWaitBeginsEndsIt() {
        m_host->SetDevice(2);
        m_bus->answer = [this](const CommandMessage& m) {
            // The thread is joined inside Post, so the answer is complete before the host starts
            // to wait. The host has to remember such an early answer, or the wait would never see
            // it. The join also keeps the captured references valid.
            std::thread([&] { m_host->OnSetConfigResult(m.requestId, m.param7, 0, 0); }).join();
        };
        char in[kConfigureBlockBytes] = {};
        QCOMPARE(Configure_TestCallSet(116, -1, in, 0), 0);
        QVERIFY(!m_host->IsWaiting());
    }

    // Once the bus has stopped, a wait ends with -1 and nothing more is asked.
    void aStoppedBusEndsTheWait() {
        m_host->SetDevice(2);
        int got = 99;
        bool waiting = false;
        QVERIFY(RunWithSteps([&] { got = Configure_TestCallGet(116, -1, nullptr, nullptr, 0); },
                             {[&] {
                                 waiting = m_host->IsWaiting();
                                 // No answer is set for the bus, so only this call can end the
                                 // wait. It comes from another thread, so the host must be able to
                                 // take it there.
                                 std::thread([this] { m_host->BusStopped(); }).join();
                             }}));
        QVERIFY(waiting);
        QCOMPARE(got, -1);
        // Drops the post of the read, so that the last check sees only what the write after the
        // stop would have posted.
        Posts();
        char in[kConfigureBlockBytes] = {};
        QCOMPARE(Configure_TestCallSet(116, -1, in, 0), -1);
        QVERIFY(Posts().isEmpty());
    }

    // The library's panel reads its block into its editor and writes the edited bytes back.
    void thePanelReadsAndWritesItsBlock() {
        m_host->SetDevice(2);
        m_host->ShowConfigure(true);
        QWidget* panel = Configure_TestPanel();
        AnswerQueued(0, QByteArray::fromHex("00112233445566778899aabbccddeeff"));
        // click returns after the panel's handler has finished, with the wait for the answer
        // inside it, so the editor can be compared at once.
        panel->findChild<QPushButton*>("m_btnRead")->click();
        auto* edit = panel->findChild<QLineEdit*>("m_edBlock");
        QCOMPARE(edit->text().remove(QLatin1Char(' ')), QStringLiteral("00112233445566778899aabbccddeeff"));
        QList<CommandMessage> posts = Posts();
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts[0].param7, kConfigureBlockCommand);
        QByteArray written;
        m_bus->answer = [&](const CommandMessage& m) {
            // Post fills lentInput before it calls answer, so this copy holds the bytes of the
            // very write being answered.
            written = m_bus->lentInput;
            QMetaObject::invokeMethod(
                m_host, [=] { m_host->OnSetConfigResult(m.requestId, m.param7, 0, 0); }, Qt::QueuedConnection);
        };
        edit->setText(QStringLiteral("01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10"));
        panel->findChild<QPushButton*>("m_btnWrite")->click();
        QCOMPARE(written, QByteArray::fromHex("0102030405060708090a0b0c0d0e0f10"));
        QCOMPARE(Posts().size(), 1);
    }

    // The page names its device with its address, as typed; a failed read or write says why: the
    // device is offline, or it did not answer. A block typed with markup is refused as typed, the
    // word it blames shown whole.
    void thePageNamesItsDeviceAndWhyAReadFailed_data() {
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("write");
        QTest::addColumn<QString>("cause");
        // The causes are keys of the language texts; they are translated only when compared with
        // the label.
        QTest::newRow("read, online") << true << false << "Tip.the device did not answer";
        QTest::newRow("read, offline") << false << false << "Tip.the device is offline";
        QTest::newRow("write, online") << true << true << "Tip.the device did not answer";
        QTest::newRow("write, offline") << false << true << "Tip.the device is offline";
    }
    void thePageNamesItsDeviceAndWhyAReadFailed() {
        QFETCH(bool, online);
        QFETCH(bool, write);
        QFETCH(QString, cause);
        // The markup in the name would vanish from a label that interprets it, so the plain text
        // format and the full text are both checked.
        QVERIFY(ChangeStoreDevice(2, [](DEVICE_INFO* d) { std::strcpy(d->DevName, "<b>Dvr</b> South"); }));
        // In this test status 2 stands for an online device and 3 for an offline one. The status
        // is the only thing that differs between the two causes.
        DataCenter::GetInstance()->SetDeviceStatus(2, online ? 2 : 3);
        m_host->SetDevice(2);
        m_host->ShowConfigure(true);
        auto* name = m_host->findChild<QLabel*>("m_labDevice");
        auto* why = m_host->findChild<QLabel*>("m_labCause");
        QCOMPARE(name->textFormat(), Qt::PlainText);
        QCOMPARE(name->text(), LanguageText("Dev.RemoteConfig") + QStringLiteral(": <b>Dvr</b> South (10.0.0.2:8000)"));
        QVERIFY(!why->isVisible());

        QWidget* panel = Configure_TestPanel();
        auto* state = panel->findChild<QLabel*>("m_labState");
        auto* edit = panel->findChild<QLineEdit*>("m_edBlock");
        edit->clear();
        // The stray "<b>11" is not a hexadecimal byte, so the panel refuses the block itself and
        // no request goes out.
        QTest::keyClicks(edit, QStringLiteral("00 <b>11 22"));
        panel->findChild<QPushButton*>("m_btnWrite")->click();
        QCOMPARE(state->textFormat(), Qt::PlainText);
        QVERIFY2(state->text().contains(QLatin1String(" <b>11 ")), qPrintable(state->text()));
        QVERIFY(Posts().isEmpty());

        // Each request gets the same -1, so the reason shown cannot come from the answer and must
        // come from the device's status.
        AnswerQueued(-1);
        edit->setText(QStringLiteral("01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10"));
        panel->findChild<QPushButton*>(write ? "m_btnWrite" : "m_btnRead")->click();
        QCOMPARE(Posts().size(), 1);
        QVERIFY(why->isVisible());
        QCOMPARE(why->textFormat(), Qt::PlainText);
        QCOMPARE(why->text(), LanguageText(cause.toLatin1().constData()));

        // The next one that passes clears it.
        AnswerQueued(0, QByteArray(kConfigureBlockBytes, 0));
        // A read that passes clears the reason whether a read or a write had failed before, and
        // also while the status still says offline.
        panel->findChild<QPushButton*>("m_btnRead")->click();
        QVERIFY(!why->isVisible());
        // The status is set in the store shared by the whole program, so it is put back to 0
        // before the next row or test.
        DataCenter::GetInstance()->SetDeviceStatus(2, 0);
    }
};

QTEST_MAIN(RemoteCfgHostTest)
#include "RemoteCfgHostTest.moc"
