// The device network dialog and the device-add page's network change of a found device: the
// dialog's fields, the records of request 274, the reply's handling and the dialog's add mode.
#include "CChangeDeviceNetWidget.h"
#include "CConfigureHandle.h"
#include "CDeviceAddPage.h"
#include "DataCenter.h"
#include "DeviceOperationsDouble.h"
#include "DeviceTreeFixture.h"
#include "MainWindowHost.h"
#include "ModalStep.h"
#include "PromptLog.h"
#include "RecordingHost.h"
#include "SdkInfo.h"
#include "TipsDlg.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QtTest>

#include <cstring>
#include <memory>

namespace {

// Builds one search answer as a device would give it. The record starts zeroed, and the strings
// are copied without a length check, so the names and addresses passed in have to fit its fields.
DeviceSearchResult Answer(const char* name, const char* address, int port, int fac) {
    DeviceSearchResult answer{};
    std::strcpy(answer.name, name);
    std::strcpy(answer.address, address);
    std::strcpy(answer.userName, "admin");
    std::strcpy(answer.password, "answer-pw");
    // The MAC varies with the maker alone: 10 gives 02:00:00:00:0a:01, and the two answers of
    // maker 0 share one MAC. Rows are therefore looked up by address.
    std::snprintf(answer.mac, sizeof answer.mac, "02:00:00:00:%02x:01", fac);
    answer.port = port;
    answer.fac = fac;
    answer.deviceKind = 2;
    NetCommonLayout block{};
    const uint8_t mask[4] = {255, 255, 254, 0};
    const uint8_t gateway[4] = {10, 5, 1, 254};
    std::memcpy(block.netmask, mask, 4);
    std::memcpy(block.gateway, gateway, 4);
    std::memcpy(&answer.netConfig, &block, sizeof block);
    return answer;
}

// A line edit of the dialog.
QLineEdit* Edit(QWidget* dialog, const char* name) {
    return ChildNamed<QLineEdit>(dialog, name);
}

} // namespace

// Follows a network change through the page: a row is selected, the dialog is filled and
// confirmed, and the resulting command lands in m_host instead of the main window. No device
// answers, so the reply tests turn the posted command into a reply and hand it back to the page.
// Install() rebuilds the page and the store for each test, while host, double and prompt log stay
// registered throughout.
class NetworkChangeTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DeviceTreeFixture> m_fixture;
    std::unique_ptr<CDeviceAddPage> m_page;
    RecordingHost m_host;
    DeviceOperationsDouble m_operations;
    std::unique_ptr<PromptLog> m_prompts;

    // The device-tree store with makers 0, 4 and 10 and four answers: maker 0, 4, 10 and 0.
    void Install() {
        // The page goes before the fixture is replaced and is created again after makers and
        // answers are in the store, so it meets complete data.
        m_page.reset();
        m_fixture = std::make_unique<DeviceTreeFixture>();
        QVERIFY(m_fixture->Install(kDeviceTreeData));
        DataCenter* store = DataCenter::GetInstance();
        DeviceTreeFixture::AddMakers({0, 4, 10});
        store->AddSearchResult(Answer("Lume A", "10.5.0.4", 34567, 0));
        store->AddSearchResult(Answer("Hik B", "10.5.0.5", 8000, 4));
        store->AddSearchResult(Answer("Own C", "10.5.0.6", 34567, 10));
        store->AddSearchResult(Answer("", "10.5.0.7", 34567, 0));
        m_page = std::make_unique<CDeviceAddPage>();
        m_page->resize(900, 600);
        m_page->show();
        m_page->SwitchPage(0);
        // Drops what building and switching the page may have posted, so that a test which counts
        // posts sees its own. The prompts are emptied below for the same reason.
        m_host.TakePosts();
        m_operations = DeviceOperationsDouble();
        m_prompts->Take();
    }
    QTableWidget* Found() { return ChildNamed<QTableWidget>(m_page.get(), "m_searchtableWidget"); }
    // Finds a row by its address in column 3, so the tests do not depend on the table's order. A
    // passing reply rewrites that cell, so the row has to be looked up before the change. qFatal
    // ends the program; the return after it just completes the function.
    int RowOf(const QString& address) {
        for (int row = 0; row < Found()->rowCount(); ++row)
            if (Found()->item(row, 3)->text() == address)
                return row;
        qFatal("no row of %s", qPrintable(address));
        return -1;
    }
    void PressModify() { ChildNamed<QAbstractButton>(m_page.get(), "m_btnchgDevNet")->click(); }
    // Changes the row's device with the dialog: the fields given (null keeps the field) and OK.
    QList<CommandMessage> Change(int row, const char* ip, const char* password, const char* port = nullptr) {
        Found()->setCurrentCell(row, 0);
        // The pointers are captured as they are, which works because the step runs inside
        // PressModify(), before Change() returns. A null pointer leaves the field as the dialog
        // filled it, while an empty string would clear it.
        ModalStep<CChangeDeviceNetWidget> step([=](CChangeDeviceNetWidget* dialog) {
            if (ip)
                Edit(dialog, "m_edIp")->setText(QLatin1String(ip));
            if (password)
                Edit(dialog, "m_edPassWord")->setText(QLatin1String(password));
            if (port)
                Edit(dialog, "m_edTCP")->setText(QLatin1String(port));
            ChildNamed<QAbstractButton>(dialog, "m_btnOk")->click();
            // A change the dialog refuses sends nothing; the dialog is closed so the test goes on.
            if (dialog->isVisible()) {
                // A warning alone does not fail the test. Rejecting the dialog ends its loop, and
                // the empty list of posts then fails the caller's check for exactly one.
                qWarning("the network dialog refused the change");
                dialog->reject();
            }
        });
        PressModify();
        if (!step.Seen())
            qWarning("no network dialog opened");
        return m_host.TakePosts();
    }

private slots:
    void initTestCase() {
        m_prompts = std::make_unique<PromptLog>();
        // Set once for the whole run, as no test in this class changes the answer.
        TipsDlg::SetTestAnswer(1);
        MainWindowHost::Install(&m_host);
        DeviceOperations::Install(&m_operations);
    }
    void cleanupTestCase() {
        // The page is destroyed while the host and the operations double are still registered, so
        // anything it does on the way out still finds them.
        m_page.reset();
        m_fixture.reset();
        DeviceOperations::Install(nullptr);
        MainWindowHost::Install(nullptr);
        TipsDlg::ClearTestAnswer();
        m_prompts.reset();
    }

    void dialogFilledFromAnswer() {
        Install();
        Found()->setCurrentCell(RowOf(QStringLiteral("10.5.0.4")), 0);
        ModalStep<CChangeDeviceNetWidget> step([](CChangeDeviceNetWidget* dialog) {
            QCOMPARE(Edit(dialog, "m_edIp")->text(), QStringLiteral("10.5.0.4"));
            QCOMPARE(Edit(dialog, "m_edTCP")->text(), QStringLiteral("34567"));
            // Mask and gateway come from the raw bytes that Answer() put into netConfig: 255, 255,
            // 254, 0 and 10, 5, 1, 254.
            QCOMPARE(Edit(dialog, "m_edSubMask")->text(), QStringLiteral("255.255.254.0"));
            QCOMPARE(Edit(dialog, "m_edGateWay")->text(), QStringLiteral("10.5.1.254"));
            QCOMPARE(Edit(dialog, "m_edUserName")->text(), QStringLiteral("admin"));
            QVERIFY(!Edit(dialog, "m_edUserName")->isEnabled());
            // The answer's password is never shown.
            QVERIFY(Edit(dialog, "m_edPassWord")->text().isEmpty());
            QCOMPARE(Edit(dialog, "m_edPassWord")->echoMode(), QLineEdit::Password);
            QCOMPARE(ChildNamed<QLabel>(dialog, "m_lbMACinfo")->text(), QStringLiteral("02:00:00:00:00:01"));
            QCOMPARE(ChildNamed<QLabel>(dialog, "m_lbFACinfo")->text(), QStringLiteral("Maker0"));
            // What the device reported is shown as it came, never as markup.
            for (const char* name : {"m_lbMACinfo", "m_lbFACinfo"})
                QCOMPARE(ChildNamed<QLabel>(dialog, name)->textFormat(), Qt::PlainText);
            // For a change the network fields show and the group choice does not; addMode() checks
            // the reverse. isVisibleTo() looks at the hidden state up to the dialog, whether or
            // not the dialog itself is on the screen.
            QVERIFY(ChildNamed<QWidget>(dialog, "groupBox_3")->isVisibleTo(dialog));
            QVERIFY(!ChildNamed<QWidget>(dialog, "comboBox_group")->isVisibleTo(dialog));
            ChildNamed<QAbstractButton>(dialog, "m_btnCancel")->click();
        });
        PressModify();
        QVERIFY(step.Seen());
        // Cancel posts nothing.
        QVERIFY(m_host.TakePosts().isEmpty());
        QVERIFY(m_prompts->Take().isEmpty());
    }

    void okPostsTheChange_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("password");
        // With the field left empty, the request carries the password that came with the search
        // answer, although the dialog does not show it. A typed one replaces it.
        QTest::newRow("kept password") << QString() << QByteArray("answer-pw");
        QTest::newRow("typed password") << QStringLiteral("typed-pw") << QByteArray("typed-pw");
    }
    void okPostsTheChange() {
        QFETCH(QString, typed);
        QFETCH(QByteArray, password);
        Install();
        const int row = RowOf(QStringLiteral("10.5.0.4"));
        Found()->setCurrentCell(row, 0);
        ModalStep<CChangeDeviceNetWidget> step([typed](CChangeDeviceNetWidget* dialog) {
            Edit(dialog, "m_edIp")->setText(QStringLiteral("192.168.100.200"));
            // Typed with 000 at the end and expected below as 0, which shows that the record does
            // not simply copy the field's text.
            Edit(dialog, "m_edSubMask")->setText(QStringLiteral("255.255.255.000"));
            Edit(dialog, "m_edGateWay")->setText(QStringLiteral("192.168.100.1"));
            Edit(dialog, "m_edTCP")->setText(QStringLiteral("8100"));
            Edit(dialog, "m_edPassWord")->setText(typed);
            ChildNamed<QAbstractButton>(dialog, "m_btnOk")->click();
        });
        PressModify();
        QVERIFY(step.Seen());
        const QList<CommandMessage> posts = m_host.TakePosts();
        QCOMPARE(posts.size(), 1);
        const CommandMessage& m = posts[0];
        QCOMPARE(m.code, 274);
        // Kind 0 stands for the request; the reply tests below set kind 1 on a copy of such a
        // message.
        QCOMPARE(m.kind, 0);

        // Zeroed first because the whole record is compared byte by byte, including what lies
        // behind the end of each string. Leftover bytes there would fail the comparison.
        RQ_NET_CONFIGURE expected{};
        std::strcpy(expected.address, "192.168.100.200");
        std::strcpy(expected.netmask, "255.255.255.0");
        std::strcpy(expected.gateway, "192.168.100.1");
        expected.port = 8100;
        // Addresses go in their normal form.
        QVERIFY2(std::memcmp(m.text, &expected, sizeof expected) == 0,
                 QByteArray(m.text, int(sizeof expected)).toHex().constData());
        // Nothing beyond the record.
        for (size_t i = sizeof expected; i < sizeof m.text; ++i)
            QCOMPARE(int(m.text[i]), 0);

        LOGININFO login{};
        login.Row = row;
        login.DevFac = 0;
        std::strcpy(login.Adress, "10.5.0.4");
        login.Port = 34567;
        std::strcpy(login.UserName, "admin");
        // Copies no terminator; the zeroed record supplies it.
        std::memcpy(login.PassWord, password.constData(), size_t(password.size()));
        QVERIFY2(std::memcmp(m.text2, &login, sizeof login) == 0,
                 QByteArray(m.text2, int(sizeof login)).toHex().constData());
        QVERIFY(m_prompts->Take().isEmpty());
    }

    void badFieldsAreRefusedWithTheirPrompt_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("prompt");
        const QString ip = QStringLiteral("Tip.The IP address is wrong.");
        const QString port = QStringLiteral("Tip.The port must be a number from 1 to 65535.");
        QTest::newRow("address 999") << "m_edIp"
                                     << "999.1.1.1" << ip;
        QTest::newRow("address too long") << "m_edIp"
                                          << "192.168.100.2000000000" << ip;
        QTest::newRow("address name") << "m_edIp"
                                      << "camera.local" << ip;
        QTest::newRow("address empty") << "m_edIp"
                                       << "" << ip;
        QTest::newRow("mask") << "m_edSubMask"
                              << "255.255.255.abc"
                              << "Tip.The subnet mask is wrong.";
        // Three parts, a short form that some address parsers accept; the dialog wants all four.
        QTest::newRow("gateway") << "m_edGateWay"
                                 << "10.5.1"
                                 << "Tip.The gateway is wrong.";
        // The answer's subnet is 10.5.0.0/23 with the gateway 10.5.1.254.
        QTest::newRow("mask with a hole") << "m_edSubMask"
                                          << "255.0.255.0"
                                          << "Tip.The subnet mask is wrong.";
        QTest::newRow("gateway outside") << "m_edGateWay"
                                         << "10.6.0.1"
                                         << "Tip.The gateway is not in the subnet of the IP address.";
        QTest::newRow("address broadcast") << "m_edIp"
                                           << "10.5.1.255"
                                           << "Tip.The IP address is the network or broadcast address of its subnet.";
        QTest::newRow("port letters") << "m_edTCP"
                                      << "abc" << port;
        // Above 65535; cut to 16 bits it would become 4464 and look like a valid port.
        QTest::newRow("port too big") << "m_edTCP"
                                      << "70000" << port;
        QTest::newRow("port negative") << "m_edTCP"
                                       << "-1" << port;
        // An empty port has a prompt of its own, unlike text that is no number, so the two cases
        // must stay apart in the dialog.
        QTest::newRow("port empty") << "m_edTCP"
                                    << ""
                                    << "Tip.Port cann't be null";
    }
    void badFieldsAreRefusedWithTheirPrompt() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, prompt);
        Install();
        Found()->setCurrentCell(RowOf(QStringLiteral("10.5.0.4")), 0);
        // One field is changed and the others keep the valid values of the answer, so the prompt
        // can be traced to that field. The log is read inside the step, while the dialog is still
        // open after the refused OK.
        ModalStep<CChangeDeviceNetWidget> step([&](CChangeDeviceNetWidget* dialog) {
            Edit(dialog, qPrintable(field))->setText(text);
            ChildNamed<QAbstractButton>(dialog, "m_btnOk")->click();
            // Told, and the dialog stays for the operator to mend the field.
            QCOMPARE(m_prompts->Take(), QStringList{PromptLog::Question(qPrintable(prompt))});
            QVERIFY(dialog->isVisible());
            ChildNamed<QAbstractButton>(dialog, "m_btnCancel")->click();
        });
        PressModify();
        QVERIFY(step.Seen());
        QVERIFY(m_host.TakePosts().isEmpty());
    }

    void whatStartsNoChange() {
        Install();
        // No selected row: the prompt, no dialog.
        Found()->setCurrentCell(-1, -1);
        ModalStep<CChangeDeviceNetWidget> none([](CChangeDeviceNetWidget* dialog) { dialog->reject(); });
        PressModify();
        // No dialog ran a loop, so the step's timer is still pending. Left waiting, it would
        // reject the dialog that this test opens further down.
        QCoreApplication::processEvents();
        QVERIFY(!none.Seen());
        QCOMPARE(m_prompts->Take(), QStringList{PromptLog::Question("Tip.Please select a device!")});

        // A maker other than 0 and 10: nothing starts.
        Found()->setCurrentCell(RowOf(QStringLiteral("10.5.0.5")), 0);
        ModalStep<CChangeDeviceNetWidget> other([](CChangeDeviceNetWidget* dialog) { dialog->reject(); });
        PressModify();
        QCoreApplication::processEvents();
        QVERIFY(!other.Seen());
        QVERIFY(m_prompts->Take().isEmpty());
        QVERIFY(m_host.TakePosts().isEmpty());

        // Maker 10 is changed like maker 0, here by a double click.
        const int own = RowOf(QStringLiteral("10.5.0.6"));
        ModalStep<CChangeDeviceNetWidget> ten(
            [](CChangeDeviceNetWidget* dialog) { ChildNamed<QAbstractButton>(dialog, "m_btnOk")->click(); });
        // Emitting the signal runs the page's handler directly and returns once the dialog has
        // closed, so Seen() can be checked at once. The item is from column 2, and its row is what
        // counts.
        emit Found()->itemDoubleClicked(Found()->item(own, 2));
        QVERIFY(ten.Seen());
        const QList<CommandMessage> posts = m_host.TakePosts();
        QCOMPARE(posts.size(), 1);
        LOGININFO login;
        // Copied out of the message's character array rather than read through a cast pointer, so
        // the record is properly aligned.
        std::memcpy(&login, posts[0].text2, sizeof login);
        QCOMPARE(login.DevFac, 10);
        QCOMPARE(login.Row, own);
    }

    void errorReply() {
        Install();
        const int row = RowOf(QStringLiteral("10.5.0.4"));
        const QList<CommandMessage> posts = Change(row, "10.5.1.9", nullptr);
        QCOMPARE(posts.size(), 1);
        CommandMessage reply = posts[0];
        reply.kind = 1;
        reply.result = -1;
        m_page->EmitChangeDevInfoResult(posts[0], reply);
        QStringList asked;
        // The reply takes effect later, so the condition is evaluated again and again. Take()
        // empties the log each time; collecting into asked keeps a prompt that one evaluation has
        // already removed.
        QTRY_VERIFY((asked += m_prompts->Take(), !asked.isEmpty()));
        QCOMPARE(asked, QStringList{PromptLog::Question("Tip.Change device net info error!")});
        QCOMPARE(Found()->item(row, 3)->text(), QStringLiteral("10.5.0.4"));
        QCOMPARE(Found()->item(row, 0)->text(), QStringLiteral("Lume A"));
        QVERIFY(m_operations.tips.isEmpty());
    }

    void passingReply() {
        Install();
        const int row = RowOf(QStringLiteral("10.5.0.4"));
        QList<CommandMessage> posts = Change(row, "10.5.1.9", nullptr, "9000");
        QCOMPARE(posts.size(), 1);
        CommandMessage reply = posts[0];
        reply.kind = 1;
        reply.result = 0;
        m_page->EmitChangeDevInfoResult(posts[0], reply);
        // Waits for the row to change, as the reply is not handled within the call above. Once the
        // address is there, the remaining cells are checked without waiting.
        QTRY_COMPARE(Found()->item(row, 3)->text(), QStringLiteral("10.5.1.9"));
        QCOMPARE(Found()->item(row, 4)->text(), QStringLiteral("9000"));
        // The name cell shows the new address, even for a device that had a name.
        QCOMPARE(Found()->item(row, 0)->text(), QStringLiteral("10.5.1.9"));
        QCOMPARE(m_operations.tips,
                 QStringList{LanguageText("Tip.The Net information of selected device has been changed successfully")});
        QVERIFY(m_prompts->Take().isEmpty());
        // The address is the search key, and the lookup fills in the rest of the record. Finding
        // the new address and no longer the old one shows that the stored answer was changed in
        // place and not added a second time.
        DeviceSearchResult stored{};
        std::strcpy(stored.address, "10.5.1.9");
        QCOMPARE(DataCenter::GetInstance()->GetSearchResultByAddress(&stored), 0);
        QCOMPARE(stored.port, 9000);
        std::strcpy(stored.address, "10.5.0.4");
        QVERIFY(DataCenter::GetInstance()->GetSearchResultByAddress(&stored) != 0);

        // A second change starts from the new address and port.
        posts = Change(row, nullptr, nullptr);
        QCOMPARE(posts.size(), 1);
        LOGININFO login;
        std::memcpy(&login, posts[0].text2, sizeof login);
        QCOMPARE(QByteArray(login.Adress), QByteArray("10.5.1.9"));
        QCOMPARE(login.Port, 9000);
    }

    void replyForARefilledRow() {
        Install();
        const int row = RowOf(QStringLiteral("10.5.0.7"));
        const QList<CommandMessage> posts = Change(row, "10.5.1.7", "only-pw", "4000");
        QCOMPARE(posts.size(), 1);
        // The row now shows another device: its address cell stays, port and name follow.
        Found()->item(row, 3)->setText(QStringLiteral("10.9.9.9"));
        CommandMessage reply = posts[0];
        // The result stays as the request had it, which the page treats as success: port and name
        // change below.
        reply.kind = 1;
        m_page->EmitChangeDevInfoResult(posts[0], reply);
        QTRY_COMPARE(Found()->item(row, 4)->text(), QStringLiteral("4000"));
        QCOMPARE(Found()->item(row, 3)->text(), QStringLiteral("10.9.9.9"));
        QCOMPARE(Found()->item(row, 0)->text(), QStringLiteral("10.5.1.7"));
        // A row that no longer exists changes nothing.
        LOGININFO gone;
        std::memcpy(&gone, posts[0].text2, sizeof gone);
        gone.Row = 99;
        RQ_NET_CONFIGURE network;
        std::memcpy(&network, posts[0].text, sizeof network);
        // Calls the slot directly instead of going through the reply signal, so the check can
        // follow without waiting. Row 99 lies outside the four rows of the table.
        m_page->slot_ChangeDevInfoResult(0, gone, network);
        QCOMPARE(Found()->rowCount(), 4);
    }

    void addMode() {
        Install();
        DEVICE_INFO device;
        std::strcpy(device.Adress, "10.5.0.4");
        // The address is the one field given here; the store completes the device from the search
        // answer with that address, including the password that the dialog later proposes.
        QCOMPARE(DataCenter::GetInstance()->FillDeviceFromSearch(&device), 0);
        // Shown without exec(), so the test keeps control and can call the dialog's slots itself,
        // with no ModalStep.
        CChangeDeviceNetWidget dialog;
        dialog.FillFromDevice(device);
        dialog.SetAddMode(0);
        dialog.show();
        for (const char* hidden : {"m_lbIpAddr", "m_edIp", "m_lbSubMask", "m_edSubMask", "m_lbGateWay", "m_edGateWay",
                                   "m_lbTcpPort", "m_edTCP", "groupBox_3"})
            QVERIFY2(!ChildNamed<QWidget>(&dialog, hidden)->isVisible(), hidden);
        auto* groups = ChildNamed<QComboBox>(&dialog, "comboBox_group");
        QVERIFY(groups->isVisible());
        QVERIFY(groups->width() > 0);
        QCOMPARE(ChildNamed<QGroupBox>(&dialog, "groupBox_2")->title(), LanguageText("Dev.Device Group"));
        QVERIFY(Edit(&dialog, "m_edUserName")->isEnabled());
        QVERIFY(Edit(&dialog, "m_edPassWord")->text().isEmpty());
        QStringList names;
        QList<int> ids;
        for (int i = 0; i < groups->count(); ++i) {
            names << groups->itemText(i);
            ids << groups->itemData(i).toInt();
        }
        // The groups come parent first, in the order of the tree, and each entry carries its group
        // id as item data. Just the first six are compared.
        QCOMPARE(names.mid(0, 6), (QStringList{"Root", "North", "North Gate", "Gate Booth", "South", "Empty"}));
        QCOMPARE(ids.mid(0, 6), (QList<int>{0, 1, 2, 3, 4, 5}));

        // Left empty, the proposal stands for the password; the chosen group and typed user count.
        groups->setCurrentIndex(3);
        Edit(&dialog, "m_edUserName")->setText(QStringLiteral("operator"));
        dialog.slot_onbtnOk();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // Index 3 is Gate Booth, whose id is also 3.
        QCOMPARE(dialog.m_groupId, 3);
        QCOMPARE(QByteArray(dialog.m_userName), QByteArray("operator"));
        QCOMPARE(QByteArray(dialog.m_passWord), QByteArray("answer-pw"));
        Edit(&dialog, "m_edPassWord")->setText(QStringLiteral("typed"));
        // Confirming again reads the fields anew, so the typed password replaces the proposal
        // taken the first time.
        dialog.slot_onbtnOk();
        QCOMPARE(QByteArray(dialog.m_passWord), QByteArray("typed"));
        dialog.slot_onbtnCancel();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    void groupComboOfAMissingGroup() {
        Install();
        QComboBox combo;
        combo.addItem(QStringLiteral("old"));
        // The last argument true clears the combo first, which removes "old"; group 42 does not
        // exist, so nothing is added.
        CChangeDeviceNetWidget::FillGroupCombo(42, &combo, true);
        QCOMPARE(combo.count(), 0);
        // With false the entries are appended: group 1 brings North, North Gate and Gate Booth,
        // and group 4 then adds South as the fourth entry, at index 3.
        CChangeDeviceNetWidget::FillGroupCombo(1, &combo, false);
        CChangeDeviceNetWidget::FillGroupCombo(4, &combo, false);
        QCOMPARE(combo.count(), 4);
        QCOMPARE(combo.itemText(3), QStringLiteral("South"));
    }
};

QTEST_MAIN(NetworkChangeTest)
#include "NetworkChangeTest.moc"
