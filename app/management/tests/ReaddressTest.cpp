// One-click re-addressing of found IP cameras: the free addresses found with a scripted Ping and a
// given local address, the blocks and logins of request 275, the rows skipped, and the replies;
// and that probing keeps the window working.
#include "CDeviceAddPage.h"
#include "DataCenter.h"
#include "DeviceOperationsDouble.h"
#include "DeviceTreeFixture.h"
#include "MainWindowHost.h"
#include "Ping.h"
#include "PromptLog.h"
#include "RecordingHost.h"
#include "SdkInfo.h"
#include "TipsDlg.h"

#include <QTableWidget>
#include <QtTest>

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>

namespace {

// Run and the blocking test pick out the posts with this code, so other posts of the page do not
// disturb their counts.
constexpr int kCodeNetworkOverLan = 275;

// A search answer whose block carries its own bytes everywhere: opaque bytes from the seed, the
// given gateway, mask 255.255.255.0, the port.
DeviceSearchResult Answer(const char* name, const char* address, int fac, int kind, uint8_t seed, uint8_t gateway4) {
    DeviceSearchResult answer{};
    std::strcpy(answer.name, name);
    std::strcpy(answer.address, address);
    std::strcpy(answer.userName, "admin");
    std::snprintf(answer.password, sizeof answer.password, "pw-%s", name);
    std::snprintf(answer.mac, sizeof answer.mac, "02:00:00:00:%02x:01", seed);
    answer.port = 34567;
    answer.fac = fac;
    answer.deviceKind = kind;
    // The pattern goes in before the known fields, since filling afterwards would wipe them. The
    // bytes differ from their neighbours, so a byte that the page shifts or overwrites shows up in
    // the comparison.
    for (size_t i = 0; i < sizeof answer.netConfig.bytes; ++i)
        answer.netConfig.bytes[i] = uint8_t(seed + i);
    NetCommonLayout block;
    std::memcpy(&block, &answer.netConfig, sizeof block);
    const uint8_t ip[4] = {10, 5, 0, uint8_t(seed)};
    const uint8_t mask[4] = {255, 255, 255, 0};
    // The gateway lies in 10.5.1.x while the address lies in 10.5.0.x, so a correct result needs
    // the first three octets replaced and the last one kept.
    const uint8_t gw[4] = {10, 5, 1, gateway4};
    std::memcpy(block.ip, ip, 4);
    std::memcpy(block.netmask, mask, 4);
    std::memcpy(block.gateway, gw, 4);
    block.port = 34567;
    std::memcpy(&answer.netConfig, &block, sizeof block);
    return answer;
}

// The post's text holds the raw block, zero bytes included, so it is copied out as bytes and not
// read as a string.
NetCommonLayout Layout(const CommandMessage& m) {
    NetCommonLayout block;
    std::memcpy(&block, m.text, sizeof block);
    return block;
}

QString Dotted(const uint8_t* ip) {
    return QStringLiteral("%1.%2.%3.%4").arg(ip[0]).arg(ip[1]).arg(ip[2]).arg(ip[3]);
}

// The scripted Ping: addresses in taken answer, the rest are free; every question is kept. With
// hold set, each question waits until it is released.
struct PingScript {
    // Guards asked, waiting and hold, which the probing thread and the test both touch. The tests
    // change taken directly, but only while no run is under way.
    std::mutex mutex;
    std::condition_variable released;
    std::set<QString> taken;
    QStringList asked;
    bool hold = false;
    // Questions that have entered Probe and not yet come out of the wait; a value of 1 tells the
    // test that the worker is really blocked.
    int waiting = 0;

    // Static because the probe is registered as a plain function with a user pointer, which
    // carries the script. It returns 1 for a taken address and 0 for a free one.
    static int Probe(const char* address, void* user) {
        auto* self = static_cast<PingScript*>(user);
        std::unique_lock<std::mutex> locker(self->mutex);
        self->asked << QString::fromUtf8(address);
        ++self->waiting;
        // The wait gives up the mutex while it sleeps, so Waiting, Asked and Release can still be
        // called. With hold unset it passes straight through.
        self->released.wait(locker, [self] { return !self->hold; });
        --self->waiting;
        return self->taken.count(QString::fromUtf8(address)) ? 1 : 0;
    }
    QStringList Asked() {
        std::lock_guard<std::mutex> locker(mutex);
        return asked;
    }
    int Waiting() {
        std::lock_guard<std::mutex> locker(mutex);
        return waiting;
    }
    // Clearing hold under the mutex means that a probe about to sleep cannot miss the wake-up.
    // hold stays false, so later questions are not held either.
    void Release() {
        std::lock_guard<std::mutex> locker(mutex);
        hold = false;
        released.notify_all();
    }
};

} // namespace

// Qt Test calls initTestCase once, then init and cleanup around each test and each data row, so
// page, store and ping script are new every time while the two doubles and the prompt log live on.
class ReaddressTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DeviceTreeFixture> m_fixture;
    std::unique_ptr<CDeviceAddPage> m_page;
    std::unique_ptr<PingScript> m_ping;
    RecordingHost m_host;
    // Its address is registered once in initTestCase, so Install clears it by assigning a new
    // value and does not replace the object.
    DeviceOperationsDouble m_operations;
    std::unique_ptr<PromptLog> m_prompts;

    // Answers: Lume cameras A (10.5.0.4) and B (10.5.0.8), a camera of maker 4 and a Lume recorder.
    void Install() {
        // Builds the state each test starts from: the device tree, four search answers and a shown
        // page with no row ticked. init must have set the probe, and initTestCase the prompt log,
        // before this runs.
        m_fixture = std::make_unique<DeviceTreeFixture>();
        QVERIFY(m_fixture->Install(kDeviceTreeData));
        DataCenter* store = DataCenter::GetInstance();
        DeviceTreeFixture::AddMakers({0, 4});
        // The last argument is the gateway's last octet, 254 for A and 1 for B; the address test
        // expects these two values again.
        store->AddSearchResult(Answer("Cam A", "10.5.0.4", 0, 2, 4, 254));
        store->AddSearchResult(Answer("Cam B", "10.5.0.8", 0, 2, 8, 1));
        store->AddSearchResult(Answer("Hik C", "10.5.0.9", 4, 2, 9, 1));
        store->AddSearchResult(Answer("Dvr D", "10.5.0.10", 0, 1, 10, 1));
        m_page = std::make_unique<CDeviceAddPage>();
        m_page->resize(900, 600);
        m_page->show();
        m_page->SwitchPage(0);
        for (int row = 0; row < Found()->rowCount(); ++row)
            Found()->item(row, 0)->setCheckState(Qt::Unchecked);
        // Posts, operations and prompts caused by the set-up are dropped here, so that a test
        // counts only what it causes itself.
        m_host.TakePosts();
        m_operations = DeviceOperationsDouble();
        m_prompts->Take();
    }
    QTableWidget* Found() { return m_page->findChild<QTableWidget*>("m_searchtableWidget"); }
    // Finds a row by the address in column 3, so the tests do not depend on the table's order. A
    // passing reply rewrites that column, so a row needed afterwards must be looked up beforehand.
    int RowOf(const QString& address) {
        for (int row = 0; row < Found()->rowCount(); ++row)
            if (Found()->item(row, 3)->text() == address)
                return row;
        // qFatal ends the program, so the return below it only satisfies the compiler.
        qFatal("no row of %s", qPrintable(address));
        return -1;
    }
    void Tick(std::initializer_list<const char*> addresses) {
        for (const char* address : addresses)
            Found()->item(RowOf(QLatin1String(address)), 0)->setCheckState(Qt::Checked);
    }
    // Runs and waits until the run has ended; the posts of 275.
    QList<CommandMessage> Run() {
        m_page->slot_OnSetIPC();
        // Waiting this way keeps the event loop turning, for at most 5 seconds. A run that does
        // not end gives a warning, and the posts made so far are still returned for the caller to
        // compare.
        if (!QTest::qWaitFor([&] { return !m_page->IsReaddressing(); }, 5000))
            qWarning("the run did not end");
        QList<CommandMessage> found;
        for (const CommandMessage& m : m_host.TakePosts())
            if (m.code == kCodeNetworkOverLan)
                found << m;
        return found;
    }
    // Hands the page an answer directly, without the bus. It is a copy of the request, so the page
    // can match both; in these tests 0 stands for success and -1 for failure.
    void Reply(const CommandMessage& request, int result) {
        CommandMessage reply = request;
        reply.kind = 1;
        reply.result = result;
        m_page->EmitChangeOverNetDevInfoResult(request, reply);
    }

private slots:
    void initTestCase() {
        m_prompts = std::make_unique<PromptLog>();
        TipsDlg::SetTestAnswer(1);
        MainWindowHost::Install(&m_host);
        DeviceOperations::Install(&m_operations);
        // Fixes the subnet to 192.168.0.x, so the expected addresses do not depend on the machine
        // running the tests.
        CDeviceAddPage::SetLocalIPv4AddressForTests(QStringLiteral("192.168.0.7"));
    }
    void init() {
        m_ping = std::make_unique<PingScript>();
        // Set before the page exists, so no probe of this test can reach the network.
        Ping_SetProbe(&PingScript::Probe, m_ping.get());
        Install();
    }
    void cleanup() {
        // The order matters: a held probe is released first so that the worker can finish, then
        // the page goes, and the script is destroyed only after the probe no longer points to it.
        if (m_ping)
            m_ping->Release();
        m_page.reset();
        m_fixture.reset();
        Ping_SetProbe(nullptr, nullptr);
        m_ping.reset();
    }
    void cleanupTestCase() {
        // Takes back the global settings, which would otherwise point to members of this object
        // after its end.
        CDeviceAddPage::SetLocalIPv4AddressForTests(QString());
        DeviceOperations::Install(nullptr);
        MainWindowHost::Install(nullptr);
        TipsDlg::ClearTestAnswer();
        m_prompts.reset();
    }

    void theButtonStaysHidden() {
        QVERIFY(!m_page->findChild<QWidget*>("m_btnSetIPC")->isVisibleTo(m_page.get()));
    }

    // Each camera takes the next free host; the gateway joins the subnet with its own last octet;
    // every other byte and the login are the camera's.
    void tickedCamerasTakeTheNextFreeAddresses_data() {
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("all free") << QStringList{} << QStringList{"192.168.0.2", "192.168.0.3"};
        // Host 2 is taken, so A gets 3; the search for B goes on behind it, finds 4 taken and
        // gives 5.
        QTest::newRow("some taken") << QStringList{"192.168.0.2", "192.168.0.4"}
                                    << QStringList{"192.168.0.3", "192.168.0.5"};
        // Hosts 2 to 253 are taken, so A gets 254 and nothing is left for B: one post is expected,
        // and one failure prompt.
        QTest::newRow("only the last") << [] {
            QStringList all;
            for (int host = 2; host < 254; ++host)
                all << QStringLiteral("192.168.0.%1").arg(host);
            return all;
        }() << QStringList{"192.168.0.254"};
    }
    void tickedCamerasTakeTheNextFreeAddresses() {
        QFETCH(QStringList, taken);
        QFETCH(QStringList, expected);
        for (const QString& address : taken)
            m_ping->taken.insert(address);
        Tick({"10.5.0.4", "10.5.0.8"});
        const QList<CommandMessage> posts = Run();
        QCOMPARE(posts.size(), expected.size());
        const char* const sources[] = {"10.5.0.4", "10.5.0.8"};
        const uint8_t ownGateway[] = {254, 1};
        for (int i = 0; i < posts.size(); ++i) {
            const NetCommonLayout block = Layout(posts[i]);
            QCOMPARE(Dotted(block.ip), expected[i]);
            QCOMPARE(Dotted(block.gateway), QStringLiteral("192.168.0.%1").arg(ownGateway[i]));
            DeviceSearchResult answer{};
            // No reply has come yet, so the store still has the camera's old block under its old
            // address to compare with.
            std::strcpy(answer.address, sources[i]);
            QCOMPARE(DataCenter::GetInstance()->GetSearchResultByAddress(&answer), 0);
            for (size_t at = 0; at < sizeof answer.netConfig.bytes; ++at) {
                // Bytes 64 to 67 are the address and 72 to 74 the first three octets of the
                // gateway. Byte 75, the gateway's last octet, and the bytes between the two ranges
                // must stay as they were.
                const bool changed = (at >= 64 && at < 68) || (at >= 72 && at < 75);
                if (!changed && posts[i].text[at] != char(answer.netConfig.bytes[at]))
                    QFAIL(qPrintable(QStringLiteral("byte %1 of camera %2 changed").arg(at).arg(i)));
            }
            LOGININFO login;
            std::memcpy(&login, posts[i].text2, sizeof login);
            QCOMPARE(login.Row, RowOf(QLatin1String(sources[i])));
            QCOMPARE(login.DevFac, 0);
            // The login keeps the old address, because that is where the camera still answers when
            // the request goes out.
            QCOMPARE(QByteArray(login.Adress), QByteArray(sources[i]));
            QCOMPARE(login.Port, 34567);
            QCOMPARE(QByteArray(login.UserName), QByteArray("admin"));
            QCOMPARE(QByteArray(login.PassWord), QByteArray(i == 0 ? "pw-Cam A" : "pw-Cam B"));
        }
        // A camera left without a free address is told of.
        const QString failed = PromptLog::Question("Tip.Change IP Failed!");
        QCOMPARE(m_prompts->Take(), expected.size() == 2 ? QStringList{} : QStringList{failed});
    }

    void rowsOfAnotherMakerOrKindArePromptedAndSkipped() {
        // The first row fails on its maker, 4, and the last on its kind, 1. Neither uses up an
        // address, so B in the middle still gets host 2.
        Tick({"10.5.0.9", "10.5.0.8", "10.5.0.10"});
        const QList<CommandMessage> posts = Run();
        QCOMPARE(posts.size(), 1);
        QCOMPARE(Dotted(Layout(posts[0]).ip), QStringLiteral("192.168.0.2"));
        const QString skipped = PromptLog::Question("Tip.Please Select the IPC of Lume!");
        QCOMPARE(m_prompts->Take(), (QStringList{skipped, skipped}));
    }

    // Without a free address a camera is sent nothing; the next run starts at host 2 again.
    void aCameraWithoutAFreeAddressIsSentNothing() {
        for (int host = 2; host <= 254; ++host)
            m_ping->taken.insert(QStringLiteral("192.168.0.%1").arg(host));
        Tick({"10.5.0.4"});
        QVERIFY(Run().isEmpty());
        QCOMPARE(m_prompts->Take(), QStringList{PromptLog::Question("Tip.Change IP Failed!")});
        const QStringList asked = m_ping->Asked();
        QCOMPARE(asked.size(), 253);
        QCOMPARE(asked.first(), QStringLiteral("192.168.0.2"));
        QCOMPARE(asked.last(), QStringLiteral("192.168.0.254"));
        m_ping->taken.clear();
        // The camera is still ticked after the failed run, so this run needs no new Tick. Host 2
        // is free now, so it is the one and only further question.
        QCOMPARE(Run().size(), 1);
        QCOMPARE(m_ping->Asked().last(), QStringLiteral("192.168.0.2"));
    }

    void aPassingReplyRewritesTheRowAndTheStoredAnswer() {
        Tick({"10.5.0.4", "10.5.0.8"});
        const QList<CommandMessage> posts = Run();
        QCOMPARE(posts.size(), 2);
        // Noted before the reply, since afterwards no row has this address any more.
        const int row = RowOf(QStringLiteral("10.5.0.8"));
        Reply(posts[1], 0);
        QTRY_COMPARE(Found()->item(row, 3)->text(), QStringLiteral("192.168.0.3"));
        QCOMPARE(Found()->item(row, 0)->text(), QStringLiteral("192.168.0.3"));
        QCOMPARE(m_operations.tips,
                 QStringList{LanguageText("Tip.The IP of selected IPC has been changed successfully")});
        DeviceSearchResult stored{};
        std::strcpy(stored.address, "192.168.0.3");
        QCOMPARE(DataCenter::GetInstance()->GetSearchResultByAddress(&stored), 0);
        // The stored answer takes over the posted block byte for byte and is found under the new
        // address only.
        QCOMPARE(std::memcmp(&stored.netConfig, posts[1].text, sizeof stored.netConfig), 0);
        std::strcpy(stored.address, "10.5.0.8");
        QVERIFY(DataCenter::GetInstance()->GetSearchResultByAddress(&stored) != 0);

        const int other = RowOf(QStringLiteral("10.5.0.4"));
        Reply(posts[0], -1);
        QStringList asked;
        // Take empties the log, so each poll adds what it got to the list; otherwise a prompt seen
        // in one poll would be lost by the next.
        QTRY_VERIFY((asked += m_prompts->Take(), !asked.isEmpty()));
        QCOMPARE(asked, QStringList{PromptLog::Question("Tip.Change IP Failed!")});
        QCOMPARE(Found()->item(other, 0)->text(), QStringLiteral("Cam A"));
        QCOMPARE(Found()->item(other, 3)->text(), QStringLiteral("10.5.0.4"));
        QCOMPARE(m_operations.tips.size(), 1);
    }

    // Probing waits on the worker: the window keeps handling events, and a second press meanwhile
    // starts no second run.
    void aBlockingPingLeavesTheWindowWorking() {
        // Set before the run starts, so that the very first question is held.
        m_ping->hold = true;
        Tick({"10.5.0.4"});
        m_page->slot_OnSetIPC();
        QTRY_COMPARE(m_ping->Waiting(), 1);
        bool timerRan = false;
        // A zero timer fires only when the event loop gets its turn, which it could not if the
        // probe blocked the window's thread.
        QTimer::singleShot(0, m_page.get(), [&] { timerRan = true; });
        QTRY_VERIFY(timerRan);
        QVERIFY(m_page->IsReaddressing());
        m_page->slot_OnSetIPC();
        m_ping->Release();
        QTRY_VERIFY(!m_page->IsReaddressing());
        QList<CommandMessage> posts;
        for (const CommandMessage& m : m_host.TakePosts())
            if (m.code == kCodeNetworkOverLan)
                posts << m;
        QCOMPARE(posts.size(), 1);
        // A second run would have asked for an address again, so a single question shows that the
        // second press was ignored.
        QCOMPARE(m_ping->Asked(), QStringList{"192.168.0.2"});
    }
};

// The class is declared in this source file, so the moc output has to be included below for its
// meta-object to be linked.
QTEST_MAIN(ReaddressTest)
#include "ReaddressTest.moc"
