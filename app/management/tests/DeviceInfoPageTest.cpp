// The device info dialog: validation, model defaults, login-type layouts, mode locks and the saved
// record, with the store's answers given by a double and prompts answered through TipsDlg's seam.
#include "DeviceInfoPage.h"
#include "CInitLanguage.h"
#include "CPictureButton.h"
#include "CommandMessage.h"
#include "DEVICE_INFO.h"
#include "DataCenter.h"
#include "DeviceOperationsDouble.h"
#include "DeviceTreeFixture.h"
#include "PasswordCipher.h"
#include "RuntimeState.h"
#include "SdkInfo.h"
#include "TipsDlg.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QtTest>

#include <cstring>
#include <memory>

namespace {

// Prompt texts kept by KeepPrompts() in the order they came. Install() clears the list, so a test
// sees just the prompts raised since its last Install().
QStringList g_prompts;
QtMessageHandler g_previousHandler = nullptr;

// Works as the Qt message handler while the tests run. A line starting with "TipsDlg: " is a
// prompt; mid(9) drops that nine-character prefix and keeps the rest. Other messages go on to the
// handler that was there before, so ordinary Qt warnings still reach the test log.
void KeepPrompts(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.startsWith(QLatin1String("TipsDlg: ")))
        g_prompts << text.mid(9);
    else if (g_previousHandler)
        g_previousHandler(type, context, text);
}

// What a prompt of the dialog writes through the seam.
QString PromptOf(const char* key) {
    // The expected text is built through the same language lookup as the dialog's, so the
    // comparisons hold whichever language is loaded. The title comes first, then a colon and a
    // blank, then the translated key.
    return LanguageText("Dev.Dev manage") + QStringLiteral(": ") + LanguageText(key);
}

// Builds a record with fixed name, user, password and port 8000; the arguments cover what the
// tests vary. savedRecord() relies on the fixed password turning up in the stored device.
DEVICE_INFO Record(int id, int bIp, const char* address, const char* mac, int fac, int type, int group) {
    DEVICE_INFO r;
    r.ID = id;
    r.bIp = bIp;
    std::strcpy(r.Adress, address);
    std::strcpy(r.MAC, mac);
    std::strcpy(r.DevName, "Gate");
    std::strcpy(r.UserName, "keeper");
    std::strcpy(r.PassWord, "stored-pw");
    r.Port = 8000;
    r.DevFac = fac;
    r.DevType = type;
    r.OrgID = group;
    return r;
}

// The operation-log events posted so far, taken out of the run-time store.
QList<CommandMessage> TakeLogEvents() {
    // Reading empties the queue: a second call returns just the events posted after the first.
    // Install() uses that to discard events, the tests to count them.
    QList<CommandMessage> events;
    CommandMessage event;
    // A return of 0 means an event was taken out; any other value ends the loop.
    while (RuntimeState::GetInstance()->TakeFirstEvent(&event) == 0)
        events << event;
    return events;
}

} // namespace

class DeviceInfoPageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DeviceTreeFixture> m_fixture;
    // Declared before m_page, so it is destroyed after it and the dialog does not outlive the
    // store it calls.
    DeviceOperationsDouble m_store;
    std::unique_ptr<DeviceInfoPage> m_page;

    // A store over the device-tree groups and a catalogue of makers 0, 1, 3 to 7, 9 and 12.
    void Install(const QByteArray& config = QByteArray()) {
        // The old dialog goes first, before the data it was opened on is replaced.
        m_page.reset();
        m_fixture = std::make_unique<DeviceTreeFixture>();
        QVERIFY(m_fixture->Install(kDeviceTreeData, config));
        DeviceTreeFixture::AddMakers({0, 1, 3, 4, 5, 6, 7, 9, 12});
        // Drops events left by an earlier test or posted during the set-up, so that a later count
        // covers the dialog's own events only.
        TakeLogEvents();
        // Assigned in place rather than replaced by a new object: initTestCase() registered the
        // address of m_store once, and it has to stay valid. The assignment also takes back the
        // recorded calls and an answer set by the test before.
        m_store = DeviceOperationsDouble();
        g_prompts.clear();
    }
    // The arguments decide the mode, as modeLocks() checks: no record gives 1 (new), a record with
    // found set gives 2, a record without it gives 0 (edit). The store is left alone, so a test
    // may open a second dialog and still find the calls made by the first.
    DeviceInfoPage* Open(const DEVICE_INFO* record, bool found) {
        m_page = std::make_unique<DeviceInfoPage>();
        m_page->Init(0, record, found);
        m_page->show();
        return m_page.get();
    }
    // Looks a widget up by object name and type, a line edit unless told otherwise. Renaming a
    // widget in the dialog breaks the tests at run time, not at compile time.
    template <class T = QLineEdit> T* Field(const char* name) {
        T* field = m_page->findChild<T*>(QLatin1String(name));
        // Callers use the pointer without checking it, so a missing field ends the run here with
        // its name instead of crashing later.
        if (!field)
            qFatal("no field %s", name);
        return field;
    }
    // Takes the maker number held as the entry's data, not the position in the list, so the order
    // of the catalogue does not matter.
    void ChooseModel(int fac) {
        auto* models = Field<QComboBox>("m_cmbDevModel");
        const int index = models->findData(fac);
        QVERIFY(index >= 0);
        models->setCurrentIndex(index);
        // A combo box emits activated() for a choice made by the user and not for
        // setCurrentIndex(), so the user's choice has to be signalled by hand.
        emit models->activated(index);
    }
    // The tests check the result right after this call, so they depend on the save being finished
    // when click() returns.
    void Save() { Field<CPictureButton>("m_btnSave")->click(); }

private slots:
    void initTestCase() {
        g_previousHandler = qInstallMessageHandler(KeepPrompts);
        // With an answer set beforehand a prompt does not wait for a user, and its text goes to
        // the message log, where KeepPrompts() picks it up.
        TipsDlg::SetTestAnswer(1);
        DeviceOperations::Install(&m_store);
    }
    void cleanupTestCase() {
        // Taken down in the reverse order of use: the dialog, its data, then the store. The
        // message handler goes back last, so messages written during the take-down still pass
        // through KeepPrompts().
        m_page.reset();
        m_fixture.reset();
        DeviceOperations::Install(nullptr);
        TipsDlg::ClearTestAnswer();
        qInstallMessageHandler(g_previousHandler);
    }

    // Several rows leave more than one field wrong to pin the order of the checks. For the first
    // two login types the address comes first, then the port, then the name; for the third the
    // serial comes before the name.
    void validation_data() {
        QTest::addColumn<int>("login"); // entry of the login-type list
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("prompt"); // empty: saved
        QTest::addColumn<int>("storedPort");
        QTest::newRow("empty address first") << 0 << ""
                                             << ""
                                             << ""
                                             << ""
                                             << "Tip.DomainName or Ip address error" << 0;
        // An address the device could never be reached at is refused before it is stored.
        const char* const noAddress = "Tip.DomainName or Ip address error";
        // The euro sign takes three bytes in UTF-8, so these 70 characters make 210 bytes.
        QTest::newRow("three-byte characters") << 0 << "n" << QString(70, QChar(0x20AC)) << "1"
                                               << "" << noAddress << 0;
        QTest::newRow("address 999") << 0 << "n"
                                     << "999.1.1.1"
                                     << "80"
                                     << "" << noAddress << 0;
        QTest::newRow("address of three numbers") << 0 << "n"
                                                  << "10.1.1"
                                                  << "80"
                                                  << "" << noAddress << 0;
        QTest::newRow("address with a blank") << 1 << "n"
                                              << "cam .example"
                                              << "80"
                                              << "" << noAddress << 0;
        QTest::newRow("host name") << 1 << "n"
                                   << "cam-1.example.org"
                                   << "80"
                                   << ""
                                   << "" << 80;
        // An IPv6 address is accepted under the same login type as a dotted IPv4 one.
        QTest::newRow("IPv6") << 0 << "n"
                              << "2001:db8::7"
                              << "80"
                              << ""
                              << "" << 80;
        QTest::newRow("port before name") << 1 << ""
                                          << "cam.example"
                                          << ""
                                          << ""
                                          << "Tip.Port cann't be null" << 0;
        QTest::newRow("name") << 0 << ""
                              << "10.1.1.1"
                              << "80"
                              << ""
                              << "Tip.Name cann't be null" << 0;
        QTest::newRow("p2p serial before name") << 2 << ""
                                                << ""
                                                << ""
                                                << ""
                                                << "Tip.Serial Num cann't be null" << 0;
        QTest::newRow("p2p name") << 2 << ""
                                  << ""
                                  << ""
                                  << "CLOUD1"
                                  << "Tip.Name cann't be null" << 0;
        // The name is blank too, yet the address prompt is expected: blanks count as no address,
        // and the address is checked before the name.
        QTest::newRow("blank address") << 0 << "  "
                                       << " "
                                       << "80"
                                       << "" << noAddress << 0;
        // A port that is no number the network carries is refused with its own prompt: editing
        // locks address and port, so a stored 0 could only be mended by deleting the device.
        QTest::newRow("port blank") << 0 << "Yard"
                                    << "10.1.1.2"
                                    << " "
                                    << ""
                                    << "Tip.Port cann't be null" << 0;
        // Separate from the prompt for a missing port: a field holding just a blank counts as
        // missing, while "abc" or "0" counts as a wrong number.
        const char* const noPort = "Tip.The port must be a number from 1 to 65535.";
        QTest::newRow("port abc") << 0 << "Yard"
                                  << "10.1.1.2"
                                  << "abc"
                                  << "" << noPort << 0;
        // The whole text must be a number; reading the leading 80 and ignoring the letter would
        // let this row through.
        QTest::newRow("port 80a") << 0 << "Yard"
                                  << "10.1.1.2"
                                  << "80a"
                                  << "" << noPort << 0;
        QTest::newRow("port 0") << 0 << "Yard"
                                << "10.1.1.2"
                                << "0"
                                << "" << noPort << 0;
        // One above the highest port. Squeezed into 16 bits it would turn into 0, so the range has
        // to be checked on the full number. The row for 65535 covers the other side of the limit.
        QTest::newRow("port 65536") << 0 << "Yard"
                                    << "10.1.1.2"
                                    << "65536"
                                    << "" << noPort << 0;
        QTest::newRow("port -80") << 0 << "Yard"
                                  << "10.1.1.2"
                                  << "-80"
                                  << "" << noPort << 0;
        QTest::newRow("port 65535") << 0 << "Yard"
                                    << "10.1.1.2"
                                    << "65535"
                                    << ""
                                    << "" << 65535;
        QTest::newRow("port number") << 0 << "Yard"
                                     << "10.1.1.3"
                                     << "9001"
                                     << ""
                                     << "" << 9001;
    }
    void validation() {
        QFETCH(int, login);
        QFETCH(QString, name);
        QFETCH(QString, address);
        QFETCH(QString, port);
        QFETCH(QString, serial);
        QFETCH(QString, prompt);
        QFETCH(int, storedPort);
        Install();
        Open(nullptr, false);
        // The login type is set before the texts because changing it rewrites the port and can
        // clear the serial field, as peerToPeerLayout() shows.
        Field<QComboBox>("m_cmbLoginType")->setCurrentIndex(login);
        Field("m_devName")->setText(name);
        Field("m_macAdd")->setText(serial);
        // Entry 2 hides the address and port fields, so its rows leave them untouched.
        if (login != 2) {
            Field("m_devIp")->setText(address);
            Field("m_devPort")->setText(port);
        }
        Save();
        if (prompt.isEmpty()) {
            QCOMPARE(g_prompts, QStringList());
            QCOMPARE(m_page->result(), int(QDialog::Accepted));
            QCOMPARE(m_store.added.size(), 1);
            QCOMPARE(m_store.added[0].Port, storedPort);
            QCOMPARE(QString::fromUtf8(m_store.added[0].Adress), address.left(64));
        } else {
            // Comparing the whole list asks for exactly one prompt: the first failed check must
            // end the save.
            QCOMPARE(g_prompts, QStringList{PromptOf(prompt.toLatin1().constData())});
            QVERIFY(m_store.added.isEmpty());
            QVERIFY(m_page->isVisible());
            QVERIFY(TakeLogEvents().isEmpty());
        }
    }

    void modelDefaults_data() {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<int>("fac");
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("type");      // data of the selected device type; 0 unchanged (NVR)
        QTest::addColumn<bool>("typeOpen"); // device-type list enabled
        QTest::addColumn<QString>("password");
        // With this setting maker 1 starts at port 3333 instead of 34567, while maker 5 keeps
        // 34567.
        const QByteArray oem2 = "[UIStyle]\nOEMType=OEM_Peltra\n";
        const QByteArray oem0;
        QTest::newRow("1 oem0") << oem0 << 1 << "34567" << 2 << false << "";
        QTest::newRow("1 oem2") << oem2 << 1 << "3333" << 2 << false << "";
        QTest::newRow("3") << oem0 << 3 << "37777" << 0 << true << "pelqo";
        QTest::newRow("4") << oem0 << 4 << "8000" << 0 << true << "80716";
        QTest::newRow("5 oem2") << oem2 << 5 << "34567" << 0 << true << "";
        // Makers 1 and 6 both switch the device type to 2, but only maker 1 also locks the list.
        QTest::newRow("6") << oem0 << 6 << "6666" << 2 << true << "pelqo";
        QTest::newRow("7") << oem0 << 7 << "554" << 0 << true << "pelqo";
        QTest::newRow("9") << oem0 << 9 << "80" << 0 << true << "";
        QTest::newRow("other oem0") << oem0 << 12 << "34567" << 0 << true << "";
        QTest::newRow("other oem2") << oem2 << 0 << "3333" << 0 << true << "";
        // One configuration covers three cases: maker 4 has an enciphered password that must come
        // out deciphered, maker 3 a plain one that is used as it stands, and maker 7 has none, so
        // its built-in default must remain.
        const QByteArray changed = "[DeviceDefaults]\nPassword4=" + EncipherSecret(QStringLiteral("h1kv-9")).toUtf8() +
                                   "\nPassword3=legacy-plain\n";
        QTest::newRow("4 enciphered setting") << changed << 4 << "8000" << 0 << true << "h1kv-9";
        QTest::newRow("3 plain setting") << changed << 3 << "37777" << 0 << true << "legacy-plain";
        QTest::newRow("7 setting missing") << changed << 7 << "554" << 0 << true << "pelqo";
    }
    // A device being added takes the model's defaults where the operator has given nothing.
    void modelDefaults() {
        QFETCH(QByteArray, config);
        QFETCH(int, fac);
        QFETCH(QString, port);
        QFETCH(int, type);
        QFETCH(bool, typeOpen);
        QFETCH(QString, password);
        Install(config);
        Open(nullptr, false);
        auto* types = Field<QComboBox>("m_cmbDevType");
        // Starts from type 4, which no row expects as a new value. A model that leaves the type
        // alone must still show 4, and one that sets it must show 2.
        types->setCurrentIndex(types->findData(4));
        // Emptied so that the "admin" expected below can only come from choosing the model.
        Field("m_userName")->clear();
        ChooseModel(fac);
        QCOMPARE(Field("m_devPort")->text(), port);
        QCOMPARE(Field("m_userName")->text(), QStringLiteral("admin"));
        QCOMPARE(types->currentData().toInt(), type == 0 ? 4 : type);
        QCOMPARE(types->isEnabled(), typeOpen);
        // The default password is never shown; a save with the field untouched stores it.
        QCOMPARE(Field("m_passWord")->text(), QString());
        Field("m_devName")->setText(QStringLiteral("Cam"));
        Field("m_devIp")->setText(QStringLiteral("10.2.2.2"));
        Save();
        QCOMPARE(m_store.added.size(), 1);
        QCOMPARE(QString::fromUtf8(m_store.added[0].PassWord), password);
        QCOMPARE(m_store.added[0].DevFac, fac);
    }

    // What the operator typed before choosing a model stays: port, user name and password.
    void modelChoiceKeepsWhatWasTyped() {
        // The counterpart of modelDefaults(): maker 4 would bring port 8000, user "admin" and its
        // own password, and none of them may replace what was typed.
        Install();
        Open(nullptr, false);
        // Real key events are needed, since setText() neither emits textEdited() nor marks a line
        // edit as modified. Ctrl+A selects the text already there, so the typing replaces it
        // instead of being appended.
        QTest::keyClick(Field("m_devPort"), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(Field("m_devPort"), QStringLiteral("9100"));
        QTest::keyClick(Field("m_userName"), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(Field("m_userName"), QStringLiteral("someone"));
        QTest::keyClicks(Field("m_passWord"), QStringLiteral("typed"));
        ChooseModel(4);
        QCOMPARE(Field("m_devPort")->text(), QStringLiteral("9100"));
        QCOMPARE(Field("m_userName")->text(), QStringLiteral("someone"));
        QCOMPARE(Field("m_passWord")->text(), QStringLiteral("typed"));
        Field("m_devName")->setText(QStringLiteral("Cam"));
        Field("m_devIp")->setText(QStringLiteral("10.2.2.2"));
        Save();
        QCOMPARE(m_store.added.size(), 1);
        QCOMPARE(m_store.added[0].Port, 9100);
        QCOMPARE(QByteArray(m_store.added[0].UserName), QByteArray("someone"));
        QCOMPARE(QByteArray(m_store.added[0].PassWord), QByteArray("typed"));
        QCOMPARE(m_store.added[0].DevFac, 4);
    }

    void peerToPeerLayout() {
        Install();
        Open(nullptr, false);
        auto* login = Field<QComboBox>("m_cmbLoginType");
        // A new device's MAC field is open until the login type changes.
        QVERIFY(Field("m_macAdd")->isEnabled());
        // Gives the serial field something to lose: after the switch to entry 2 and back it must
        // be empty.
        Field("m_macAdd")->setText(QStringLiteral("typed"));
        login->setCurrentIndex(2);
        // isVisibleTo() asks whether the widget itself is hidden within the dialog, whether or not
        // the dialog is on the screen. The labels must vanish together with their fields.
        for (const char* name : {"m_devIp", "m_devPort", "labeldevip", "labeldevport"})
            QVERIFY2(!m_page->findChild<QWidget*>(QLatin1String(name))->isVisibleTo(m_page.get()), name);
        QCOMPARE(Field("m_devPort")->text(), QString());
        QVERIFY(Field("m_macAdd")->isEnabled());
        QCOMPARE(Field<QLabel>("labemac_serial")->text(), LanguageText("Dev.Device Cloud ID:"));
        // Going back has to undo the peer-to-peer layout completely: default port filled in again,
        // serial cleared and locked, address shown.
        login->setCurrentIndex(0);
        QCOMPARE(Field("m_devPort")->text(), QStringLiteral("34567"));
        QCOMPARE(Field("m_macAdd")->text(), QString());
        QVERIFY(!Field("m_macAdd")->isEnabled());
        QVERIFY(Field("m_devIp")->isVisibleTo(m_page.get()));
        // A field can count as visible and still be squeezed to nothing by the layout, so its
        // width is checked as well.
        QVERIFY(Field("m_devIp")->width() > 20);

        Install("[UIStyle]\nOEMType=OEM_Peltra\n");
        Open(nullptr, false);
        // The detour over entry 2 empties the port, so the value seen under entry 1 was filled in
        // by the second change and follows the configuration.
        Field<QComboBox>("m_cmbLoginType")->setCurrentIndex(2);
        Field<QComboBox>("m_cmbLoginType")->setCurrentIndex(1);
        QCOMPARE(Field("m_devPort")->text(), QStringLiteral("3333"));
    }

    // Modes are 0 for editing, 1 for a new device and 2 for a found one. A field missing from a
    // row's list is expected to be locked.
    void modeLocks_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("bIp");
        QTest::addColumn<QStringList>("enabled");
        const QStringList all = {"m_devName", "m_cmbDevModel", "m_cmbDevType", "m_cmbLoginType", "m_devIp",
                                 "m_devPort", "m_macAdd",      "m_userName",   "m_passWord",     "m_cmbGroupName"};
        QTest::newRow("new") << 1 << 0 << all;
        // The port stays editable wherever it is shown.
        QTest::newRow("found") << 2 << 0 << QStringList{"m_devName",  "m_cmbLoginType", "m_devPort",
                                                        "m_userName", "m_passWord",     "m_cmbGroupName"};
        // Editing a device reached by address locks the address, login type, device type and
        // group, but leaves the port open.
        QTest::newRow("edit ip") << 0 << 0
                                 << QStringList{"m_devName", "m_cmbDevModel", "m_devPort", "m_userName", "m_passWord"};
        // A peer-to-peer device has its serial field open in place of the port, which its layout
        // does not show.
        QTest::newRow("edit p2p") << 0 << 3
                                  << QStringList{"m_devName", "m_cmbDevModel", "m_userName", "m_passWord", "m_macAdd"};
    }
    void modeLocks() {
        QFETCH(int, mode);
        QFETCH(int, bIp);
        QFETCH(QStringList, enabled);
        Install();
        const DEVICE_INFO record = Record(2, bIp, "10.0.0.2", "", 3, 1, 4);
        // Turns the mode number into the arguments of Open(): mode 1 passes no record, mode 2
        // marks the record as found.
        Open(mode == 1 ? nullptr : &record, mode == 2);
        QCOMPARE(m_page->Mode(), mode);
        // Every field and its password stays hidden.
        QCOMPARE(Field("m_passWord")->text(), QString());
        for (const char* name : {"m_devName", "m_cmbDevModel", "m_cmbDevType", "m_cmbLoginType", "m_devIp", "m_devPort",
                                 "m_macAdd", "m_userName", "m_passWord", "m_cmbGroupName"}) {
            const bool open = m_page->findChild<QWidget*>(QLatin1String(name))->isEnabled();
            // Compared both ways, so a field that is open but should be locked fails just like the
            // opposite; the field's name is the failure message.
            QVERIFY2(open == enabled.contains(QLatin1String(name)), name);
        }
    }

    void savedRecord() {
        // A new peer-to-peer device: cloud id in Adress, MAC empty, ID 0, the chosen group.
        Install();
        Open(nullptr, false);
        QCOMPARE(Field<QComboBox>("m_cmbGroupName")->currentData().toLongLong(), 0);
        Field<QComboBox>("m_cmbLoginType")->setCurrentIndex(2);
        Field("m_devName")->setText(QStringLiteral("Cloud cam"));
        Field("m_macAdd")->setText(QStringLiteral("VX1234"));
        auto* groups = Field<QComboBox>("m_cmbGroupName");
        groups->setCurrentIndex(groups->findData(qint64(4)));
        // exec() does not return until the dialog closes, so the click is queued beforehand and
        // fires once the dialog's event loop runs.
        QTimer::singleShot(0, m_page.get(), [this] { Save(); });
        QCOMPARE(m_page->exec(), 1);
        QCOMPARE(m_store.added.size(), 1);
        // Refers into m_store.added, which the next Install() replaces; it must not be used after
        // that.
        const DEVICE_INFO& r = m_store.added[0];
        QCOMPARE(QByteArray(r.Adress), QByteArray("VX1234"));
        QCOMPARE(QByteArray(r.MAC), QByteArray());
        QCOMPARE(r.bIp, 3);
        QCOMPARE(r.ID, 0);
        QCOMPARE(r.OrgID, 4);
        const QList<CommandMessage> events = TakeLogEvents();
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].code, 5);
        QCOMPARE(events[0].kind, 2);
        QCOMPARE(events[0].param2, 10);
        QVERIFY(events[0].param7 > 0);
        QCOMPARE(QString::fromUtf8(events[0].text), LanguageText("Tip.Add device,CloudID:") + QStringLiteral("VX1234"));

        // A found device: ID 0, its answer's password kept aside and stored, logged by address.
        Install();
        DEVICE_INFO found = Record(0, 0, "10.9.9.9", "02:00:00:00:00:09", 4, 2, 0);
        // A number other than 0, so that the 0 expected in the stored record shows that the dialog
        // does not carry the ID over.
        found.ID = 55;
        Open(&found, true);
        // The field stays empty although the record has a password; the save below must store that
        // password all the same.
        QCOMPARE(Field("m_passWord")->text(), QString());
        QCOMPARE(Field("m_macAdd")->text(), QStringLiteral("02:00:00:00:00:09"));
        Save();
        QCOMPARE(m_store.added.size(), 1);
        QCOMPARE(m_store.added[0].ID, 0);
        QCOMPARE(QByteArray(m_store.added[0].PassWord), QByteArray("stored-pw"));
        QCOMPARE(QByteArray(m_store.added[0].MAC), QByteArray("02:00:00:00:00:09"));
        QCOMPARE(TakeLogEvents().size(), 1);
    }

    void editKeepsStoredValues() {
        Install();
        // Device 2 of the fixture, stored with a password.
        QVERIFY(ChangeStoreDevice(2, [](DEVICE_INFO* d) { std::strcpy(d->PassWord, "on-file"); }));
        DEVICE_INFO* stored = DataCenter::GetInstance()->GetDevice(2);
        // Copied while the device is held, because the pointer from GetDevice() has to be given
        // back with ReleaseDevice() and is not used afterwards.
        const DEVICE_INFO record(*stored);
        DataCenter::ReleaseDevice(stored);
        Open(&record, false);
        QCOMPARE(Field("m_passWord")->text(), QString());
        Field("m_devName")->setText(QStringLiteral("Renamed"));
        Save();
        QCOMPARE(m_store.updated.size(), 1);
        QCOMPARE(QByteArray(m_store.updated[0].PassWord), QByteArray("on-file"));
        QCOMPARE(m_store.updated[0].ID, 2);
        QCOMPARE(QByteArray(m_store.updated[0].DevName), QByteArray("Renamed"));
        // value(0) yields an empty event if none was posted, so the comparison fails cleanly
        // instead of reading past the end of the list.
        QCOMPARE(QString::fromUtf8(TakeLogEvents().value(0).text), LanguageText("Tip.Edit device,Ip:") + "10.0.0.2");

        // A typed password replaces it.
        Open(&record, false);
        Field("m_passWord")->setText(QStringLiteral("new-pw"));
        Save();
        // There was no Install() since the first save, so its update is still in the list and the
        // new one is the last.
        QCOMPARE(QByteArray(m_store.updated.last().PassWord), QByteArray("new-pw"));
    }

    // Values the lists cannot show must come back from the record unchanged. Taking them from the
    // current list entries would overwrite login type 2, maker 8, device type 7 and group 77 on a
    // save that changed nothing.
    void editKeepsValuesWithoutListEntry() {
        // A DDNS device of a maker without catalogue entry, type 7, in a group outside the tree.
        Install();
        DEVICE_INFO ddns = Record(0, 2, "", "DDNS-ID-77", 8, 7, 4);
        const int id = DataCenter::GetInstance()->AddDevice(&ddns);
        QVERIFY(id > 0);
        QVERIFY(ChangeStoreDevice(id, [](DEVICE_INFO* d) { d->OrgID = 77; }));
        // The dialog works from this local copy, so it gets the ID and group that the stored
        // device has by now.
        ddns.ID = id;
        ddns.OrgID = 77;
        Open(&ddns, false);
        // No entry stands for login type 2, so nothing is selected, and the address label names
        // the serial number instead.
        QCOMPARE(Field<QComboBox>("m_cmbLoginType")->currentIndex(), -1);
        QCOMPARE(Field<QLabel>("labeldevip")->text(), LanguageText("Dev.Device Serial Num:"));
        Save();
        // The record's Adress is empty, yet no address prompt may appear for this login type.
        QCOMPARE(g_prompts, QStringList());
        QCOMPARE(m_store.updated.size(), 1);
        const DEVICE_INFO& r = m_store.updated[0];
        QCOMPARE(r.bIp, 2);
        QCOMPARE(QByteArray(r.MAC), QByteArray("DDNS-ID-77"));
        QCOMPARE(r.DevFac, 8);
        QCOMPARE(r.DevType, 7);
        QCOMPARE(r.OrgID, 77);
    }

    void serialCutAtCharacterBoundary() {
        Install();
        Open(nullptr, false);
        // Each character takes two bytes, so the text is longer than what is kept: 19 whole
        // characters, 38 bytes.
        const QString serial(32, QChar(0x00E9)); // 64 bytes of UTF-8
        Field("m_macAdd")->setText(serial);
        Field("m_devName")->setText(QStringLiteral("Cam"));
        Field("m_devIp")->setText(QStringLiteral("10.3.3.3"));
        Save();
        QCOMPARE(m_store.added.size(), 1);
        const QByteArray mac(m_store.added[0].MAC);
        QCOMPARE(mac.size(), 38);
        // A cut through the middle of a character would leave half of it at the end, which
        // fromUtf8() turns into a replacement character, and this comparison would fail.
        QCOMPARE(QString::fromUtf8(mac), QString(19, QChar(0x00E9)));
    }

    // The store gives the same refusal in both rows; the prompt depends on whether a device was
    // being edited or added.
    void refusalsKeepTheDialogOpen_data() {
        QTest::addColumn<bool>("edit");
        QTest::addColumn<QString>("prompt");
        QTest::newRow("update") << true << "Tip.The device name has been used by other device!";
        QTest::newRow("add") << false << "Tip.The device name or the devIp has already exist!";
    }
    void refusalsKeepTheDialogOpen() {
        QFETCH(bool, edit);
        QFETCH(QString, prompt);
        Install();
        // Set after Install(), which puts a fresh double in place and would wipe the answer.
        m_store.answer = -1;
        const DEVICE_INFO record = Record(2, 0, "10.0.0.2", "", 0, 1, 4);
        Open(edit ? &record : nullptr, false);
        Field("m_devName")->setText(QStringLiteral("Cam"));
        Field("m_devIp")->setText(QStringLiteral("10.0.0.2"));
        Save();
        QCOMPARE(g_prompts, QStringList{PromptOf(prompt.toLatin1().constData())});
        QVERIFY(m_page->isVisible());
        QCOMPARE(m_page->result(), 0);
        QVERIFY(TakeLogEvents().isEmpty());
        // Exactly one call reached the store, so the refusal came from its answer and not from the
        // dialog's own checks, and the save was not tried again.
        QCOMPARE(m_store.updated.size() + m_store.added.size(), 1);
    }

    void deviceDeletedMeanwhileEndsSilently() {
        Install();
        // Made by hand and never added to the store. Saving must neither prompt, nor send an
        // update, nor log an edit, and the dialog stays open.
        const DEVICE_INFO record = Record(29, 0, "10.0.0.29", "", 0, 1, 4);
        Open(&record, false);
        Save();
        QCOMPARE(g_prompts, QStringList());
        QVERIFY(m_store.updated.isEmpty());
        QVERIFY(TakeLogEvents().isEmpty());
        QVERIFY(m_page->isVisible());
    }
};

// Supplies main() with the application object that widgets need. The .moc file is included because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(DeviceInfoPageTest)
#include "DeviceInfoPageTest.moc"
