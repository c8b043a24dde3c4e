// The device-management tab of the whole client on an X server, against a simulated IP camera
// through the real native adapter: a LAN search lists the camera; a network change through
// request 274 is refused with a wrong password and applied with the right one (the camera's kept
// settings read back changed, the found row follows); the camera is then added through the device
// info dialog, shows in the managed table and the device tree, and logs in. Prompts answer through
// the prompt's test seam; captures stay in client_e2e/.
#include "ClientE2EFixture.h"

#include "CChangeDeviceNetWidget.h"
#include "CDeviceAddPage.h"
#include "CDeviceManagePage.h"
#include "CPictureButton.h"
#include "DeviceInfoPage.h"
#include "DeviceNetworkRecords.h"
#include "ModalStep.h"
#include "PromptLog.h"
#include "RuntimeState.h"
#include "ScreenSamples.h"
#include "TipsDlg.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTableWidget>
#include <QToolButton>

#include <cstring>

namespace {

// The simulated IP camera only: one answer of the native maker.
std::vector<devsim::DevsimDeviceSpec> CameraOnly() {
    return {devsim::DevsimFixture::defaultDevices()[1]};
}

} // namespace

class DeviceManageClientE2E : public QObject {
    Q_OBJECT
private:
    ClientE2EFixture m_client{CameraOnly()};
    std::unique_ptr<PromptLog> m_prompts;
    int m_port = 0;
    QString m_address; // where the camera answers the search from

    CDeviceAddPage* AddPage() const { return m_client.window->DevicePage()->AddPage(); }
    QTableWidget* Found() const { return ChildNamed<QTableWidget>(AddPage(), "m_searchtableWidget"); }
    QTableWidget* Managed() const { return ChildNamed<QTableWidget>(AddPage(), "m_tableWidget"); }
    // The found row of the camera (its MAC), or -1.
    int CameraRow() const {
        for (int row = 0; row < Found()->rowCount(); ++row)
            if (Found()->item(row, 5)->text() == QLatin1String(CameraOnly()[0].mac.c_str()))
                return row;
        return -1;
    }
    // Searches the LAN again and waits for the camera's row.
    void Search() {
        auto* search = ChildNamed<CPictureButton>(AddPage(), "m_btnsearch");
        search->click();
        QTRY_VERIFY_WITH_TIMEOUT(search->isEnabled() && CameraRow() >= 0, 30000);
    }
    // Changes the camera's network through the dialog with the password; mask 255.255.0.0,
    // gateway 127.0.0.254 and the port given.
    void ChangeNetwork(const QString& password, int port) {
        const int row = CameraRow();
        QVERIFY(row >= 0);
        Found()->setCurrentCell(row, 3);
        ModalStep<CChangeDeviceNetWidget> step([password, port](CChangeDeviceNetWidget* dialog) {
            ChildNamed<QLineEdit>(dialog, "m_edPassWord")->setText(password);
            ChildNamed<QLineEdit>(dialog, "m_edSubMask")->setText(QStringLiteral("255.255.0.0"));
            ChildNamed<QLineEdit>(dialog, "m_edGateWay")->setText(QStringLiteral("127.0.0.254"));
            ChildNamed<QLineEdit>(dialog, "m_edTCP")->setText(QString::number(port));
            ChildNamed<QAbstractButton>(dialog, "m_btnOk")->click();
        });
        ChildNamed<QAbstractButton>(AddPage(), "m_btnchgDevNet")->click();
        QVERIFY(step.Seen());
    }

private slots:
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        m_prompts = std::make_unique<PromptLog>();
        TipsDlg::SetTestAnswer(1);
        QString error;
        QVERIFY2(m_client.StartWithoutDevices(&error), qPrintable(error));
        // The native adapter's LAN search asks the simulator's search port.
        m_client.m_sim.exportPorts();
        m_port = m_client.m_sim.devicePort(CameraOnly()[0].key);
        QVERIFY(m_port > 0);
        m_client.window = std::make_unique<CMainWidget>();
        QVERIFY(m_client.ShowOnScreen());
        ChildNamed<QToolButton>(m_client.window.get(), "tabpage_DevManage")->click();
        QVERIFY(m_client.window->DevicePage());
        QCOMPARE(m_client.window->CurrentCenterPage(), m_client.window->DevicePage());
    }
    void cleanupTestCase() {
        m_client.window.reset();
        TipsDlg::ClearTestAnswer();
        m_prompts.reset();
    }

    void searchListsTheCamera() {
        Search();
        const int row = CameraRow();
        m_address = Found()->item(row, 3)->text();
        QVERIFY2(m_address.startsWith(QLatin1String("127.")), qPrintable(m_address));
        QCOMPARE(Found()->item(row, 4)->text(), QString::number(m_port));
        QVERIFY(Found()->item(row, 0)->flags() != Qt::NoItemFlags);
    }

    void networkChangeNeedsThePassword() {
        m_prompts->Take();
        const int row = CameraRow();
        QVERIFY(row >= 0);
        ChangeNetwork(QStringLiteral("wrong"), m_port + 1000);
        QStringList asked;
        QTRY_VERIFY_WITH_TIMEOUT((asked += m_prompts->Take(), !asked.isEmpty()), 30000);
        // Told as a login the device did not take.
        QCOMPARE(asked, QStringList{PromptLog::Question(
                            "Tip.The device did not take the login (check the user name and password): nothing was changed.")});
        QCOMPARE(Found()->item(row, 4)->text(), QString::number(m_port));
    }

    void networkChangeIsApplied() {
        m_prompts->Take();
        const int row = CameraRow();
        QVERIFY(row >= 0);
        const int newPort = m_port + 1000;
        ChangeNetwork(QStringLiteral("admin"), newPort);
        QTRY_COMPARE_WITH_TIMEOUT(Found()->item(row, 4)->text(), QString::number(newPort), 30000);
        // The name cell shows the address; no error prompt came.
        QCOMPARE(Found()->item(row, 0)->text(), m_address);
        QVERIFY(m_prompts->Take().isEmpty());
        // The camera keeps the new settings and reports them to the next search (a change over a
        // login does not move its listener).
        Search();
        DeviceSearchResult answer{};
        std::strcpy(answer.address, m_address.toLatin1().constData());
        QCOMPARE(DataCenter::GetInstance()->GetSearchResultByAddress(&answer), 0);
        NetCommonLayout block;
        std::memcpy(&block, &answer.netConfig, sizeof block);
        const uint8_t mask[4] = {255, 255, 0, 0};
        const uint8_t gateway[4] = {127, 0, 0, 254};
        QVERIFY2(std::memcmp(block.netmask, mask, 4) == 0,
                 qPrintable(QStringLiteral("mask %1.%2").arg(block.netmask[0]).arg(block.netmask[1])));
        QVERIFY(std::memcmp(block.gateway, gateway, 4) == 0);
        // It answers with the port it listens on.
        QCOMPARE(answer.port, m_port);
    }

    void addedThroughTheInfoDialogLogsIn() {
        const int row = CameraRow();
        QVERIFY(row >= 0);
        Found()->item(row, 0)->setCheckState(Qt::Checked);
        const int port = m_port;
        ModalStep<DeviceInfoPage> step([port](DeviceInfoPage* dialog) {
            QCOMPARE(dialog->Mode(), int(DeviceInfoPage::ModeFound));
            // The camera still listens where it did; the operator puts its port back.
            ChildNamed<QLineEdit>(dialog, "m_devPort")->setText(QString::number(port));
            ChildNamed<QLineEdit>(dialog, "m_passWord")->setText(QStringLiteral("admin"));
            ChildNamed<QAbstractButton>(dialog, "m_btnSave")->click();
        });
        ChildNamed<QAbstractButton>(AddPage(), "m_btnadd_all")->click();
        QVERIFY(step.Seen());
        QCOMPARE(Found()->item(row, 0)->flags(), Qt::ItemFlags(Qt::NoItemFlags));
        QCOMPARE(Managed()->rowCount(), 1);
        QCOMPARE(Managed()->item(0, 3)->text(), m_address);
        QCOMPARE(Managed()->item(0, 4)->text(), QString::number(m_port));
        const int id = Managed()->item(0, 0)->data(CDeviceAddPage::kIdRole).toInt();
        QVERIFY(id > 0);
        QTRY_VERIFY_WITH_TIMEOUT(LiveTreeItem(id) != nullptr, 20000);
        QTRY_VERIFY2_WITH_TIMEOUT(
            DataCenter::GetInstance()->GetDeviceStatus(id) == 2,
            qPrintable(QStringLiteral("status %1").arg(DataCenter::GetInstance()->GetDeviceStatus(id))), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(HasTreeIcon(LiveTreeItem(id), 3, 0), 20000);
        QTest::qWait(300);
        ScreenSamples::CaptureScreen(QStringLiteral("management-device-page"));
    }
};

QTEST_MAIN(DeviceManageClientE2E)
#include "DeviceManageClientE2E.moc"
