// Devices added and edited by a user other than the system manager, in the whole client on an X
// server against the simulator, with the operator's mouse and keys: the user "u2", given the
// device right, adds two devices and renames one; after he signs out and in again all of them are
// his, each under its own id, their full records are in the system manager's data.xml, his own
// data.xml lists each id once, and the system manager's other device is untouched.
#include "ClientE2EFixture.h"

#include "CDeviceAddPage.h"
#include "CDeviceManagePage.h"
#include "CPictureButton.h"
#include "DeviceInfoPage.h"
#include "LoginDialog.h"
#include "ModalStep.h"
#include "PasswordCipher.h"
#include "TipsDlg.h"
#include "UserCardDocument.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QSettings>
#include <QTableWidget>
#include <QToolButton>

namespace {

const char kOtherDevice[] =
    "    <Device ID=\"4\" bIp=\"0\" MAC=\"\" DevName=\"Demo DVR 4ch\" Adress=\"10.0.0.4\" Port=\"8000\" "
    "UserName=\"admin\" PassWord=\"\" TotalChannel=\"4\" DigitChannel=\"0\" AlarmChannel=\"4\" DevFac=\"0\" "
    "DevType=\"1\" OrgID=\"0\" />\n";

// The system manager's data.xml: the DVR (2) and IP camera (3) the user is given, and a device (4)
// he is not given.
QByteArray AdminData(const devsim::DevsimFixture& sim) {
    QByteArray data = SimDevicesData(sim);
    data.insert(data.indexOf("</DeviceInfo>"), kOtherDevice);
    return data;
}

std::vector<devsim::DevsimDeviceSpec> Devices() {
    std::vector<devsim::DevsimDeviceSpec> devices = devsim::DevsimFixture::defaultDevices();
    devsim::DevsimDeviceSpec cam;
    cam.key = "cam";
    cam.name = "Spare IPC";
    cam.kind = "IPC";
    cam.channels = 1;
    cam.alarmInputs = 1;
    cam.mac = "02:00:00:00:01:09";
    devices.push_back(cam);
    return devices;
}

void Type(QLineEdit* edit, const QString& text) {
    QTest::mouseClick(edit, Qt::LeftButton);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The ids of the <Device> elements of a data.xml, in file order.
QList<int> FileIds(const QByteArray& text) {
    QList<int> ids;
    static const QRegularExpression device(QStringLiteral("<Device ID=\"(\\d+)\""));
    for (auto it = device.globalMatch(QString::fromUtf8(text)); it.hasNext();)
        ids << it.next().captured(1).toInt();
    return ids;
}

// The <Device> element of the id in a data.xml, empty when none.
QString FileDevice(const QByteArray& text, int id) {
    const QRegularExpression element(QStringLiteral("<Device ID=\"%1\"[^>]*/>").arg(id));
    return element.match(QString::fromUtf8(text)).captured(0);
}

} // namespace

class UserDevicesClientE2E : public QObject {
    Q_OBJECT
private:
    ClientE2EFixture m_client{Devices()};
    int m_added[2] = {};

    QString UserPath(const QString& relative) const { return m_client.m_tree.Path(QStringLiteral("User/") + relative); }
    CDeviceAddPage* AddPage() const { return m_client.window->DevicePage()->AddPage(); }
    QTableWidget* Managed() const { return ChildNamed<QTableWidget>(AddPage(), "m_tableWidget"); }
    int ManagedRow(int id) const {
        for (int row = 0; row < Managed()->rowCount(); ++row)
            if (Managed()->item(row, 0)->data(CDeviceAddPage::kIdRole).toInt() == id)
                return row;
        return -1;
    }
    int IdNamed(const QString& name) const {
        for (int row = 0; row < Managed()->rowCount(); ++row)
            if (Managed()->item(row, 0)->text() == name)
                return Managed()->item(row, 0)->data(CDeviceAddPage::kIdRole).toInt();
        return 0;
    }
    static void Save(DeviceInfoPage* dialog) {
        QTest::mouseClick(ChildNamed<CPictureButton>(dialog, "m_btnSave"), Qt::LeftButton);
        if (dialog->isVisible())
            dialog->reject();
    }
    // Signs in as u2 through the sign-in dialog and shows the window once his two given devices
    // are online.
    bool SignIn() {
        m_client.window.reset();
        {
            QSettings config(UserPath(QStringLiteral("Config.ini")), QSettings::IniFormat);
            config.setValue(QStringLiteral("Login/User"), QStringLiteral("u2"));
            config.setValue(QStringLiteral("Login/RemeberPW"), true);
            config.setValue(QStringLiteral("Login/AutoLogin"), true);
            config.setValue(QStringLiteral("Login/PW"), EncryptPassword(QStringLiteral("pw2")));
        }
        {
            LoginDialog login;
            if (login.Exec() != 1)
                return false;
        }
        if (DataCenter::GetInstance()->GetCurrentUserName() != QLatin1String("u2") || !m_client.OpenWindow() ||
            !m_client.ShowOnScreen())
            return false;
        QTest::mouseClick(ChildNamed<QToolButton>(m_client.window.get(), "tabpage_DevManage"), Qt::LeftButton);
        return QTest::qWaitFor([this] { return m_client.window->DevicePage() && AddPage()->isVisible(); }, 10000);
    }
    bool Add(const QString& name, int port) {
        ModalStep<DeviceInfoPage> modal([&](DeviceInfoPage* dialog) {
            Type(ChildNamed<QLineEdit>(dialog, "m_devName"), name);
            Type(ChildNamed<QLineEdit>(dialog, "m_devIp"), QStringLiteral("127.0.0.1"));
            Type(ChildNamed<QLineEdit>(dialog, "m_devPort"), QString::number(port));
            Type(ChildNamed<QLineEdit>(dialog, "m_userName"), QStringLiteral("admin"));
            Type(ChildNamed<QLineEdit>(dialog, "m_passWord"), QStringLiteral("admin"));
            Save(dialog);
        });
        QTest::mouseClick(ChildNamed<CPictureButton>(AddPage(), "m_btnAdd"), Qt::LeftButton);
        return modal.Seen();
    }

private slots:
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        TipsDlg::SetTestAnswer(1);
        QString error;
        QVERIFY2(m_client.StartSimulator(&error), qPrintable(error));
        QVERIFY2(m_client.Install(AdminData(m_client.m_sim).constData(), &error), qPrintable(error));
        QVERIFY(QDir().mkpath(UserPath(QStringLiteral("u2"))));
        UserCardDocument card;
        card.UserName = "u2";
        card.UserPassword = EncryptPassword(QStringLiteral("pw2")).toLatin1();
        card.UserPower = 255;
        QCOMPARE(card.SaveFile(UserPath(QStringLiteral("u2/userinfo.xml")).toUtf8()), 0);
        QFile own(UserPath(QStringLiteral("u2/data.xml")));
        QVERIFY(own.open(QIODevice::WriteOnly));
        own.write("<DeviceInfo>\n    <Device ID=\"2\" />\n    <Device ID=\"3\" />\n</DeviceInfo>\n");
        own.close();
        QVERIFY(SignIn());
    }
    void cleanupTestCase() {
        m_client.window.reset();
        TipsDlg::ClearTestAnswer();
    }

    void addsAndARenameAreKeptUnderFreshIds() {
        const QString otherBefore = FileDevice(ReadFile(UserPath(QStringLiteral("admin/data.xml"))), 4);
        QVERIFY(!otherBefore.isEmpty());
        const struct {
            const char* name;
            const char* device;
        } adds[] = {{"PowCam", "nvr"}, {"PowCam2", "cam"}};
        for (int i = 0; i < 2; ++i) {
            QVERIFY(Add(QLatin1String(adds[i].name), m_client.m_sim.devicePort(adds[i].device)));
            QTRY_VERIFY(IdNamed(QLatin1String(adds[i].name)) > 0);
            m_added[i] = IdNamed(QLatin1String(adds[i].name));
        }
        // Each add under an id of its own; the given devices stay listed.
        QVERIFY(m_added[0] != m_added[1]);
        for (int id : {ClientE2EFixture::kDvr, ClientE2EFixture::kCamera, m_added[0], m_added[1]})
            QVERIFY2(ManagedRow(id) >= 0, qPrintable(QString::number(id)));
        for (int id : m_added)
            QVERIFY(id != 2 && id != 3 && id != 4);

        // The first renamed through Modify.
        const int row = ManagedRow(m_added[0]);
        QTableWidget* table = Managed();
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(row, 1)).center());
        ModalStep<DeviceInfoPage> modal([](DeviceInfoPage* dialog) {
            Type(ChildNamed<QLineEdit>(dialog, "m_devName"), QStringLiteral("PowCam renamed"));
            Save(dialog);
        });
        QTest::mouseClick(ChildNamed<CPictureButton>(AddPage(), "m_btnEdit"), Qt::LeftButton);
        QVERIFY(modal.Seen());
        QTRY_COMPARE(IdNamed(QStringLiteral("PowCam renamed")), m_added[0]);

        // Signed out and in again: all four are his, the added ones log in.
        QVERIFY(SignIn());
        QCOMPARE(DataCenter::GetInstance()->GetDeviceIds(),
                 (QList<int>{ClientE2EFixture::kDvr, ClientE2EFixture::kCamera, m_added[0], m_added[1]}));
        QCOMPARE(IdNamed(QStringLiteral("PowCam renamed")), m_added[0]);
        QCOMPARE(IdNamed(QStringLiteral("PowCam2")), m_added[1]);
        for (int id : m_added)
            QTRY_COMPARE_WITH_TIMEOUT(DataCenter::GetInstance()->GetDeviceStatus(id), 2, 30000);

        // The files: the full records in the system manager's, each id once in his.
        const QByteArray admin = ReadFile(UserPath(QStringLiteral("admin/data.xml")));
        QCOMPARE(FileIds(admin), (QList<int>{2, 3, 4, m_added[0], m_added[1]}));
        QVERIFY(FileDevice(admin, m_added[0]).contains(QStringLiteral("DevName=\"PowCam renamed\"")));
        QVERIFY(FileDevice(admin, m_added[1])
                    .contains(QStringLiteral("Port=\"%1\"").arg(m_client.m_sim.devicePort("cam"))));
        QCOMPARE(FileDevice(admin, 4), otherBefore);
        QCOMPARE(FileIds(ReadFile(UserPath(QStringLiteral("u2/data.xml")))),
                 (QList<int>{2, 3, m_added[0], m_added[1]}));
    }
};

QTEST_MAIN(UserDevicesClientE2E)
#include "UserDevicesClientE2E.moc"
