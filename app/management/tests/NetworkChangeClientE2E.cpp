// The network change of a found device in the whole client, against the simulated NVR through the
// native adapter, typed with the operator's keys: values the device could not use (empty fields,
// masks that leave no subnet, gateways outside it, multicast, reserved and broadcast addresses) are
// refused in the dialog, each with its own
// prompt, and a login the device does not take is told as such; in every case the device keeps its
// network settings as they were.
#include "ClientE2EFixture.h"

#include "CChangeDeviceNetWidget.h"
#include "CDeviceAddPage.h"
#include "CDeviceManagePage.h"
#include "CPictureButton.h"
#include "ModalStep.h"
#include "PromptLog.h"
#include "SimulatorConfigBlock.h"
#include "TipsDlg.h"

#include <QLineEdit>
#include <QTableWidget>
#include <QToolButton>

using namespace devsim;

namespace {

constexpr int kNetworkBlock = 20; // the simulated device's network settings

// Clears the field and types the text, as the operator does.
void Type(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

} // namespace

class NetworkChangeClientE2E : public QObject {
    Q_OBJECT
    ClientE2EFixture m_client;
    std::unique_ptr<PromptLog> m_prompts;

    CDeviceAddPage* AddPage() const { return m_client.window->DevicePage()->AddPage(); }
    QTableWidget* Found() const { return ChildNamed<QTableWidget>(AddPage(), "m_searchtableWidget"); }
    // The found row of the simulated NVR (its MAC), or -1.
    int NvrRow() const {
        const QString mac = QString::fromStdString(devsim::DevsimFixture::defaultDevices()[2].mac);
        for (int row = 0; row < Found()->rowCount(); ++row)
            if (Found()->item(row, 5) && Found()->item(row, 5)->text() == mac)
                return row;
        return -1;
    }
    // The network settings the NVR keeps, read through a login of the test's own.
    QByteArray NvrNetwork() { return SimulatorConfigBlock(m_client.m_sim.devicePort("nvr"), kNetworkBlock); }

private slots:
    void initTestCase() {
        m_prompts = std::make_unique<PromptLog>();
        TipsDlg::SetTestAnswer(1);
        QString error;
        QVERIFY2(m_client.Start(&error), qPrintable(error));
        // The native adapter's LAN search asks the simulator's search port.
        m_client.m_sim.exportPorts();
        QVERIFY(m_client.OpenWindow());
        m_client.window->show();
        ChildNamed<QToolButton>(m_client.window.get(), "tabpage_DevManage")->click();
        QVERIFY(m_client.window->DevicePage());
        auto* search = ChildNamed<CPictureButton>(AddPage(), "m_btnsearch");
        search->click();
        QTRY_VERIFY_WITH_TIMEOUT(search->isEnabled() && NvrRow() >= 0, 30000);
    }
    void cleanupTestCase() {
        m_client.window.reset();
        TipsDlg::ClearTestAnswer();
        m_prompts.reset();
    }

    void impossibleSettingsReachNoDevice_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("gateway");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("prompt");
        const QString here = QStringLiteral("127.0.0.4");
        const QString mask = QStringLiteral("255.255.255.0");
        const QString gateway = QStringLiteral("127.0.0.1");
        const QString ok = QStringLiteral("admin");
        QTest::newRow("mask with a hole") << here << "255.0.255.0" << gateway << ok << "Tip.The subnet mask is wrong.";
        QTest::newRow("mask of zeros") << here << "0.0.0.0" << gateway << ok << "Tip.The subnet mask is wrong.";
        QTest::newRow("gateway outside the subnet")
            << here << mask << "127.0.1.1" << ok << "Tip.The gateway is not in the subnet of the IP address.";
        QTest::newRow("address is the network")
            << "127.0.0.0" << mask << gateway << ok
            << "Tip.The IP address is the network or broadcast address of its subnet.";
        QTest::newRow("address is the broadcast")
            << "127.0.0.255" << mask << gateway << ok
            << "Tip.The IP address is the network or broadcast address of its subnet.";
        QTest::newRow("gateway is the broadcast")
            << here << mask << "127.0.0.255" << ok
            << "Tip.The gateway is the network or broadcast address of its subnet.";
        QTest::newRow("mask empty") << here << "" << gateway << ok << "Tip.The subnet mask cannot be empty.";
        QTest::newRow("gateway empty") << here << mask << "" << ok
                                       << "Tip.The gateway cannot be empty (0.0.0.0: no gateway).";
        QTest::newRow("mask /32 with a gateway")
            << here << "255.255.255.255"
            << "10.9.8.7" << ok << "Tip.The subnet mask leaves no other address in the subnet.";
        QTest::newRow("mask /32 without a gateway")
            << here << "255.255.255.255"
            << "0.0.0.0" << ok << "Tip.The subnet mask leaves no other address in the subnet.";
        QTest::newRow("mask /31, gateway elsewhere")
            << here << "255.255.255.254"
            << "10.9.8.7" << ok << "Tip.The gateway is not in the subnet of the IP address.";
        QTest::newRow("gateway is the address")
            << here << mask << here << ok << "Tip.The gateway is the IP address itself.";
        // Addresses no device can have; the NVR answered from a loopback address, so one is taken.
        const QString none = QStringLiteral("0.0.0.0");
        QTest::newRow("multicast") << "224.0.0.2" << mask << none << ok
                                   << "Tip.The IP address is a multicast address (224.0.0.0/4): no device can have it.";
        QTest::newRow("this network") << "0.1.2.3" << mask << none << ok
                                      << "Tip.The IP address is in 0.0.0.0/8 (this network): no device can have it.";
        QTest::newRow("reserved") << "240.1.2.3" << mask << none << ok
                                  << "Tip.The IP address is reserved (240.0.0.0/4): no device can have it.";
        QTest::newRow("limited broadcast")
            << "255.255.255.255" << mask << none << ok
            << "Tip.The IP address is the limited broadcast address 255.255.255.255: no device can have it.";
        QTest::newRow("refused password")
            << here << mask << gateway << "not-the-password"
            << "Tip.The device did not take the login (check the user name and password): nothing was changed.";
    }
    void impossibleSettingsReachNoDevice() {
        QFETCH(QString, address);
        QFETCH(QString, mask);
        QFETCH(QString, gateway);
        QFETCH(QString, password);
        QFETCH(QString, prompt);
        const QByteArray before = NvrNetwork();
        QVERIFY(before.size() >= 144);
        m_prompts->Take();
        const int row = NvrRow();
        QVERIFY(row >= 0);
        Found()->setCurrentCell(row, 0);
        bool refusedInDialog = false;
        ModalStep<CChangeDeviceNetWidget> step([&](CChangeDeviceNetWidget* dialog) {
            Type(ChildNamed<QLineEdit>(dialog, "m_edIp"), address);
            Type(ChildNamed<QLineEdit>(dialog, "m_edSubMask"), mask);
            Type(ChildNamed<QLineEdit>(dialog, "m_edGateWay"), gateway);
            Type(ChildNamed<QLineEdit>(dialog, "m_edPassWord"), password);
            QTest::mouseClick(ChildNamed<QAbstractButton>(dialog, "m_btnOk"), Qt::LeftButton);
            if (dialog->isVisible()) {
                // Refused here: the dialog stays for the operator to mend the field.
                refusedInDialog = true;
                ChildNamed<QAbstractButton>(dialog, "m_btnCancel")->click();
            }
        });
        ChildNamed<QAbstractButton>(AddPage(), "m_btnchgDevNet")->click();
        QVERIFY(step.Seen());
        QStringList asked;
        QTRY_VERIFY_WITH_TIMEOUT((asked += m_prompts->Take(), !asked.isEmpty()), 20000);
        QCOMPARE(asked, QStringList{PromptLog::Question(qPrintable(prompt))});
        // Only the device's refusal needs the device; everything else is refused before sending.
        QCOMPARE(refusedInDialog, password == QLatin1String("admin"));
        QCOMPARE(NvrNetwork().toHex(), before.toHex());
        QCOMPARE(Found()->item(row, 3)->text(), QStringLiteral("127.0.0.4"));
    }
};

QTEST_MAIN(NetworkChangeClientE2E)
#include "NetworkChangeClientE2E.moc"
