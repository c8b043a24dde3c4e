// Editing and adding managed devices in the whole client on an X server, against the simulated
// devices through the real native adapter, with the operator's mouse and keys: choosing the maker
// again while editing keeps where and how the DVR answers, so it stays online; the port of an
// edited device can be typed, a wrong one loses the DVR and the right one typed back brings it
// back (its logins read at the simulator); an address written with leading zeros is the same
// device as the one stored, and a new device typed so is stored in normal form and logs in.
#include "ClientE2EFixture.h"

#include "CDeviceAddPage.h"
#include "CDeviceManagePage.h"
#include "CPictureButton.h"
#include "DeviceInfoPage.h"
#include "ModalStep.h"
#include "PasswordCipher.h"
#include "PromptLog.h"
#include "RecordText.h"
#include "TipsDlg.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>
#include <QToolButton>

#include <functional>
#include <string>

namespace {

// Clears the field and types the text, as the operator does.
void Type(QLineEdit* edit, const QString& text) {
    QTest::mouseClick(edit, Qt::LeftButton);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

// The maker chosen again in the model list: its list opened and the current entry taken with the
// keyboard.
void ChooseModelAgain(QComboBox* models) {
    models->setFocus();
    QTest::keyClick(models, Qt::Key_Down, Qt::AltModifier);
    QTRY_VERIFY(models->view()->isVisible());
    QTest::keyClick(models->view(), Qt::Key_Return);
    QTRY_VERIFY(!models->view()->isVisible());
}

struct StoredDevice {
    QString address;
    int port = 0;
    QString user;
    QString password;
};

StoredDevice Stored(int id) {
    StoredDevice stored;
    DEVICE_INFO* device = DataCenter::GetInstance()->GetDevice(id);
    if (!device)
        return stored;
    stored.address = RecordText(device->Adress, sizeof device->Adress);
    stored.port = device->Port;
    stored.user = RecordText(device->UserName, sizeof device->UserName);
    stored.password = DecipherSecret(RecordText(device->PassWord, sizeof device->PassWord));
    DataCenter::ReleaseDevice(device);
    return stored;
}

} // namespace

class DeviceEditClientE2E : public QObject {
    Q_OBJECT
private:
    ClientE2EFixture m_client;
    std::unique_ptr<PromptLog> m_prompts;

    CDeviceAddPage* AddPage() const { return m_client.window->DevicePage()->AddPage(); }
    QTableWidget* Managed() const { return ChildNamed<QTableWidget>(AddPage(), "m_tableWidget"); }
    int ManagedRow(int id) const {
        for (int row = 0; row < Managed()->rowCount(); ++row)
            if (Managed()->item(row, 0)->data(CDeviceAddPage::kIdRole).toInt() == id)
                return row;
        return -1;
    }
    int Status(int id) const { return DataCenter::GetInstance()->GetDeviceStatus(id); }
    int SimLogins(const char* key) {
        const std::string answer = m_client.m_sim.command(std::string("logins ") + key);
        return answer.rfind("OK ", 0) == 0 ? std::stoi(answer.substr(3)) : -1;
    }
    // The device's managed row pressed with the mouse, then Modify; the step runs in the dialog.
    bool Modify(int id, std::function<void(DeviceInfoPage*)> step) {
        const int row = ManagedRow(id);
        if (row < 0)
            return false;
        QTableWidget* table = Managed();
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(row, 1)).center());
        ModalStep<DeviceInfoPage> modal(std::move(step));
        QTest::mouseClick(ChildNamed<CPictureButton>(AddPage(), "m_btnEdit"), Qt::LeftButton);
        return modal.Seen();
    }
    static void Save(DeviceInfoPage* dialog) {
        QTest::mouseClick(ChildNamed<CPictureButton>(dialog, "m_btnSave"), Qt::LeftButton);
    }

private slots:
    void initTestCase() {
        m_prompts = std::make_unique<PromptLog>();
        TipsDlg::SetTestAnswer(1);
        QString error;
        QVERIFY2(m_client.StartOnScreen(&error), qPrintable(error));
        QTest::mouseClick(ChildNamed<QToolButton>(m_client.window.get(), "tabpage_DevManage"), Qt::LeftButton);
        QTRY_VERIFY(m_client.window->DevicePage() && AddPage()->isVisible());
        QVERIFY(ManagedRow(ClientE2EFixture::kDvr) >= 0);
    }
    void cleanupTestCase() {
        m_client.window.reset();
        TipsDlg::ClearTestAnswer();
        m_prompts.reset();
    }

    // The maker names the adapter, not where and how the device answers: the DVR keeps its port and
    // password and stays online.
    void makerChosenAgainKeepsWhereTheDeviceAnswers() {
        const int port = m_client.m_sim.devicePort("dvr");
        QCOMPARE(Stored(ClientE2EFixture::kDvr).port, port);
        m_prompts->Take();
        bool shown = false;
        QVERIFY(Modify(ClientE2EFixture::kDvr, [&](DeviceInfoPage* dialog) {
            QCOMPARE(dialog->Mode(), int(DeviceInfoPage::ModeEdit));
            ChooseModelAgain(ChildNamed<QComboBox>(dialog, "m_cmbDevModel"));
            // What the operator sees stays as it was.
            QCOMPARE(ChildNamed<QLineEdit>(dialog, "m_devPort")->text(), QString::number(port));
            QCOMPARE(ChildNamed<QLineEdit>(dialog, "m_userName")->text(), QStringLiteral("admin"));
            QCOMPARE(ChildNamed<QLineEdit>(dialog, "m_devIp")->text(), QStringLiteral("127.0.0.1"));
            shown = true;
            Save(dialog);
            if (dialog->isVisible())
                dialog->reject();
        }));
        QVERIFY(shown);
        const StoredDevice stored = Stored(ClientE2EFixture::kDvr);
        QCOMPARE(stored.port, port);
        QCOMPARE(stored.password, QStringLiteral("admin"));
        QCOMPARE(stored.user, QStringLiteral("admin"));
        QCOMPARE(stored.address, QStringLiteral("127.0.0.1"));
        QVERIFY(m_prompts->Take().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(Status(ClientE2EFixture::kDvr), 2, 30000);
    }

    // The port of an edited device is typed: a wrong one loses the DVR, the right one typed back
    // brings it back.
    void portOfAnEditedDeviceCanBeGivenBack() {
        const int port = m_client.m_sim.devicePort("dvr");
        const int wrong = m_client.m_sim.devicePort("ipc") + 7; // nothing listens there
        QVERIFY(Modify(ClientE2EFixture::kDvr, [&](DeviceInfoPage* dialog) {
            auto* field = ChildNamed<QLineEdit>(dialog, "m_devPort");
            QVERIFY(field->isEnabled());
            Type(field, QString::number(wrong));
            Save(dialog);
            if (dialog->isVisible())
                dialog->reject();
        }));
        QCOMPARE(Stored(ClientE2EFixture::kDvr).port, wrong);
        QTRY_VERIFY_WITH_TIMEOUT(Status(ClientE2EFixture::kDvr) != 2, 30000);

        const int loginsBefore = SimLogins("dvr");
        QVERIFY(loginsBefore >= 0);
        QVERIFY(Modify(ClientE2EFixture::kDvr, [&](DeviceInfoPage* dialog) {
            Type(ChildNamed<QLineEdit>(dialog, "m_devPort"), QString::number(port));
            Save(dialog);
            if (dialog->isVisible())
                dialog->reject();
        }));
        QCOMPARE(Stored(ClientE2EFixture::kDvr).port, port);
        QTRY_COMPARE_WITH_TIMEOUT(Status(ClientE2EFixture::kDvr), 2, 30000);
        // The DVR took a login again at its own port.
        QVERIFY(SimLogins("dvr") > loginsBefore);
        QCOMPARE(Stored(ClientE2EFixture::kDvr).password, QStringLiteral("admin"));
    }

    // "127.000.000.001" is the stored DVR's address: the add is refused; a device typed so at
    // another port is stored as 127.0.0.1 and logs in there.
    void addressesAreComparedAndStoredInNormalForm() {
        const QString zeros = QStringLiteral("127.000.000.001");
        const auto add = [&](const QString& name, int port) {
            ModalStep<DeviceInfoPage> modal([&](DeviceInfoPage* dialog) {
                QCOMPARE(dialog->Mode(), int(DeviceInfoPage::ModeNew));
                Type(ChildNamed<QLineEdit>(dialog, "m_devName"), name);
                Type(ChildNamed<QLineEdit>(dialog, "m_devIp"), zeros);
                Type(ChildNamed<QLineEdit>(dialog, "m_devPort"), QString::number(port));
                Type(ChildNamed<QLineEdit>(dialog, "m_userName"), QStringLiteral("admin"));
                Type(ChildNamed<QLineEdit>(dialog, "m_passWord"), QStringLiteral("admin"));
                Save(dialog);
                if (dialog->isVisible())
                    dialog->reject();
            });
            QTest::mouseClick(ChildNamed<CPictureButton>(AddPage(), "m_btnAdd"), Qt::LeftButton);
            return modal.Seen();
        };
        m_prompts->Take();
        const int rows = Managed()->rowCount();
        QVERIFY(add(QStringLiteral("DVR again"), m_client.m_sim.devicePort("dvr")));
        QCOMPARE(m_prompts->Take(),
                 QStringList{CInitLanguage::GetInstance()->GetText(QStringLiteral("Dev.Dev manage")) +
                             QStringLiteral(": ") +
                             CInitLanguage::GetInstance()->GetText(
                                 QStringLiteral("Tip.The device name or the devIp has already exist!"))});
        QCOMPARE(Managed()->rowCount(), rows);

        const int nvrLogins = SimLogins("nvr");
        QVERIFY(add(QStringLiteral("NVR"), m_client.m_sim.devicePort("nvr")));
        QTRY_COMPARE(Managed()->rowCount(), rows + 1);
        int id = 0;
        for (int row = 0; row < Managed()->rowCount(); ++row)
            if (Managed()->item(row, 0)->text() == QLatin1String("NVR"))
                id = Managed()->item(row, 0)->data(CDeviceAddPage::kIdRole).toInt();
        QVERIFY(id > 0);
        QCOMPARE(Stored(id).address, QStringLiteral("127.0.0.1"));
        QCOMPARE(Managed()->item(ManagedRow(id), 3)->text(), QStringLiteral("127.0.0.1"));
        QTRY_COMPARE_WITH_TIMEOUT(Status(id), 2, 30000);
        QVERIFY(SimLogins("nvr") > nvrLogins);
    }
};

QTEST_MAIN(DeviceEditClientE2E)
#include "DeviceEditClientE2E.moc"
