// The device-management page: the group panel's side and size from the skin's metrics, the tool
// box reaching the add page, the group tree listing a group's devices, and the three relays that
// the poll thread calls.
#include "CDeviceAddPage.h"
#include "CDeviceManagePage.h"
#include "CGroupManagerWidget.h"
#include "CPictureButton.h"
#include "CToolBoxItem.h"
#include "DataCenter.h"
#include "DeviceOperationsDouble.h"
#include "DeviceTreeFixture.h"
#include "ModalStep.h"
#include "QueuedSignalSpy.h"
#include "RuntimeState.h"
#include "TipsDlg.h"

#include <QAbstractButton>
#include <QLayout>
#include <QTableWidget>
#include <QTreeWidget>
#include <QtTest>

#include <array>
#include <cstring>
#include <memory>
#include <thread>

namespace {

// Every field not set here stays zero. The address must be a terminated string that fits the
// record's field, since strcpy checks no length.
DeviceSearchResult Answer(const char* address, int port) {
    DeviceSearchResult answer{};
    std::strcpy(answer.name, "Found");
    std::strcpy(answer.address, address);
    answer.port = port;
    answer.deviceKind = 2;
    return answer;
}

} // namespace

// Each test builds its own page through Make, while the prompt answer and the operations double
// are installed once for the whole run. What the tests look at is read back from the page's
// widgets and signals.
class DeviceManagePageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DeviceTreeFixture> m_fixture;
    std::unique_ptr<CDeviceManagePage> m_page;
    DeviceOperationsDouble m_operations;

    // A page over the device-tree store, made with the side metrics given.
    void Make(int leftRight, int width, std::array<int, 4> margins) {
        // The old page goes before the fixture under it is replaced, so no page outlives the store
        // it was made over.
        m_page.reset();
        m_fixture = std::make_unique<DeviceTreeFixture>();
        QVERIFY(m_fixture->Install(kDeviceTreeData));
        RuntimeState* state = RuntimeState::GetInstance();
        // RuntimeState is shared and keeps its values between tests, so each call writes all three
        // metrics. They are set before the page is made, so what the tests measure comes from
        // them.
        state->m_leftRight = leftRight;
        state->m_playbackSideWidth = width;
        for (int i = 0; i < 4; ++i)
            state->m_playbackSideMargins[i] = margins[size_t(i)];
        m_page = std::make_unique<CDeviceManagePage>();
        // A fixed size makes the layout predictable: 1100 less a panel of 236 leaves about 864,
        // well over the 600 that sideAndSize asks of the add page.
        m_page->resize(1100, 700);
        m_page->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    }
    QWidget* Option() { return ChildNamed<QWidget>(m_page.get(), "option"); }
    QWidget* PageArea() { return ChildNamed<QWidget>(m_page.get(), "widget_2"); }
    // Both tables are looked up by object name at each call, because Make replaces the page and a
    // kept pointer would dangle.
    QTableWidget* Found() { return ChildNamed<QTableWidget>(m_page->AddPage(), "m_searchtableWidget"); }
    QTableWidget* Managed() { return ChildNamed<QTableWidget>(m_page->AddPage(), "m_tableWidget"); }

private slots:
    void initTestCase() {
        TipsDlg::SetTestAnswer(1);
        // The double is held by address and must stay alive while installed. Its applyToStore
        // stays false, so operations that reach it are recorded and leave the data store alone.
        DeviceOperations::Install(&m_operations);
    }
    void cleanupTestCase() {
        // The page goes first, while the store and the operations it may still use are in place;
        // only then are those withdrawn.
        m_page.reset();
        m_fixture.reset();
        DeviceOperations::Install(nullptr);
        TipsDlg::ClearTestAnswer();
    }

    void sideAndSize_data() {
        QTest::addColumn<int>("leftRight");
        QTest::addColumn<bool>("onTheLeft");
        QTest::newRow("left") << 0 << true;
        QTest::newRow("right") << 1 << false;
        // Only 0 means left. A value outside 0 and 1 must fall to the right like 1, not leave the
        // panel unplaced.
        QTest::newRow("any other value") << -3 << false;
    }
    void sideAndSize() {
        QFETCH(int, leftRight);
        QFETCH(bool, onTheLeft);
        Make(leftRight, 236, {5, 3, 7, 2});
        const QRect option = Option()->geometry();
        const QRect area = PageArea()->geometry();
        // One comparison serves both sides: it holds only when the panel ends before the page area
        // begins, so on the right it must be false. QRect::right() is left + width - 1, so a panel
        // of 236 starting at 0 ends at 235.
        QVERIFY2((option.right() < area.left()) == onTheLeft, qPrintable(QStringLiteral("panel %1..%2, page %3..%4")
                                                                             .arg(option.left())
                                                                             .arg(option.right())
                                                                             .arg(area.left())
                                                                             .arg(area.right())));
        QCOMPARE(option.width(), 236);
        // The margins are in the order left, top, right, bottom, so the width loses 5 and 7: 236 -
        // 5 - 7 = 224. Four different values make swapped sides show.
        QCOMPARE(m_page->GroupTree()->width(), 236 - 5 - 7);
        QCOMPARE(Option()->layout()->contentsMargins(), QMargins(5, 3, 7, 2));
        // The add page fills the page area; the group tree shows under the tool box's title.
        QVERIFY(m_page->AddPage()->width() > 600);
        QVERIFY(m_page->GroupTree()->isVisible());
        QVERIFY(m_page->GroupTree()->height() > 100);
        QCOMPARE(m_page->GroupTree()->Tree()->topLevelItem(0)->text(0), QStringLiteral("Root"));
    }

    void titlePressedAgainSwitchesToThePage() {
        Make(0, 210, {0, 0, 0, 0});
        DataCenter::GetInstance()->AddSearchResult(Answer("10.5.0.1", 8000));
        auto* title = m_page->findChild<CToolBoxItem*>();
        QVERIFY(title);
        for (int press = 0; press < 2; ++press) {
            // Emptying the table first means that the one row can only come from this press. The
            // second round presses a title that is already open, which must fill the table again.
            Found()->setRowCount(0);
            QTest::mousePress(title, Qt::LeftButton);
            QCOMPARE(Found()->rowCount(), 1);
            QVERIFY(m_page->GroupTree()->isVisible());
        }
    }

    void pressingAGroupListsItsDevices() {
        Make(0, 210, {0, 0, 0, 0});
        QTreeWidget* tree = m_page->GroupTree()->Tree();
        // MatchRecursive alone still compares the whole text, so "Dvr South" would not count as a
        // match for "South".
        const QList<QTreeWidgetItem*> south = tree->findItems(QStringLiteral("South"), Qt::MatchRecursive);
        QCOMPARE(south.size(), 1);
        // The signal is emitted directly, without a mouse event, so the current item is not moved
        // first; the listing has to follow from the item passed.
        emit tree->itemPressed(south[0], 0);
        QStringList names;
        for (int row = 0; row < Managed()->rowCount(); ++row)
            names << Managed()->item(row, 0)->text();
        QCOMPARE(names, (QStringList{"Dvr South", "Decoder South"}));
    }

    void relaysFromAnotherThread() {
        Make(0, 210, {0, 0, 0, 0});
        CDeviceAddPage* addPage = m_page->AddPage();
        DataCenter::GetInstance()->AddSearchResult(Answer("10.5.0.1", 34567));
        addPage->SwitchPage(0);
        QCOMPARE(Found()->rowCount(), 1);

        // Search progress: the search button comes back once the opening event says no adapter.
        ChildNamed<CPictureButton>(addPage, "m_btnsearch")->click();
        QVERIFY(!ChildNamed<CPictureButton>(addPage, "m_btnsearch")->isEnabled());
        // join() blocks the GUI thread without running its events, so whatever the relay queued is
        // still waiting at the next line. A relay that waited for the GUI thread would hang here.
        std::thread([this] { m_page->OnSearchResult(0, 0, -1); }).join();
        QVERIFY(!ChildNamed<CPictureButton>(addPage, "m_btnsearch")->isEnabled()); // queued, not yet
        QTRY_VERIFY(ChildNamed<CPictureButton>(addPage, "m_btnsearch")->isEnabled());

        // The reply of 274 carries the kept request's records to the add page's slot.
        DataCenter::GetInstance()->AddSearchResult(Answer("10.5.0.1", 34567));
        // The table is filled again after the search above, so that row 0 holds the address and
        // port that the login record names.
        addPage->SwitchPage(0);
        CommandMessage request{};
        request.code = 274;
        request.requestId = 41;
        RQ_NET_CONFIGURE network{};
        std::strcpy(network.address, "10.5.3.3");
        network.port = 7000;
        LOGININFO login;
        login.Row = 0;
        std::strcpy(login.Adress, "10.5.0.1");
        login.Port = 34567;
        std::memcpy(request.text, &network, sizeof network);
        std::memcpy(request.text2, &login, sizeof login);
        CommandMessage reply = request;
        reply.kind = 1;
        reply.result = 0;
        QueuedSignalSpy changed(addPage, &CDeviceAddPage::sig_ChangeDevInfoResult);
        std::thread([&] { m_page->OnChangeDevInfoResult(request, reply); }).join();
        QTRY_COMPARE(Found()->item(0, 3)->text(), QStringLiteral("10.5.3.3"));
        QCOMPARE(Found()->item(0, 4)->text(), QStringLiteral("7000"));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed[0][0].toInt(), 0);
        const LOGININFO passedLogin = changed[0][1].value<LOGININFO>();
        QVERIFY(std::memcmp(&passedLogin, &login, sizeof login) == 0);
        const RQ_NET_CONFIGURE passedNetwork = changed[0][2].value<RQ_NET_CONFIGURE>();
        QVERIFY(std::memcmp(&passedNetwork, &network, sizeof network) == 0);

        // The reply of 275: a copy of the request's block, which the receiving slot frees.
        CommandMessage overLan{};
        overLan.code = 275;
        // The bytes count up from 1, so a block left zeroed or shifted by one would not compare
        // equal.
        for (size_t i = 0; i < sizeof(RQ_CONFIG_NET_COMMON); ++i)
            overLan.text[i] = char(i + 1);
        std::memcpy(overLan.text2, &login, sizeof login);
        CommandMessage overLanReply = overLan;
        overLanReply.kind = 1;
        // A failed change is relayed too, with its result and block.
        overLanReply.result = -1;
        bool sameBlock = false;
        bool ownCopy = false;
        QThread* emitter = nullptr;
        // The direct connection runs inside the emit on the worker thread. The GUI thread is then
        // blocked in join(), so the slot that frees the block cannot have run and the block can
        // still be read. The findings go into locals, checked after the join.
        const QMetaObject::Connection peek = connect(
            addPage, &CDeviceAddPage::sig_ChangeOverNetDevInfoResult, this,
            [&](int, LOGININFO, RQ_CONFIG_NET_COMMON* block) {
                emitter = QThread::currentThread();
                sameBlock = std::memcmp(block, overLan.text, sizeof *block) == 0;
                ownCopy = static_cast<void*>(block) != static_cast<void*>(overLan.text);
            },
            Qt::DirectConnection);
        QueuedSignalSpy overLanSpy(addPage, &CDeviceAddPage::sig_ChangeOverNetDevInfoResult);
        std::thread([&] { m_page->OnChangeOverNetDevInfoResult(overLan, overLanReply); }).join();
        // The lambda holds references to this function's locals, so it must not stay connected
        // after they are gone.
        disconnect(peek);
        QVERIFY(sameBlock);
        QVERIFY(ownCopy);
        QVERIFY(emitter != QThread::currentThread());
        // Once the queued slot has run, the block may be freed, so only the result is read from
        // the spy and never the pointer.
        QTRY_COMPARE(overLanSpy.size(), 1);
        QCOMPARE(overLanSpy[0][0].toInt(), -1);
    }
};

QTEST_MAIN(DeviceManagePageTest)
#include "DeviceManagePageTest.moc"
