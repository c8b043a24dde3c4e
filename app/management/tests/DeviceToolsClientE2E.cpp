// The device tools of the whole client on an X server, against the simulated DVR through the real
// native adapter: the device tree's rename action reads the DVR's channel names into the editor, and
// OK hands the edited block to the configuration module; remote configuration of the DVR shows the Configure panel over the host, which writes a
// configuration block through request 263 and reads the device's copy back through request 262; the
// simulated IP camera, re-addressed from the device-management page (request 275, the local address
// and Ping scripted), answers the next LAN search at its new address.
#include "ClientE2EFixture.h"

#include "CChannelNameWidget.h"
#include "CDeviceAddPage.h"
#include "CDeviceManagePage.h"
#include "CDeviceTreeWidget.h"
#include "CMyFilterTreeView.h"
#include "CPictureButton.h"
#include "CRTMonitorOption.h"
#include "CSubRemoteCfg.h"
#include "Configure.h"
#include "DeviceRef.h"
#include "ModalStep.h"
#include "Ping.h"
#include "PromptLog.h"
#include "ScreenSamples.h"
#include "SimulatorConfigBlock.h"
#include "TipsDlg.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

class DeviceToolsClientE2E : public QObject {
    Q_OBJECT
private:
    ClientE2EFixture m_client;
    std::unique_ptr<PromptLog> m_prompts;

    CDeviceTreeWidget* Tree() const { return m_client.window->MonitorOption()->DeviceTree(); }
    // Runs a context action of the DVR's row as its menu would, and waits until it has returned.
    bool RunOnDvr(int id) {
        CMyFilterTreeView* view = Tree()->View();
        const QModelIndex dvr = IndexAt(*view->model(), QStringLiteral("Root/Test DVR"));
        if (!dvr.isValid())
            return false;
        view->setCurrentIndex(dvr);
        QAction action;
        action.setData(id);
        bool returned = false;
        QTimer::singleShot(0, Tree(), [&] {
            Tree()->Onmenutriggered(&action);
            returned = true;
        });
        return QTest::qWaitFor([&] { return returned; }, 30000);
    }
    CChannelNameWidget* Editor() const { return static_cast<CChannelNameWidget*>(Tree()->NameEditor()); }
    QLineEdit* NameEdit(int position) const {
        return Editor()->findChild<QLineEdit*>(position ? QStringLiteral("lineEdit_%1").arg(position + 1)
                                                        : QStringLiteral("lineEdit"));
    }
    CDeviceAddPage* AddPage() const { return m_client.window->DevicePage()->AddPage(); }
    QTableWidget* Found() const { return ChildNamed<QTableWidget>(AddPage(), "m_searchtableWidget"); }
    // The found row of the simulated camera (its MAC), or -1.
    int CameraRow() const {
        const QString mac = QString::fromStdString(devsim::DevsimFixture::defaultDevices()[1].mac);
        for (int row = 0; row < Found()->rowCount(); ++row)
            if (Found()->item(row, 5) && Found()->item(row, 5)->text() == mac)
                return row;
        return -1;
    }
    void Search() {
        auto* search = ChildNamed<CPictureButton>(AddPage(), "m_btnsearch");
        search->click();
        QTRY_VERIFY_WITH_TIMEOUT(search->isEnabled() && CameraRow() >= 0, 30000);
    }
    // The DVR's configuration block that remote configuration edits (command 116), read at the
    // simulator through a login of the test's own.
    QByteArray DvrBlock() {
        constexpr int kSimulatorBlock = 65; // what the native adapter makes of command 116
        return SimulatorConfigBlock(m_client.m_sim.devicePort("dvr"), kSimulatorBlock);
    }
    QStringList ChannelRows() const {
        QStringList rows;
        QTreeWidgetItem* dvr = LiveTreeItem(ClientE2EFixture::kDvr);
        for (int i = 0; dvr && i < dvr->childCount(); ++i)
            rows << dvr->child(i)->text(0);
        return rows;
    }

private slots:
    void initTestCase() {
        m_prompts = std::make_unique<PromptLog>();
        TipsDlg::SetTestAnswer(1);
        QString error;
        // The native adapter's LAN search asks the simulator's search port.
        QVERIFY2(m_client.StartOnScreen(&error, [this] { m_client.m_sim.exportPorts(); }), qPrintable(error));
        Tree()->View()->expandAll();
    }
    void cleanupTestCase() {
        Ping_SetProbe(nullptr, nullptr);
        Ping_ClearAnswers();
        CDeviceAddPage::SetLocalIPv4AddressForTests(QString());
        m_client.window.reset();
        TipsDlg::ClearTestAnswer();
        m_prompts.reset();
    }

    // The native adapter reads channel names but writes none: the names OK sends are stored and
    // posted (265), the device refuses them and keeps its own, which the next read brings back to the
    // editor and the tree.
    void renamedChannelsAreReadFromTheDevice() {
        QVERIFY(RunOnDvr(304));
        QVERIFY(Editor() && Editor()->isVisible());
        QCOMPARE(NameEdit(0)->text(), QStringLiteral("CH1"));
        QCOMPARE(NameEdit(3)->text(), QStringLiteral("CH4"));
        QVERIFY(NameEdit(3)->isEnabled() && !NameEdit(4)->isEnabled());
        NameEdit(0)->setText(QStringLiteral("Gate"));
        NameEdit(1)->setText(QStringLiteral("Yard"));
        Editor()->findChild<QPushButton*>("m_btnOK")->click();
        QVERIFY(Editor()->isHidden());
        RQ_CHANNELNAME_CFG stored{};
        QCOMPARE(DataCenter::GetInstance()->GetDeviceChannelNames(ClientE2EFixture::kDvr, &stored), 0);
        QCOMPARE(QByteArray(stored.entries[1].name), QByteArray("Yard"));

        QVERIFY(RunOnDvr(304));
        QCOMPARE(NameEdit(0)->text(), QStringLiteral("CH1"));
        QCOMPARE(NameEdit(1)->text(), QStringLiteral("CH2"));
        QTRY_COMPARE_WITH_TIMEOUT(ChannelRows().mid(0, 4), (QStringList{"CH1", "CH2", "CH3", "CH4"}), 10000);
        QVERIFY(m_prompts->Take().isEmpty());
        ScreenSamples::CaptureScreen(QStringLiteral("management-channel-names"));
        Editor()->findChild<QPushButton*>("m_btnCancel")->click();
    }

    void remoteConfigurationWritesAndReadsABlock() {
        QVERIFY(RunOnDvr(300));
        QTRY_VERIFY_WITH_TIMEOUT(m_client.window->RemoteCfgPage() && m_client.window->RemoteCfgPage()->isVisible(),
                                 10000);
        CSubRemoteCfg* host = m_client.window->RemoteCfgPage();
        QCOMPARE(host->Device(), long(ClientE2EFixture::kDvr));
        QWidget* panel = Configure_TestPanel();
        // The panel covers the host below the line naming the device and its address.
        QWidget* area = host->findChild<QWidget*>("m_panelArea");
        QVERIFY(panel && area && panel->parentWidget() == area);
        QCOMPARE(panel->size(), area->size());
        QCOMPARE(area->width(), host->width());
        const auto* name = host->findChild<QLabel*>("m_labDevice");
        QVERIFY(name->isVisible());
        QCOMPARE(name->text(),
                 LanguageText("Dev.RemoteConfig") + QStringLiteral(": ") + DeviceLogName(ClientE2EFixture::kDvr));
        const QString counts = panel->findChild<QLabel*>("m_labCounts")->text();
        QVERIFY2(counts.contains(QLatin1String("4")), qPrintable(counts));

        auto* edit = panel->findChild<QLineEdit*>("m_edBlock");
        auto* state = panel->findChild<QLabel*>("m_labState");
        edit->setText(QStringLiteral("10 20 30 40 50 60 70 80 90 a0 b0 c0 d0 e0 f0 01"));
        panel->findChild<QPushButton*>("m_btnWrite")->click();
        QCOMPARE(state->text(), QStringLiteral("Done"));
        edit->clear();
        panel->findChild<QPushButton*>("m_btnRead")->click();
        QCOMPARE(state->text(), QStringLiteral("Done"));
        QCOMPARE(edit->text().remove(QLatin1Char(' ')), QStringLiteral("102030405060708090a0b0c0d0e0f001"));
        QTest::qWait(200);
        ScreenSamples::CaptureScreen(QStringLiteral("management-remote-configuration"));
    }

    // A block that is not sixteen bytes in hexadecimal, typed with the keys, is refused with its
    // cause and nothing reaches the device: its block reads back at the simulator as it was.
    void malformedBlocksWriteNothing_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("told");
        QTest::newRow("letters and signs")
            << "zz 11 <b> 22 & 33"
            << "Not written: zz is not bytes in hexadecimal (pairs of the digits 0-9 and a-f).";
        QTest::newRow("a lone digit")
            << "10 20 3 40 50 60 70 80 90 a0 b0 c0 d0 e0 f0 01"
            << "Not written: 3 is not bytes in hexadecimal (pairs of the digits 0-9 and a-f).";
        QTest::newRow("too short") << "01 02 03"
                                   << "Not written: the block holds 3 bytes and must hold 16.";
        QTest::newRow("too long") << "01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10 11"
                                  << "Not written: the block holds 17 bytes and must hold 16.";
        QTest::newRow("empty") << ""
                               << "Not written: the block holds 0 bytes and must hold 16.";
    }
    void malformedBlocksWriteNothing() {
        QFETCH(QString, typed);
        QFETCH(QString, told);
        QVERIFY(RunOnDvr(300));
        QTRY_VERIFY_WITH_TIMEOUT(m_client.window->RemoteCfgPage() && m_client.window->RemoteCfgPage()->isVisible(),
                                 10000);
        QWidget* panel = Configure_TestPanel();
        QVERIFY(panel);
        const QByteArray before = DvrBlock();
        QCOMPARE(before.size(), 16);
        auto* edit = panel->findChild<QLineEdit*>("m_edBlock");
        auto* state = panel->findChild<QLabel*>("m_labState");
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, typed);
        QCOMPARE(edit->text(), typed);
        QTest::mouseClick(panel->findChild<QPushButton*>("m_btnWrite"), Qt::LeftButton);
        QCOMPARE(state->text(), told);
        QCOMPARE(DvrBlock().toHex(' '), before.toHex(' '));
    }

    void aReaddressedCameraAnswersAtItsNewAddress() {
        ChildNamed<QToolButton>(m_client.window.get(), "tabpage_DevManage")->click();
        QVERIFY(m_client.window->DevicePage());
        Search();
        const int row = CameraRow();
        const QString before = Found()->item(row, 3)->text();
        QVERIFY2(before.startsWith(QLatin1String("127.0.0.")), qPrintable(before));
        // The computer is 127.0.0.1; the simulator's devices hold 127.0.0.2 and the camera's own
        // address, everything else is free.
        CDeviceAddPage::SetLocalIPv4AddressForTests(QStringLiteral("127.0.0.1"));
        Ping_SetProbe([](const char*, void*) { return 0; }, nullptr);
        Ping_SetAnswer("127.0.0.2", 1);
        Ping_SetAnswer(before.toUtf8().constData(), 1);
        const QString expected = before == QLatin1String("127.0.0.3") ? QStringLiteral("127.0.0.4")
                                                                       : QStringLiteral("127.0.0.3");
        for (int r = 0; r < Found()->rowCount(); ++r)
            if (Found()->item(r, 0)->flags() & Qt::ItemIsUserCheckable)
                Found()->item(r, 0)->setCheckState(r == row ? Qt::Checked : Qt::Unchecked);
        m_prompts->Take();
        AddPage()->slot_OnSetIPC();
        QTRY_COMPARE_WITH_TIMEOUT(Found()->item(row, 3)->text(), expected, 30000);
        QCOMPARE(Found()->item(row, 0)->text(), expected);
        QVERIFY(m_prompts->Take().isEmpty());
        // The next search finds the camera at its new address.
        Search();
        QCOMPARE(Found()->item(CameraRow(), 3)->text(), expected);
    }

    // Read on a DVR that is lost says why beside the panel's "Failed": the device is offline. (Last:
    // the DVR is left to come back by itself.)
    void aReadOnALostDeviceSaysWhy() {
        QVERIFY(RunOnDvr(300));
        QTRY_VERIFY_WITH_TIMEOUT(m_client.window->RemoteCfgPage() && m_client.window->RemoteCfgPage()->isVisible(),
                                 10000);
        CSubRemoteCfg* host = m_client.window->RemoteCfgPage();
        QWidget* panel = Configure_TestPanel();
        QVERIFY(panel);
        auto* why = host->findChild<QLabel*>("m_labCause");
        auto* state = panel->findChild<QLabel*>("m_labState");
        QVERIFY(m_client.m_sim.command("refuse dvr on").rfind("OK", 0) == 0);
        QVERIFY(m_client.m_sim.command("drop dvr").rfind("OK", 0) == 0);
        QTRY_VERIFY_WITH_TIMEOUT(DataCenter::GetInstance()->GetDeviceStatus(ClientE2EFixture::kDvr) != 2, 30000);
        QTest::mouseClick(panel->findChild<QPushButton*>("m_btnRead"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!host->IsWaiting(), 10000);
        QCOMPARE(state->text(), QStringLiteral("Failed"));
        QVERIFY(why->isVisible());
        QCOMPARE(why->text(), LanguageText("Tip.the device is offline"));
        QVERIFY(m_client.m_sim.command("refuse dvr off").rfind("OK", 0) == 0);
    }
};

QTEST_MAIN(DeviceToolsClientE2E)
#include "DeviceToolsClientE2E.moc"
