// The users tab of the whole client on an X server, against the simulator: the system manager adds
// the user u1 with two of the three simulated devices and the playback right through the page's
// buttons and tree; the client then signs in again automatically as u1 and shows exactly those two
// devices, which log in, with the playback tab and without the users tab. Captures stay in
// client_e2e/.
#include "ClientE2EFixture.h"

#include "CDeviceTreeWidget.h"
#include "CMyFilterTreeView.h"
#include "CPersonnelManagePage.h"
#include "CPictureButton.h"
#include "CRTMonitorOption.h"
#include "CUserDeviceModel.h"
#include "CUserInfoWidget.h"
#include "LoginDialog.h"
#include "ModalStep.h"
#include "PasswordCipher.h"
#include "PromptLog.h"
#include "ScreenSamples.h"
#include "TipsDlg.h"

#include <QLineEdit>
#include <QSettings>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>

namespace {

// The simulator's DVR (2) and IP camera (3) as the fixture lists them, and its NVR as device 4.
QByteArray ThreeDevices(const devsim::DevsimFixture& sim) {
    QByteArray data = SimDevicesData(sim);
    const QByteArray nvr = QStringLiteral("    <Device ID=\"4\" bIp=\"0\" MAC=\"\" DevName=\"Test NVR\" "
                                          "Adress=\"127.0.0.1\" Port=\"%1\" UserName=\"admin\" PassWord=\"admin\" "
                                          "TotalChannel=\"4\" DigitChannel=\"4\" AlarmChannel=\"0\" DevFac=\"0\" "
                                          "DevType=\"4\" OrgID=\"0\" />\n")
                               .arg(sim.devicePort("nvr"))
                               .toUtf8();
    // Inserting in front of the closing tag keeps the NVR inside the device list and behind the
    // fixture's devices, which gives the tree order DVR, IPC, NVR checked later.
    data.insert(data.indexOf("</DeviceInfo>"), nvr);
    return data;
}

QPoint Centre(const QWidget* widget) {
    return widget->mapToGlobal(widget->rect().center());
}

} // namespace

// Qt Test runs the slots in the order of their declaration, and the second test needs the first:
// it signs in with the account files that systemManagerAddsAUser leaves in the installation held
// by m_client.
class UserManageClientE2E : public QObject {
    Q_OBJECT
private:
    ClientE2EFixture m_client;
    std::unique_ptr<PromptLog> m_prompts;

    // The result can be null until the users tab has been clicked, so the first use after that
    // click waits for a page that exists and is visible.
    CPersonnelManagePage* Page() const { return m_client.window->PersonnelPage(); }
    template <class T> T* PageChild(const char* name) const { return ChildNamed<T>(Page(), name); }
    template <class T> T* WindowChild(const char* name) const { return ChildNamed<T>(m_client.window.get(), name); }
    // The check box of a row of the rights tree on the X screen.
    QPoint CheckBoxOf(QTreeView* view, const QString& path) const {
        // visualRect needs a row that is laid out; under a collapsed parent it is empty, hence the
        // expandAll before the first call.
        const QModelIndex index = IndexAt(*view->model(), path);
        const QRect row = view->visualRect(index);
        // The indicator starts one focus margin plus a pixel from the left of the row. With left
        // 20, a focus margin of 2 and an indicator 13 wide, x becomes 20 + 3 + 6 = 29, the middle
        // of the box.
        const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        const int box = view->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, view);
        // visualRect answers in viewport coordinates, so the viewport does the mapping; mapping
        // through the view would ignore its frame.
        return view->viewport()->mapToGlobal(QPoint(row.left() + margin + box / 2, row.center().y()));
    }
    QString UserPath(const QString& relative) const { return m_client.m_tree.Path(QStringLiteral("User/") + relative); }

private slots:
    void initTestCase() {
        // The clicks go to an X screen, so a run on another Qt platform such as offscreen stops
        // here and not later in a timeout.
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        TipsDlg::SetTestAnswer(1);
        m_prompts = std::make_unique<PromptLog>();
        QString error;
        // The simulator comes first because ThreeDevices writes its NVR port into the device data
        // that Install receives.
        QVERIFY2(m_client.StartSimulator(&error), qPrintable(error));
        QVERIFY2(m_client.Install(ThreeDevices(m_client.m_sim).constData(), &error), qPrintable(error));
    }
    void cleanupTestCase() {
        m_prompts.reset();
        TipsDlg::ClearTestAnswer();
    }

    void systemManagerAddsAUser() {
        QVERIFY(m_client.OpenWindow());
        QVERIFY(m_client.ShowOnScreen());
        auto* usersTab = WindowChild<QToolButton>("tabpage_PersonnelManage");
        QVERIFY(usersTab->isVisible());
        QVERIFY(XClick(Centre(usersTab), 1));
        QTRY_VERIFY_WITH_TIMEOUT(Page() && Page()->isVisible(), 20000);
        auto* add = PageChild<QToolButton>("m_btnAdd");
        QTRY_VERIFY_WITH_TIMEOUT(add->isVisible(), 20000);
        QVERIFY(XClick(Centre(add), 1));
        QTRY_VERIFY_WITH_TIMEOUT(PageChild<QWidget>("m_editWidget")->isVisible(), 20000);

        // Qt Test sends the keys straight to the named fields, whatever widget has the X keyboard
        // focus; the buttons and check boxes are clicked on the screen.
        QTest::keyClicks(PageChild<QLineEdit>("m_editUserName"), QStringLiteral("u1"));
        QTest::keyClicks(PageChild<QLineEdit>("m_edPassword"), QStringLiteral("pw1"));
        QTest::keyClicks(PageChild<QLineEdit>("m_edPasswordCheck"), QStringLiteral("pw1"));
        auto* tree = PageChild<QTreeView>("m_deviceTree");
        QVERIFY(tree->isEnabled());
        tree->expandAll();
        QCOMPARE(DumpTree(*tree->model()), QStringLiteral("Root{Test DVR,Test IPC,Test NVR}"));
        for (const char* device : {"Root/Test DVR", "Root/Test IPC"}) {
            QVERIFY(XClick(CheckBoxOf(tree, QLatin1String(device)), 1));
            // X events arrive asynchronously, so the loop waits for the new check state before it
            // aims at the next box.
            QTRY_COMPARE_WITH_TIMEOUT(IndexAt(*tree->model(), QLatin1String(device)).data(Qt::CheckStateRole).toInt(),
                                      int(Qt::Checked), 20000);
        }
        // The checked ids must have reached the edit card before OK is clicked; the NVR, device 4,
        // stays unchecked and must be absent.
        QTRY_COMPARE_WITH_TIMEOUT(Page()->EditCard()->DeviceIds(), (QList<long>{2, 3}), 20000);
        auto* playback = PageChild<CPictureButton>("m_btnPlayback");
        QVERIFY(XClick(Centre(playback), 1));
        QTRY_VERIFY_WITH_TIMEOUT(playback->isChecked(), 20000);
        ScreenSamples::CaptureScreen(QStringLiteral("users-adding"));
        QVERIFY(XClick(Centre(PageChild<QToolButton>("m_btnOk")), 1));
        QTRY_VERIFY_WITH_TIMEOUT(!Page()->Cards().isEmpty(), 20000);
        QVERIFY2(m_prompts->Take().isEmpty(), "no prompt while adding");
        QCOMPARE(Page()->Cards().first()->UserCard().UserName, QByteArray("u1"));
        ScreenSamples::CaptureScreen(QStringLiteral("users-added"));
        QVERIFY(QFileInfo::exists(UserPath(QStringLiteral("u1/userinfo.xml"))));
        QVERIFY(QFileInfo::exists(UserPath(QStringLiteral("u1/data.xml"))));
    }

    void theUserSignsInAutomatically() {
        m_client.window.reset();
        {
            // The block ends the life of the QSettings object, whose destructor writes pending
            // values; without it the login dialog could read a file that lacks them.
            QSettings config(UserPath(QStringLiteral("Config.ini")), QSettings::IniFormat);
            config.setValue(QStringLiteral("Login/User"), QStringLiteral("u1"));
            config.setValue(QStringLiteral("Login/RemeberPW"), true);
            config.setValue(QStringLiteral("Login/AutoLogin"), true);
            config.setValue(QStringLiteral("Login/PW"), EncryptPassword(QStringLiteral("pw1")));
        }
        {
            LoginDialog login;
            // Nothing is typed here: Exec has to return 1 from the stored name, password and flags
            // alone.
            QCOMPARE(login.Exec(), 1);
        }
        QCOMPARE(DataCenter::GetInstance()->GetCurrentUserName(), QStringLiteral("u1"));
        QVERIFY2(m_client.OpenWindow(), "the two devices of u1 log in");
        QVERIFY(m_client.ShowOnScreen());
        // Channels are left out of the dump, so the text compares devices alone, and the NVR that
        // u1 was not given must not appear.
        QCOMPARE(DumpTree(*m_client.window->MonitorOption()->DeviceTree()->View()->model(), DumpNoChannels),
                 QStringLiteral("Root{Test DVR,Test IPC}"));
        QVERIFY(WindowChild<QToolButton>("tabpage_PlayBack")->isVisible());
        QVERIFY(!WindowChild<QToolButton>("tabpage_PersonnelManage")->isVisible());
        ScreenSamples::CaptureScreen(QStringLiteral("users-signed-in"));
        QVERIFY2(m_prompts->Take().isEmpty(), "no prompt while signing in");
    }
};

QTEST_MAIN(UserManageClientE2E)
#include "UserManageClientE2E.moc"
