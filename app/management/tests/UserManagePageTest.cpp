// The users page over a scratch ../User tree with the accounts admin, u1 and u2: loading, adding,
// editing and deleting accounts, the device-rights tree and the picture chooser. Prompts are
// answered through TipsDlg's test seam; the main window is a stand-in holding the notice panel.
#include "CAlarmNoticeWidget.h"
#include "CPersonnelManagePage.h"
#include "CPictureButton.h"
#include "CUserDeviceModel.h"
#include "CUserInfoWidget.h"
#include "FileChecks.h"
#include "MainWindowLink.h"
#include "NoticePanelFixture.h"
#include "OperationLogTexts.h"
#include "PasswordCipher.h"
#include "PromptLog.h"
#include "XMLDeviceInfo.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// A password that cannot be decrypted comes back as a marker text, so a comparison fails with a
// readable value and is not confused with an empty password.
QString Decrypted(const QByteArray& stored) {
    QString plain;
    return DecryptPassword(QString::fromLatin1(stored), &plain) ? plain : QStringLiteral("(undecryptable)");
}

// Reads the device ids in document order. A file that cannot be loaded gives an empty list, the
// same as a document without devices, so an expected non-empty list also proves that the file
// exists.
QList<int> DocumentIds(const QString& path) {
    XMLDeviceInfo document;
    QList<int> ids;
    if (document.LoadFile(path.toUtf8().constData()) != 0)
        return ids;
    DEVICE_INFO entry;
    // The document's cursor calls return 0 while they deliver a device; another value ends the
    // walk.
    for (int found = document.GetFirstDevice(&entry); found == 0; found = document.GetNextDevice(&entry))
        ids << entry.ID;
    return ids;
}

// Makes a file stay as it is (no write, no removal, also for the superuser) or lets it go again;
// false where the file system or the user's rights do not allow it.
bool Pin(const QString& path, bool on) {
    // Sets or clears the immutable attribute. QProcess::execute gives a negative value when the
    // program cannot be started, so a system without chattr also ends in false and the caller can
    // skip its test.
    return QProcess::execute(QStringLiteral("chattr"), {on ? QStringLiteral("+i") : QStringLiteral("-i"), path}) == 0;
}

// Expected texts are looked up at run time, so the comparisons follow whichever language is
// loaded.
QString Key(const char* key) {
    return LanguageText(key);
}

} // namespace

// Each test builds its own world: Setup writes the accounts and the stored list, MakePage then
// loads the page from them, and the test calls the page's slots directly instead of clicking.
// Checks compare four places that must agree: the cards, the list in memory, the files and the log
// tables. cleanup takes everything down again.
class UserManagePageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<NoticePanelFixture> m_fixture;
    std::unique_ptr<QWidget> m_window;
    // Owned by m_window as its parent, so this pointer is valid only while that window lives;
    // Teardown clears it right after the window is destroyed.
    CAlarmNoticeWidget* m_panel = nullptr;
    std::unique_ptr<CPersonnelManagePage> m_page;
    std::unique_ptr<PromptLog> m_prompts;

    // Without an argument this is the users folder itself, which the tests hash as a whole to
    // prove that nothing below it changed.
    QString UserPath(const QString& relative = QString()) const {
        return m_fixture->Path(QStringLiteral("User/") + relative);
    }
    // Writes an account's userinfo.xml (and data.xml with the device ids) into its folder.
    void WriteAccount(const QString& folder, int id, const QByteArray& name, int type, int power,
                      const QString& password, const QList<int>& devices = {}) {
        // A failing QVERIFY or QCOMPARE in a helper returns from the helper alone; the calling
        // test runs on, though it is already marked as failed.
        QVERIFY(QDir().mkpath(folder));
        UserCardDocument card;
        card.UserID = id;
        card.UserName = name;
        card.UserPassword = EncryptPassword(password).toLatin1();
        card.UserType = type;
        card.UserPower = power;
        card.UserPhone = "555";
        QCOMPARE(card.SaveFile((folder + QStringLiteral("/userinfo.xml")).toUtf8().constData()), 0);
        XMLDeviceInfo document;
        // The loop variable hides the account's id parameter, so inside the loop id means a
        // device. Only the id of each device is filled in, since the tests compare nothing else
        // from data.xml.
        for (int id : devices) {
            DEVICE_INFO device;
            device.ID = id;
            document.AddDevice(&device);
        }
        document.SetPath((folder + QStringLiteral("/data.xml")).toUtf8().constData());
        // An account without devices gets no data.xml here, so one that already lies in the
        // folder, such as the system manager's device store, is not overwritten.
        if (!devices.isEmpty())
            QCOMPARE(document.SaveFile(), 0);
    }
    // Adds to the list in memory and leaves the file alone. The result is the id given to the
    // account, which Setup expects to count up from 1; callers that write a card reuse it so that
    // card and list agree.
    int ListUser(const QByteArray& name) {
        UserListEntry entry;
        entry.UserName = name;
        return DataCenter::GetInstance()->GetUserList()->AddUser(&entry);
    }
    // admin (1), u1 (2; devices 2 and 3, rights 0x31) and u2 (3) with their log tables; extra runs
    // before the user list is saved and read back.
    void Setup(const std::function<void()>& extra = {}) {
        // Starting from a teardown lets Setup run whatever the previous state was, including none
        // at all.
        Teardown();
        m_fixture = std::make_unique<NoticePanelFixture>();
        QVERIFY(m_fixture->Install());
        m_prompts = std::make_unique<PromptLog>();
        WriteAccount(UserPath(QStringLiteral("admin")), 1, "admin", 1, 255, QStringLiteral("adminpw"));
        // 0x31 is 0x01 + 0x10 + 0x20, so three rights are on and the PTZ right, 0x4, is off;
        // editNormalUser later adds it.
        WriteAccount(UserPath(QStringLiteral("u1")), 2, "u1", 0, 0x31, QStringLiteral("pw1"), {2, 3});
        WriteAccount(UserPath(QStringLiteral("u2")), 3, "u2", 0, 1, QStringLiteral("pw2"), {6});
        // The list must hand out the same ids 1, 2 and 3 that the cards were written with, because
        // the page's order and its lookups are tested with them.
        QCOMPARE(ListUser("admin"), 1);
        QCOMPARE(ListUser("u1"), 2);
        QCOMPARE(ListUser("u2"), 3);
        // Gives u1 and u2 their two tables, for example u1alarm and u1operater, so that the
        // deletion tests can see which ones go and which stay.
        for (const char* user : {"u1", "u2"})
            for (const char* suffix : {"alarm", "operater"})
                m_fixture->Rows(QStringLiteral("CREATE TABLE \"%1%2\"(id INTEGER)")
                                    .arg(QLatin1String(user), QLatin1String(suffix)));
        if (extra)
            extra();
        DataCenter* store = DataCenter::GetInstance();
        // Save, clear and load again, so the page starts from what the file holds and not from
        // entries that exist in memory alone. Accounts added by extra go through the same round
        // trip.
        QCOMPARE(store->SaveUserList(), 0);
        store->GetUserList()->Clear();
        store->LoadUserList();
        m_window = std::make_unique<QWidget>();
        // The panel has to be a child of the window set on the next line; the tests read the
        // operator names from its combo box.
        m_panel = new CAlarmNoticeWidget(m_window.get());
        MainWindowLink::SetWindow(m_window.get());
        // Throws away the log texts collected so far, so that a later call returns those of the
        // test's own actions.
        TakeOperationLogTexts();
    }
    // Loading happens when the page is created, so files and list must be in their final state by
    // then; tests that remove or pin something do it between Setup and this call.
    void MakePage() {
        m_page = std::make_unique<CPersonnelManagePage>();
        m_page->resize(1100, 700);
        m_page->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    }
    // The order matters. The page goes first, while the window, the model and the fixture's folder
    // still exist; the link to the main window is cleared before that window is destroyed, so it
    // never points at a dead object. The fixture goes last. Calling this with nothing set up is
    // harmless, as reset on an empty pointer does nothing.
    void Teardown() {
        m_page.reset();
        MainWindowLink::SetWindow(nullptr);
        m_window.reset();
        m_panel = nullptr;
        CUserDeviceModel::ReleaseInstance();
        m_prompts.reset();
        m_fixture.reset();
    }

    // Finds a widget by its object name below the page and gives null when the name or the type
    // does not match; the callers use the result without a check.
    template <class T> T* Child(const char* name) { return m_page->findChild<T*>(QLatin1String(name)); }
    QStringList CardNames() const {
        QStringList names;
        for (CUserInfoWidget* card : m_page->Cards())
            names << QString::fromUtf8(card->UserCard().UserName);
        return names;
    }
    // Compares the stored name byte for byte, so case counts, and gives null when no card carries
    // it.
    CUserInfoWidget* CardOf(const char* name) const {
        for (CUserInfoWidget* card : m_page->Cards())
            if (card->UserCard().UserName == name)
                return card;
        return nullptr;
    }
    // Reads the list in memory, in its own order. Tests that care about the stored list load
    // userlist.xml into a separate document instead.
    QStringList Listed() const {
        QStringList names;
        UserListDocument* list = DataCenter::GetInstance()->GetUserList();
        UserListEntry entry;
        for (int found = list->GetFirstUser(&entry); found == 0; found = list->GetNextUser(&entry, false))
            names << QString::fromUtf8(entry.UserName);
        return names;
    }
    // The names offered by the notice panel's combo box. A panel without that box gives an empty
    // list, which then fails against the expected names.
    QStringList Operators() const {
        QStringList names;
        auto* combo = m_panel->findChild<QComboBox*>(QStringLiteral("m_cmbUser"));
        for (int i = 0; combo && i < combo->count(); ++i)
            names << combo->itemText(i);
        return names;
    }
    // The pattern keeps tables whose names begin with u, which covers those of u1 and u2 and
    // leaves the fixture's others out; the sorting makes the result comparable.
    QStringList Tables() const {
        return m_fixture->Rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name LIKE 'u%' "
                                              "ORDER BY name"));
    }
    // Sets all four fields, so a call without a phone number also empties a number that the edit
    // form had loaded.
    void Fill(const QString& name, const QString& password, const QString& check, const QString& phone = {}) {
        Child<QLineEdit>("m_editUserName")->setText(name);
        Child<QLineEdit>("m_edPassword")->setText(password);
        Child<QLineEdit>("m_edPasswordCheck")->setText(check);
        Child<QLineEdit>("m_editPhone")->setText(phone);
    }
    // Toggles the check box of the tree item at the path and lets the page see the click.
    void ClickCheck(const QString& path, bool checked) {
        CUserDeviceModel* model = CUserDeviceModel::GetInstance();
        const QModelIndex index = IndexAt(*model, path);
        QVERIFY2(index.isValid(), qPrintable(path));
        // The state changes before the slot is called, because the slot compares the tree as it
        // now is with the devices it already knows. Calling the slot alone, as treeReconciliation
        // does once, stands for a click without a change.
        model->itemFromIndex(index)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
        m_page->slot_OnClickTree(index);
    }
    // Builds the form in which the log keeps a prompt: the title, a colon and the text, followed
    // by the suffix. A question about u1 thus ends in the key's text plus u1.
    static QString Asked(const char* key, const QString& suffix = QString()) {
        return Key("System.Prompt") + QStringLiteral(": ") + Key(key) + suffix;
    }
    // True when the add button is offered and both the edit form and the edit card are hidden.
    // isVisibleTo asks relative to the page, so the answer does not depend on whether the page's
    // window is on the screen.
    bool BrowseMode() {
        return Child<QToolButton>("m_btnAdd")->isVisibleTo(m_page.get()) &&
               !Child<QWidget>("m_editWidget")->isVisibleTo(m_page.get()) &&
               !m_page->EditCard()->isVisibleTo(m_page.get());
    }

private slots:
    void initTestCase() { qRegisterMetaType<CUserInfoWidget*>(); }
    // Qt Test calls this after each test, also after a failed or skipped one. The picture chooser
    // and the prompt answer are static and would otherwise leak into the next test, for instance
    // the 0 set by the cancelled deletion.
    void cleanup() {
        Teardown();
        CPersonnelManagePage::SetPictureChooser({});
        TipsDlg::SetTestAnswer(1);
    }

    // The ids are 1, 2 and 3, so the cards have to read u2, u1, admin. The rest pins down the
    // resting state: mode 0, no edit form, a disabled tree, collapsed cards and no prompt.
    void highestIdOnTop() {
        Setup();
        MakePage();
        QCOMPARE(CardNames(), (QStringList{QStringLiteral("u2"), QStringLiteral("u1"), QStringLiteral("admin")}));
        QCOMPARE(m_page->Mode(), 0);
        QVERIFY(BrowseMode());
        QVERIFY(!Child<QTreeView>("m_deviceTree")->isEnabled());
        QVERIFY(!Child<QWidget>("m_btnDecod")->isVisibleTo(m_page.get()));
        QVERIFY(!Child<QWidget>("m_btnDeviceMag")->isVisibleTo(m_page.get()));
        CUserInfoWidget* u1 = CardOf("u1");
        QVERIFY(u1);
        QCOMPARE(u1->DeviceIds(), (QList<long>{2, 3}));
        QVERIFY(!u1->IsExpanded());
        QVERIFY(m_prompts->Take().isEmpty());
    }

    void missingAccountsLeaveTheList_data() {
        QTest::addColumn<QString>("removed");
        QTest::addColumn<QStringList>("cards");
        // An empty path removes nothing. This row proves that the page leaves the list file alone
        // when there is nothing to correct.
        QTest::newRow("none missing: list file untouched") << QString() << QStringList{"u2", "u1", "admin"};
        // This row removes just the card file and the next one the whole folder; both have to
        // count as a missing account.
        QTest::newRow("u1 missing") << QStringLiteral("u1/userinfo.xml") << QStringList{"u2", "admin"};
        QTest::newRow("u2 missing") << QStringLiteral("u2") << QStringList{"u1", "admin"};
    }
    void missingAccountsLeaveTheList() {
        QFETCH(QString, removed);
        QFETCH(QStringList, cards);
        Setup();
        if (!removed.isEmpty()) {
            const QFileInfo info(UserPath(removed));
            QVERIFY(info.isDir() ? QDir(info.filePath()).removeRecursively() : QFile::remove(info.filePath()));
        }
        const QString listFile = UserPath(QStringLiteral("admin/userlist.xml"));
        // Taken after Setup has saved the list and before the page loads, so a difference later on
        // comes from the page.
        const QByteArray before = FileHash(listFile);
        QFile::setPermissions(listFile, QFile::ReadOwner | QFile::WriteOwner);
        MakePage();
        QCOMPARE(CardNames(), cards);
        QCOMPARE(Listed().size(), cards.size());
        // A fresh document reads the file itself, which shows that the correction was stored and
        // not just made in memory.
        UserListDocument read;
        QCOMPARE(read.LoadFile(listFile.toUtf8().constData()), 0);
        QCOMPARE(read.UserNameExists("u1"), cards.contains(QStringLiteral("u1")));
        QCOMPARE(read.UserNameExists("u2"), cards.contains(QStringLiteral("u2")));
        // The two sides must agree: the hash is unchanged exactly when nothing was removed.
        QCOMPARE(FileHash(listFile) == before, removed.isEmpty());
        QVERIFY(m_prompts->Take().isEmpty());
    }

    void listThatCannotBeWritten() {
        Setup();
        QVERIFY(QFile::remove(UserPath(QStringLiteral("u1/userinfo.xml"))));
        const QString listFile = UserPath(QStringLiteral("admin/userlist.xml"));
        // Pinned after Setup, which has to write the list, and before the page, which has to fail
        // at it.
        if (!Pin(listFile, true))
            QSKIP("a file cannot be pinned here (chattr)");
        MakePage();
        // Released before the first comparison: a failing QCOMPARE leaves the function, and the
        // pinned file would then keep the scratch folder from being removed.
        Pin(listFile, false);
        QCOMPARE(m_prompts->Take(), QStringList{Asked("Tip.Save failed!")});
        // The failed save is reported once, yet the account without a card file still loses its
        // place on the page.
        QCOMPARE(CardNames(), (QStringList{"u2", "admin"}));
    }

    void addRefusals_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("check");
        QTest::addColumn<QString>("prompt");
        // Both faults are present in this row, so the prompt shows which check comes first. The
        // next row has equal, empty passwords and therefore gets as far as the name.
        QTest::newRow("mismatch reported before the empty name")
            << QString() << QStringLiteral("a") << QStringLiteral("b")
            << Asked("Tip.Please make sure the input password is right!");
        QTest::newRow("empty name") << QString() << QStringLiteral("") << QStringLiteral("")
                                    << Asked("Tip.Please input the user name!");
        // Admin differs from the listed admin in case alone, so this row and the next one also
        // prove that names are compared without regard to case.
        QTest::newRow("the signed-in name") << QStringLiteral("Admin") << QStringLiteral("") << QStringLiteral("")
                                            << Asked("Tip.The user exists,please change another name!");
        QTest::newRow("a listed name in another case")
            << QStringLiteral("U1") << QStringLiteral("x") << QStringLiteral("x")
            << Asked("Tip.The user exists,please change another name!");
    }
    void addRefusals() {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, check);
        QFETCH(QString, prompt);
        Setup();
        MakePage();
        // Hashed before the attempt, so the later comparison catches a stray folder or a rewritten
        // file as well as a changed list.
        const QByteArray users = TreeHash(UserPath());
        m_page->slot_OnBtnAdd();
        QCOMPARE(m_page->Mode(), 1);
        QVERIFY(Child<QTreeView>("m_deviceTree")->isEnabled());
        QVERIFY(Child<QLineEdit>("m_editUserName")->isEnabled());
        Fill(name, password, check);
        m_page->slot_OnBtnOK();
        QCOMPARE(m_prompts->Take(), QStringList{prompt});
        // A refusal keeps the form open, so the user can correct the entry without starting again.
        QVERIFY(Child<QWidget>("m_editWidget")->isVisibleTo(m_page.get()));
        QCOMPARE(Listed(), (QStringList{"admin", "u1", "u2"}));
        QCOMPARE(TreeHash(UserPath()), users);
        QVERIFY(TakeOperationLogTexts().isEmpty());
    }

    // Follows one new account through all the places it must reach: its card file, data.xml, the
    // stored list, the log, the operator list and the top of the cards.
    void addAccount() {
        Setup();
        MakePage();
        QCOMPARE(Operators(), (QStringList{"admin", "u1", "u2"}));
        m_page->slot_OnBtnAdd();
        Fill(QStringLiteral("u3"), QStringLiteral("secret3"), QStringLiteral("secret3"), QStringLiteral("555-3"));
        Child<CPictureButton>("m_btnPlayback")->setChecked(true);
        Child<CPictureButton>("m_btnEmap")->setChecked(true);
        ClickCheck(QStringLiteral("Root/Cam 1"), true);
        ClickCheck(QStringLiteral("Root/South/Dvr South"), true);
        // Cam 1 is device 6 and was clicked first, Dvr South is device 2, so the ids do not come
        // back in the order of the clicks.
        QCOMPARE(m_page->EditCard()->DeviceIds(), (QList<long>{2, 6}));
        m_page->slot_OnBtnOK();
        QCOMPARE(m_prompts->Take(), QStringList());
        QVERIFY(BrowseMode());
        QVERIFY(!Child<QTreeView>("m_deviceTree")->isEnabled());

        UserCardDocument saved;
        QCOMPARE(saved.LoadFile(UserPath(QStringLiteral("u3/userinfo.xml")).toUtf8().constData()), 0);
        QCOMPARE(saved.UserName, QByteArray("u3"));
        QCOMPARE(Decrypted(saved.UserPassword), QStringLiteral("secret3"));
        // Playback is bit 1 and the map bit 7, so the expected value is 2 + 128 = 130; a right
        // switched on by default would show up here.
        QCOMPARE(saved.UserPower, (1 << 1) | (1 << 7));
        QCOMPARE(saved.UserType, 0);
        QCOMPARE(saved.UserPhone, QByteArray("555-3"));
        // The three accounts of Setup hold 1 to 3, so the new one gets 4, and as the highest id it
        // heads the cards further down.
        QCOMPARE(saved.UserID, 4);
        QVERIFY(!saved.Devices.size()); // the page keeps the devices in data.xml only
        QCOMPARE(DocumentIds(UserPath(QStringLiteral("u3/data.xml"))), (QList<int>{2, 6}));
        UserListDocument list;
        QCOMPARE(list.LoadFile(UserPath(QStringLiteral("admin/userlist.xml")).toUtf8().constData()), 0);
        QVERIFY(list.UserNameExists("u3"));
        QCOMPARE(TakeOperationLogTexts(), QStringList{Key("User.Add user") + QStringLiteral("u3")});
        QCOMPARE(Operators(), (QStringList{"admin", "u1", "u2", "u3"}));
        QCOMPARE(CardNames().first(), QStringLiteral("u3"));
        QCOMPARE(m_page->Cards().first()->DeviceIds(), (QList<long>{2, 6}));
        QVERIFY(!m_page->ActiveCard());
    }

    void addWithoutWritableFolder() {
        Setup();
        MakePage();
        m_page->slot_OnBtnAdd();
        // Equal, empty passwords pass the checks, so the attempt reaches the writing and fails
        // there and not at an earlier refusal.
        Fill(QStringLiteral("u3"), QString(), QString());
        // A file where the folder would go: userinfo.xml cannot be written.
        QFile blocker(UserPath(QStringLiteral("u3")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // Hashed with the blocking file already in place, so that file belongs to the state that
        // must survive.
        const QByteArray users = TreeHash(UserPath());
        m_page->slot_OnBtnOK();
        QCOMPARE(m_prompts->Take(), QStringList{Asked("Tip.Save failed!")});
        // The new name must not stay behind in the list when its card could not be written;
        // otherwise it would refer to an account without files.
        QCOMPARE(Listed(), (QStringList{"admin", "u1", "u2"}));
        QCOMPARE(CardNames(), (QStringList{"u2", "u1", "admin"}));
        QCOMPARE(TreeHash(UserPath()), users);
        QVERIFY(TakeOperationLogTexts().isEmpty());
    }

    void editNormalUser() {
        Setup();
        MakePage();
        CUserInfoWidget* u1 = CardOf("u1");
        // Kept in its encrypted form, to show later that an edit with blank password fields leaves
        // the stored text exactly as it was.
        const QByteArray stored = u1->UserCard().UserPassword;
        m_page->slot_activeWidger(u1);
        m_page->slot_OnBtnEdit();
        QCOMPARE(m_page->Mode(), 3);
        QVERIFY(!Child<QLineEdit>("m_editUserName")->isEnabled());
        QCOMPARE(Child<QLineEdit>("m_editUserName")->text(), QStringLiteral("u1"));
        // The form does not show the stored password; both fields start blank, and blank means
        // that it stays.
        QCOMPARE(Child<QLineEdit>("m_edPassword")->text(), QString());
        QCOMPARE(Child<QLineEdit>("m_edPasswordCheck")->text(), QString());
        QVERIFY(Child<QTreeView>("m_deviceTree")->isEnabled());
        QVERIFY(Child<CPictureButton>("m_btnMonitor")->isChecked());
        QVERIFY(Child<CPictureButton>("m_btnDeviceMag")->isChecked());
        QVERIFY(Child<CPictureButton>("m_btnMonitor")->isEnabled());
        CUserDeviceModel* model = CUserDeviceModel::GetInstance();
        // Devices 2 and 3 belong to u1 and must be checked in the tree; 6 does not and must be
        // clear.
        QCOMPARE(model->FindDeviceItem(2, 4)->checkState(), Qt::Checked);
        QCOMPARE(model->FindDeviceItem(3, 3)->checkState(), Qt::Checked);
        QCOMPARE(model->FindDeviceItem(6, 0)->checkState(), Qt::Unchecked);
        // From 2 and 3, the two clicks take away 2 and add 6, so card and data.xml must end up
        // with 3 and 6.
        ClickCheck(QStringLiteral("Root/South/Dvr South"), false);
        ClickCheck(QStringLiteral("Root/Cam 1"), true);
        Child<QLineEdit>("m_editPhone")->setText(QStringLiteral("777"));
        Child<CPictureButton>("m_btnPtz")->setChecked(true);
        m_page->slot_OnBtnOK();
        QCOMPARE(m_prompts->Take(), QStringList());
        QVERIFY(BrowseMode());
        UserCardDocument saved;
        QCOMPARE(saved.LoadFile(UserPath(QStringLiteral("u1/userinfo.xml")).toUtf8().constData()), 0);
        QCOMPARE(saved.UserPassword, stored);
        // 0x31 with the PTZ bit 0x4 added gives 0x35; the rights that were on before have to
        // survive the edit.
        QCOMPARE(saved.UserPower, 0x31 | 0x4);
        QCOMPARE(saved.UserPhone, QByteArray("777"));
        QCOMPARE(DocumentIds(UserPath(QStringLiteral("u1/data.xml"))), (QList<int>{3, 6}));
        // The same card object is asked again, so the page has to update it in place and may not
        // replace it during the save.
        QCOMPARE(u1->DeviceIds(), (QList<long>{3, 6}));
        QCOMPARE(u1->UserCard().UserPhone, QByteArray("777"));
        QCOMPARE(TakeOperationLogTexts(), QStringList{Key("User.Edit user") + QStringLiteral("u1")});

        // A typed pair must match, and then replaces the password.
        m_page->slot_OnBtnEdit();
        // u1 is still the active card after the save, so a second edit needs no new selection.
        Fill(QStringLiteral("u1"), QStringLiteral("new1"), QStringLiteral("new2"));
        m_page->slot_OnBtnOK();
        QCOMPARE(m_prompts->Take(), QStringList{Asked("Tip.Please make sure the input password is right!")});
        // The refused attempt left the form in edit mode, so OK can be pressed again right after
        // the correction.
        Fill(QStringLiteral("u1"), QStringLiteral("new1"), QStringLiteral("new1"));
        m_page->slot_OnBtnOK();
        QCOMPARE(saved.LoadFile(UserPath(QStringLiteral("u1/userinfo.xml")).toUtf8().constData()), 0);
        QCOMPARE(Decrypted(saved.UserPassword), QStringLiteral("new1"));
    }

    void editSystemManager_data() {
        QTest::addColumn<bool>("remember");
        QTest::newRow("password remembered") << true;
        QTest::newRow("password not remembered") << false;
    }
    // The system manager may change the password but not the name, the devices or the rights. The
    // two rows differ in whether the stored sign-in password has to follow the change.
    void editSystemManager() {
        QFETCH(bool, remember);
        Setup();
        const QString config = UserPath(QStringLiteral("Config.ini"));
        // The temporary QSettings object is destroyed at the end of this statement and writes the
        // file then, so the hash on the next line already covers the setting.
        QSettings(config, QSettings::IniFormat).setValue(QStringLiteral("Login/RemeberPW"), remember);
        const QByteArray configBefore = FileHash(config);
        const QByteArray devicesBefore = FileHash(UserPath(QStringLiteral("admin/data.xml")));
        MakePage();
        m_page->slot_activeWidger(CardOf("admin"));
        m_page->slot_OnBtnEdit();
        QVERIFY(!Child<QLineEdit>("m_editUserName")->isEnabled());
        QVERIFY(!Child<QTreeView>("m_deviceTree")->isEnabled());
        // These rights are shown as on but cannot be switched off, and the saved value below is
        // still 255.
        for (const char* button : {"m_btnMonitor", "m_btnPlayback", "m_btnEmap", "m_btnAlarm"}) {
            QVERIFY2(!Child<CPictureButton>(button)->isEnabled(), button);
            QVERIFY2(Child<CPictureButton>(button)->isChecked(), button);
        }
        QCOMPARE(Child<QComboBox>("m_cmbUserType")->itemText(0), Key("User.System manager"));
        QCOMPARE(Child<QLineEdit>("m_edPassword")->text(), QString());
        Fill(QStringLiteral("admin"), QStringLiteral("changed"), QStringLiteral("changed"));
        m_page->slot_OnBtnOK();
        QCOMPARE(m_prompts->Take(), QStringList());
        UserCardDocument saved;
        QCOMPARE(saved.LoadFile(UserPath(QStringLiteral("admin/userinfo.xml")).toUtf8().constData()), 0);
        QCOMPARE(Decrypted(saved.UserPassword), QStringLiteral("changed"));
        QCOMPARE(saved.UserPower, 255);
        // The system manager's data.xml is the device store itself: the card never rewrites it.
        QCOMPARE(FileHash(UserPath(QStringLiteral("admin/data.xml"))), devicesBefore);
        // With the password remembered, the configuration must hold the same encrypted text as the
        // card, or an automatic sign-in would use the old password. Without it, the file must not
        // change by a single byte.
        if (remember)
            QCOMPARE(QSettings(config, QSettings::IniFormat).value(QStringLiteral("Login/PW")).toByteArray(),
                     saved.UserPassword);
        else
            QCOMPARE(FileHash(config), configBefore);
    }

    void deleteRefusedAndCancelled() {
        Setup();
        MakePage();
        // No card is active yet, so the page asks for a selection and does not go on to the
        // question.
        m_page->slot_OnBtdDel();
        QCOMPARE(m_prompts->Take(), QStringList{Asked("Tip.Please select one user!")});
        m_page->slot_activeWidger(CardOf("admin"));
        m_page->slot_OnBtdDel();
        QCOMPARE(m_prompts->Take(), QStringList{Asked("Tip.Administrator can't be deleted!")});
        // Cancel: nothing removed, but the operator list is read again.
        m_page->slot_activeWidger(CardOf("u1"));
        // Added to the list in memory after the page was built, so the name can reach the operator
        // box only if the box is filled again; it gets no card.
        ListUser("late");
        const QByteArray users = TreeHash(m_fixture->Path(QString()));
        // 0 answers the question with cancel; cleanup sets the answer back to 1.
        TipsDlg::SetTestAnswer(0);
        m_page->slot_OnBtdDel();
        QCOMPARE(m_prompts->Take(), QStringList{Asked("Tip.Are you sure to delete the user :", QStringLiteral("u1"))});
        QCOMPARE(TreeHash(m_fixture->Path(QString())), users);
        QCOMPARE(CardNames(), (QStringList{"u2", "u1", "admin"}));
        QCOMPARE(Operators(), (QStringList{"admin", "u1", "u2", "late"}));
        QVERIFY(TakeOperationLogTexts().isEmpty());
    }

    // The counterpart of addAccount: with the question confirmed, the folder, both log tables, the
    // card and the list entry of u1 all have to go, while those of u2 stay.
    void deleteAccount() {
        Setup();
        MakePage();
        QCOMPARE(Tables(), (QStringList{"u1alarm", "u1operater", "u2alarm", "u2operater"}));
        m_page->slot_activeWidger(CardOf("u1"));
        m_page->slot_OnBtdDel();
        const QStringList asked = m_prompts->Take();
        // QVERIFY2 is used so that a failure prints the prompts that really appeared.
        QVERIFY2(asked == QStringList{Asked("Tip.Are you sure to delete the user :", QStringLiteral("u1"))},
                 qPrintable(asked.join(QLatin1Char('\n'))));
        QVERIFY(!QFileInfo::exists(UserPath(QStringLiteral("u1"))));
        QVERIFY(QFileInfo::exists(UserPath(QStringLiteral("u2/userinfo.xml"))));
        QCOMPARE(Tables(), (QStringList{"u2alarm", "u2operater"}));
        QCOMPARE(CardNames(), (QStringList{"u2", "admin"}));
        QVERIFY(!m_page->ActiveCard());
        QCOMPARE(Listed(), (QStringList{"admin", "u2"}));
        UserListDocument list;
        QCOMPARE(list.LoadFile(UserPath(QStringLiteral("admin/userlist.xml")).toUtf8().constData()), 0);
        QVERIFY(!list.UserNameExists("u1"));
        QCOMPARE(TakeOperationLogTexts(), QStringList{Key("User.Del user") + QStringLiteral("u1")});
        QCOMPARE(Operators(), (QStringList{"admin", "u2"}));
    }

    // Names whose folder is not plainly the account's own child of the users folder, or whose card
    // cannot be read. The folder values in parentheses are markers for the test body and not
    // paths.
    void deleteRefusedForUncertainFolders_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("folder"); // where its userinfo.xml lies, below the installation
        // The name .. below the users folder leads to the installation itself, so the card is
        // placed there, where a deletion would take everything with it.
        QTest::newRow("parent folder") << QStringLiteral("..") << QStringLiteral("");
        QTest::newRow("the system manager as a normal user") << QStringLiteral("admin") << QStringLiteral("User/admin");
        QTest::newRow("two components") << QStringLiteral("a/b") << QStringLiteral("User/a/b");
        // The entry in the users folder is a link, so the account's files really lie in a folder
        // elsewhere, which must stay untouched too.
        QTest::newRow("a link out of the users folder") << QStringLiteral("u3") << QStringLiteral("(link)");
        QTest::newRow("an unreadable card") << QStringLiteral("u2") << QStringLiteral("(malformed)");
    }
    void deleteRefusedForUncertainFolders() {
        QFETCH(QString, name);
        QFETCH(QString, folder);
        QTemporaryDir outside;
        // Runs inside Setup before the list is saved, so the odd accounts are read back like
        // ordinary ones. A failing check in here leaves the lambda alone, as in the helpers.
        Setup([&] {
            const QByteArray utf8 = name.toUtf8();
            if (folder == QLatin1String("(malformed)")) {
                QFile file(UserPath(QStringLiteral("u2/userinfo.xml")));
                QVERIFY(file.open(QIODevice::WriteOnly));
                // The elements are never closed, so the text is not well-formed XML; u2 is already
                // in the list and needs no new entry.
                file.write("<UserInfo><UserName>u2");
                return;
            }
            // admin already has id 1 and is not listed twice; its card is rewritten with type 0,
            // so the refusal for a system manager's type no longer applies and another check has
            // to stop the deletion. The other names get the next id, 4.
            const int id = name == QLatin1String("admin") ? 1 : ListUser(utf8);
            QVERIFY(id > 0);
            if (folder == QLatin1String("(link)")) {
                WriteAccount(outside.path(), id, utf8, 0, 0, QStringLiteral("x"), {2});
                QVERIFY(QFile::link(outside.path(), UserPath(name)));
            } else {
                WriteAccount(m_fixture->Path(folder), id, utf8, 0, 0, QStringLiteral("x"));
            }
        });
        MakePage();
        // Taken after the page has loaded, since loading may itself correct the list file; from
        // here on not one byte may change.
        const QByteArray install = TreeHash(m_fixture->Path(QString()));
        const QByteArray target = TreeHash(outside.path());
        const QStringList listed = Listed();
        const QStringList cards = CardNames();
        // The highest id is on top, so an account just listed as 4 is the first card. admin, with
        // id 1, is at the other end and is looked up by name further down.
        CUserInfoWidget* card = m_page->Cards().first();
        if (folder == QLatin1String("(malformed)"))
            card = m_page->Cards().at(0);
        else if (name == QLatin1String("admin"))
            card = CardOf("admin");
        QVERIFY(card);
        m_page->slot_activeWidger(card);
        m_page->slot_OnBtdDel();
        const QStringList asked = m_prompts->Take();
        // Two prompts are expected: the question, which is answered with yes, and then the
        // refusal. The check therefore happens after the confirmation and before the first
        // removal.
        QVERIFY2(asked.size() == 2 && asked.last() == Asked("Tip.Can't find the user!"), qPrintable(asked.join('\n')));
        QCOMPARE(TreeHash(m_fixture->Path(QString())), install);
        QCOMPARE(TreeHash(outside.path()), target);
        QCOMPARE(Listed(), listed);
        QCOMPARE(CardNames(), cards);
        // A refused deletion also leaves the selection as it was.
        QCOMPARE(m_page->ActiveCard(), card);
        QCOMPARE(Tables(), (QStringList{"u1alarm", "u1operater", "u2alarm", "u2operater"}));
        QVERIFY(TakeOperationLogTexts().isEmpty());
    }

    void deleteOfAFolderThatStays() {
        Setup();
        MakePage();
        // A pinned file inside the folder makes the removal of the folder fail, even for the
        // superuser.
        const QString pinned = UserPath(QStringLiteral("u1/data.xml"));
        if (!Pin(pinned, true))
            QSKIP("a file cannot be pinned here (chattr)");
        m_page->slot_activeWidger(CardOf("u1"));
        m_page->slot_OnBtdDel();
        // Released before the comparisons, so that the scratch folder can be cleaned up even if
        // one of them fails.
        Pin(pinned, false);
        QCOMPARE(m_prompts->Take().last(), Asked("Tip.Save failed!"));
        // When the folder cannot be removed, the list entry, the card and the log tables stay, so
        // the account is not left half deleted in those places.
        QCOMPARE(Listed(), (QStringList{"admin", "u1", "u2"}));
        QCOMPARE(CardNames(), (QStringList{"u2", "u1", "admin"}));
        QCOMPARE(Tables(), (QStringList{"u1alarm", "u1operater", "u2alarm", "u2operater"}));
        QVERIFY(TakeOperationLogTexts().isEmpty());
    }

    // Follows the signal that reports single devices while groups are checked and unchecked. Its
    // flag is false for a device that was added and true for one that was taken away, and devices
    // whose state stays the same are not reported.
    void treeReconciliation() {
        Setup();
        MakePage();
        m_page->slot_OnBtnAdd();
        QSignalSpy spy(m_page.get(), &CPersonnelManagePage::sig_SingleDevice);
        // Joins the signals since the last call into one text such as 2:true,7:true and empties
        // the spy, so each step is compared on its own.
        const auto taken = [&spy] {
            QStringList calls;
            for (const QList<QVariant>& call : spy)
                calls
                    << QStringLiteral("%1:%2").arg(call.at(0).toLongLong()).arg(call.at(1).toBool() ? "true" : "false");
            spy.clear();
            return calls.join(QLatin1Char(','));
        };
        ClickCheck(QStringLiteral("Root/South/Dvr South"), true);
        QCOMPARE(taken(), QStringLiteral("2:false"));
        ClickCheck(QStringLiteral("Root/South"), true);
        // South holds 2 and 7, and 2 was already checked, so the group adds 7 alone.
        QCOMPARE(taken(), QStringLiteral("7:false"));
        ClickCheck(QStringLiteral("Root/South"), false);
        QCOMPARE(taken(), QStringLiteral("2:true,7:true"));
        ClickCheck(QStringLiteral("Root/North"), true);
        QCOMPARE(taken(), QStringLiteral("3:false,4:false,5:false"));
        QCOMPARE(m_page->EditCard()->DeviceIds(), (QList<long>{3, 4, 5}));
        // A click that changed nothing emits nothing.
        m_page->slot_OnClickTree(IndexAt(*CUserDeviceModel::GetInstance(), QStringLiteral("Root/North")));
        QCOMPARE(taken(), QString());
        // Unchecking a group that was never checked changes nothing; the root then reaches every level.
        ClickCheck(QStringLiteral("Root"), false);
        // Root was still unchecked, so this click takes nothing away and 3, 4 and 5 from North
        // stay checked.
        QCOMPARE(taken(), QString());
        ClickCheck(QStringLiteral("Root"), true);
        // 3, 4 and 5 are missing from this text because they were already on; unchecking the root
        // then takes away all seven.
        QCOMPARE(taken(), QStringLiteral("2:false,7:false,6:false,11:false"));
        ClickCheck(QStringLiteral("Root"), false);
        QCOMPARE(taken(), QStringLiteral("2:true,7:true,3:true,4:true,5:true,6:true,11:true"));
        QVERIFY(m_page->EditCard()->DeviceIds().isEmpty());
    }

    // A click on the active card deselects it, and a click on another card moves the selection and
    // collapses the one before.
    void activeCardClickedAgain() {
        Setup();
        MakePage();
        CUserInfoWidget* u1 = CardOf("u1");
        CUserInfoWidget* u2 = CardOf("u2");
        m_page->slot_activeWidger(u1);
        QCOMPARE(m_page->ActiveCard(), u1);
        u1->SetExpanded(true);
        m_page->slot_activeWidger(u2);
        QCOMPARE(m_page->ActiveCard(), u2);
        QVERIFY(!u1->IsExpanded());
        m_page->slot_activeWidger(u2);
        QVERIFY(!m_page->ActiveCard());
        // With no active card, editing and deleting each stop at a prompt, and the page stays in
        // browse mode.
        m_page->slot_OnBtnEdit();
        m_page->slot_OnBtdDel();
        QCOMPARE(m_prompts->Take(),
                 (QStringList{Asked("Tip.Please select one user!"), Asked("Tip.Please select one user!")}));
        QVERIFY(BrowseMode());
    }

    void pictureChooser() {
        Setup();
        MakePage();
        const QString picture = m_fixture->Path(QStringLiteral("face.png"));
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(picture));
        QString answer = picture;
        // The chooser holds a reference to answer, so the test changes the next choice by
        // assigning to that variable, without setting a new chooser.
        CPersonnelManagePage::SetPictureChooser([&answer](QWidget*) { return answer; });
        m_page->slot_OnBtnAdd();
        m_page->slot_OnBtnEdit2();
        QCOMPARE(m_page->PicturePath(), picture);
        const QLabel* label = Child<QLabel>("m_lbPic");
        const QPixmap shown = label->pixmap(Qt::ReturnByValue);
        QVERIFY(!shown.isNull());
        // The file is one solid red, so a red pixel in the label proves that it shows the chosen
        // picture and not a default one.
        QCOMPARE(shown.toImage().pixelColor(2, 2), QColor(Qt::red));
        answer.clear(); // cancelled
        m_page->slot_OnBtnEdit2();
        QCOMPARE(m_page->PicturePath(), picture);
        // The path has 1 + 255 + 4 = 260 characters. Like the cancelled choice, it is ignored and
        // the earlier picture stays.
        answer = QStringLiteral("/") + QString(255, QLatin1Char('p')) + QStringLiteral(".png"); // too long
        m_page->slot_OnBtnEdit2();
        QCOMPARE(m_page->PicturePath(), picture);
        Fill(QStringLiteral("u5"), QString(), QString());
        m_page->slot_OnBtnOK();
        UserCardDocument saved;
        QCOMPARE(saved.LoadFile(UserPath(QStringLiteral("u5/userinfo.xml")).toUtf8().constData()), 0);
        // The saved card holds the path of the last accepted choice, untouched by the two ignored
        // ones.
        QCOMPARE(QString::fromUtf8(saved.PicturePath), picture);
        QCOMPARE(Decrypted(saved.UserPassword), QString()); // an empty password is accepted
    }
};

QTEST_MAIN(UserManagePageTest)
#include "UserManagePageTest.moc"
