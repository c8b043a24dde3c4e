// The user card of the users page: its rights text, its device table fed by the rights tree, and
// the two files it writes into the user's folder.
#include "CInitLanguage.h"
#include "CUserInfoWidget.h"
#include "DeviceTreeFixture.h"
#include "FileChecks.h"
#include "XMLDeviceInfo.h"

#include <QCryptographicHash>
#include <QLabel>
#include <QSettings>
#include <QTableWidget>
#include <QtTest>

#include <memory>

namespace {

// Flattens the table so that one comparison covers row count, row order and each column: cells are
// joined with "|" and rows with ";", and a table without rows gives an empty string. Each cell
// must hold an item, because QTableWidget::item gives null for a cell that was never set.
QString RowTexts(const QTableWidget* table) {
    QStringList rows;
    for (int row = 0; row < table->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < table->columnCount(); ++column)
            cells << table->item(row, column)->text();
        rows << cells.join(QLatin1Char('|'));
    }
    return rows.join(QLatin1Char(';'));
}

// Reads the file as UTF-8. A file that cannot be opened gives the same empty text as an empty
// file.
QString FileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Builds the card that the tests hand to SetUserCard. Phone and password are fixed because
// rightsText and saveCard compare against these literals, so a change here has to be made there
// too. Devices stays empty, and a test that needs an entry adds it itself.
UserCardDocument Card(const char* name, int type, int power) {
    UserCardDocument card;
    card.UserID = 7;
    card.UserName = name;
    card.UserPassword = "0123456789ABCDEF";
    card.UserPhone = "555-1";
    card.UserType = type;
    card.UserPower = power;
    return card;
}

} // namespace

// QtTest calls init and cleanup around each data row as well as each plain test, so a row starts
// on a newly installed fixture. The cards are locals of the test functions and are therefore gone
// before cleanup drops the fixture they worked on.
class UserCardTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DeviceTreeFixture> m_fixture;

    QTableWidget* Table(CUserInfoWidget* card) {
        return card->findChild<QTableWidget*>(QStringLiteral("m_tableDevice"));
    }
    // The label has to exist under this object name, since the result of findChild is used without
    // a null check.
    QString Label(CUserInfoWidget* card, const char* name) {
        return card->findChild<QLabel*>(QLatin1String(name))->text();
    }
    QString UserPath(const QString& relative) { return m_fixture->Path(QStringLiteral("User/") + relative); }

private slots:
    void init() {
        m_fixture = std::make_unique<DeviceTreeFixture>();
        QVERIFY(m_fixture->Install(kDeviceTreeData));
    }
    void cleanup() { m_fixture.reset(); }

    // The power is a bit mask. Its low four bits name the rights before the comma and the next
    // four those after it, with single spaces inside each half. The comma belongs to the second
    // half: 3 (1 + 2) gives two names and no comma, 16 gives a comma followed by one name, and 0
    // gives no text at all.
    void rightsText_data() {
        QTest::addColumn<int>("power");
        QTest::addColumn<QString>("text");
        const auto t = [](const char* key) { return LanguageText(key); };
        QTest::newRow("monitor and playback") << 3 << t("User.MonitorPlan") + QLatin1Char(' ') + t("User.Playback");
        QTest::newRow("device management alone") << 16 << QLatin1Char(',') + t("User.Device Manage");
        QTest::newRow("none") << 0 << QString();
        QTest::newRow("all")
            << 255
            << QStringList{t("User.MonitorPlan"), t("User.Playback"), t("User.PTZCtrl"), t("User.BackUp")}.join(
                   QLatin1Char(' ')) +
                   QLatin1Char(',') +
                   QStringList{t("User.Device Manage"), t("User.Decode Manage"), t("User.Alarm Link"), t("User.E-map")}
                       .join(QLatin1Char(' '));
    }
    void rightsText() {
        QFETCH(int, power);
        QFETCH(QString, text);
        CUserInfoWidget card(false);
        card.SetUserCard(Card("u1", 0, power));
        QCOMPARE(Label(&card, "m_lbPower"), QString()); // shown only at the refresh
        card.ShowUserInfo();
        QCOMPARE(Label(&card, "m_lbPower"), text);
        QCOMPARE(Label(&card, "m_lbUserName"), QStringLiteral("u1"));
        QCOMPARE(Label(&card, "m_lbPhone"), QStringLiteral("555-1"));
        QCOMPARE(Label(&card, "m_lbNameType"), LanguageText("User.Normal user"));
    }

    void typeText_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        QTest::newRow("normal") << 0 << LanguageText("User.Normal user");
        QTest::newRow("manager") << 1 << LanguageText("User.System manager");
        // A type that is neither 0 nor 1 leaves the label empty instead of falling back to one of
        // the two names.
        QTest::newRow("other") << 5 << QString();
    }
    void typeText() {
        QFETCH(int, type);
        QFETCH(QString, text);
        CUserInfoWidget card(true);
        card.SetUserCard(Card("u1", type, 0));
        card.ShowUserInfo();
        QCOMPARE(Label(&card, "m_lbNameType"), text);
    }

    // The second argument of slot_SingleDevice tells removal (true) from adding (false). Adding 4,
    // 2 and 4 again gives two rows, because a device already listed is not added twice. The rows
    // stay in the order of adding, 4 then 2, while DeviceIds returns them ascending.
    void devicesFromTheTree() {
        CUserInfoWidget card(true);
        UserCardDocument data = Card("u1", 0, 0);
        UserDeviceEntry entry;
        entry.ID = 4;
        data.Devices << entry;
        card.SetUserCard(data);
        card.slot_SingleDevice(4, false);
        card.slot_SingleDevice(2, false);
        card.slot_SingleDevice(4, false);
        card.slot_SingleDevice(999, false); // not in the store: no row
        QCOMPARE(RowTexts(Table(&card)), QStringLiteral("4|192.168.1.2|192.168.1.2|8000;2|Dvr South|10.0.0.2|8000"));
        QCOMPARE(card.DeviceIds(), (QList<long>{2, 4}));
        card.slot_SingleDevice(4, true);
        QCOMPARE(RowTexts(Table(&card)), QStringLiteral("2|Dvr South|10.0.0.2|8000"));
        QCOMPARE(card.DeviceIds(), QList<long>{2});
        // Removing device 4 also took its entry out of the card's own list. Device 2 still has a
        // row at this point, so adding through the slot does not enter a device in that list.
        QVERIFY(card.UserCard().Devices.isEmpty());
        card.slot_SingleDevice(4, true); // nothing left to remove
        QCOMPARE(Table(&card)->rowCount(), 1);
    }

    void refreshFromTheDocument() {
        QVERIFY(QDir().mkpath(UserPath(QStringLiteral("u1"))));
        QFile file(UserPath(QStringLiteral("u1/data.xml")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The elements carry nothing but ids, so the other columns have to come from the data
        // store. Rows follow the file order, 6 before 3, and 500, which the store does not know,
        // gets none.
        file.write("<DeviceInfo><Device ID=\"6\" /><Device ID=\"500\" /><Device ID=\"3\" /></DeviceInfo>");
        file.close();
        CUserInfoWidget card(false);
        card.LoadDeviceFile(UserPath(QStringLiteral("u1/data.xml")));
        QCOMPARE(RowTexts(Table(&card)), QStringLiteral("6|Cam 1|10.0.0.6|8000;3|Ipc Booth|10.0.0.3|8000"));
        card.ReloadDeviceFile(UserPath(QStringLiteral("u1/missing.xml")));
        QCOMPARE(Table(&card)->rowCount(), 2); // loads only
        // The refresh rebuilds the table from the document loaded last. That was a missing file,
        // which leaves the document without devices, so both old rows go.
        card.ShowUserInfo();
        QCOMPARE(Table(&card)->rowCount(), 0);
    }

    // The password reaches Config.ini only when both conditions hold: the user is a manager (type
    // 1) and the login is set to remember it.
    void saveCard_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("remember");
        QTest::addColumn<bool>("writesPassword");
        QTest::newRow("normal user, remembered") << 0 << true << false;
        QTest::newRow("manager, not remembered") << 1 << false << false;
        QTest::newRow("manager, remembered") << 1 << true << true;
    }
    void saveCard() {
        QFETCH(int, type);
        QFETCH(bool, remember);
        QFETCH(bool, writesPassword);
        const QString config = UserPath(QStringLiteral("Config.ini"));
        {
            // The block ends the life of this QSettings, whose destructor writes pending changes
            // to disk. Without it the hash taken below could miss them, and the comparison at the
            // end would fail for no fault of SaveCard.
            QSettings settings(config, QSettings::IniFormat);
            settings.setValue(QStringLiteral("Login/RemeberPW"), remember);
            settings.setValue(QStringLiteral("Login/PW"), QStringLiteral("OLD"));
        }
        // Hashing the whole file catches any rewrite, not just a changed Login/PW.
        const QByteArray before = FileHash(config);
        CUserInfoWidget card(true);
        card.SetUserCard(Card("u9", type, 5));
        QVERIFY(card.SaveCard());
        UserCardDocument read;
        // LoadFile returns 0 on success. Reading through a second document proves what is on disk
        // rather than what the card still holds in memory.
        QCOMPARE(read.LoadFile(UserPath(QStringLiteral("u9/userinfo.xml")).toUtf8().constData()), 0);
        QCOMPARE(read.UserName, QByteArray("u9"));
        QCOMPARE(read.UserPassword, QByteArray("0123456789ABCDEF"));
        QCOMPARE(read.UserType, type);
        QCOMPARE(read.UserPower, 5);
        if (writesPassword)
            QCOMPARE(QSettings(config, QSettings::IniFormat).value(QStringLiteral("Login/PW")).toString(),
                     QStringLiteral("0123456789ABCDEF"));
        else
            QCOMPARE(FileHash(config), before);
    }

    void foldersOnlyFromPlainNames_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("parent") << QByteArray("..");
        QTest::newRow("two components") << QByteArray("a/b");
        QTest::newRow("empty") << QByteArray();
        // A space is legal in a folder name on most file systems, yet it is refused as well: the
        // rule is about plain names, not just about names that lead out of the User folder.
        QTest::newRow("space") << QByteArray("u 1");
        QTest::newRow("absolute") << QByteArray("/tmp");
    }
    void foldersOnlyFromPlainNames() {
        QFETCH(QByteArray, name);
        // Both the fixture's root and its User folder are listed by name before and after, hidden
        // entries included, so a folder left behind by a refused save would show up in either.
        const QStringList before = QDir(m_fixture->Path(QString())).entryList(QDir::AllEntries | QDir::Hidden);
        const QStringList usersBefore = QDir(UserPath(QString())).entryList(QDir::AllEntries | QDir::Hidden);
        CUserInfoWidget card(true);
        card.SetUserCard(Card(name.constData(), 1, 0));
        // One device is needed here: for a new user without devices SaveDeviceFile(true) has
        // nothing to write and reports success, as saveDeviceFileNothingToWrite shows, so the
        // refusal of the name might not be reached.
        card.slot_SingleDevice(2, false);
        QVERIFY(!card.SaveCard());
        QVERIFY(!card.SaveDeviceFile(true));
        QCOMPARE(QDir(m_fixture->Path(QString())).entryList(QDir::AllEntries | QDir::Hidden), before);
        QCOMPARE(QDir(UserPath(QString())).entryList(QDir::AllEntries | QDir::Hidden), usersBefore);
    }

    void saveDeviceFileNewUser() {
        CUserInfoWidget card(true);
        card.SetUserCard(Card("u3", 0, 0));
        // Added out of order on purpose: the file read back below must list 2, 4, 6, so saving
        // sorts by id and does not follow the table.
        for (long id : {6, 2, 4})
            card.slot_SingleDevice(id, false);
        QVERIFY(QDir().mkpath(UserPath(QStringLiteral("u3"))));
        QVERIFY(card.SaveDeviceFile(true));
        const QString text = FileText(UserPath(QStringLiteral("u3/data.xml")));
        QVERIFY2(text.contains(QStringLiteral("<?xml")) && text.contains(QStringLiteral("GlobalID")), qPrintable(text));
        XMLDeviceInfo read;
        QCOMPARE(read.LoadFile(UserPath(QStringLiteral("u3/data.xml")).toUtf8().constData()), 0);
        QList<int> ids;
        DEVICE_INFO entry;
        for (int found = read.GetFirstDevice(&entry); found == 0; found = read.GetNextDevice(&entry))
            ids << entry.ID;
        QCOMPARE(ids, (QList<int>{2, 4, 6}));
    }

    // With false, SaveDeviceFile writes back to the path the document was loaded from. Device 500
    // is unknown to the store and gets no row, and the save then drops its element, so the file
    // ends up with what the table shows rather than with what was loaded.
    void saveDeviceFileExistingEmptied() {
        QVERIFY(QDir().mkpath(UserPath(QStringLiteral("u1"))));
        QFile file(UserPath(QStringLiteral("u1/data.xml")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<DeviceInfo><Device ID=\"500\" /></DeviceInfo>");
        file.close();
        CUserInfoWidget card(false);
        card.SetUserCard(Card("other", 0, 0)); // the name plays no part for an existing file
        card.LoadDeviceFile(UserPath(QStringLiteral("u1/data.xml")));
        QCOMPARE(Table(&card)->rowCount(), 0);
        QVERIFY(card.SaveDeviceFile(false));
        const QString text = FileText(UserPath(QStringLiteral("u1/data.xml")));
        // The space after "<Device" matters: without it the root element <DeviceInfo> would match
        // too.
        QVERIFY2(!text.contains(QStringLiteral("<Device ")), qPrintable(text));
        QVERIFY(!QFileInfo::exists(UserPath(QStringLiteral("other"))));
    }

    // A new user without devices counts as success but gets no data.xml, whereas an existing file
    // is rewritten even when it ends up empty.
    void saveDeviceFileNothingToWrite() {
        CUserInfoWidget card(true);
        card.SetUserCard(Card("u4", 0, 0));
        QVERIFY(card.SaveDeviceFile(true));
        QVERIFY(!QFileInfo::exists(UserPath(QStringLiteral("u4/data.xml"))));
    }

    void sharedDocument_data() {
        QTest::addColumn<bool>("firstGoesFirst");
        QTest::newRow("the lender goes first") << true;
        QTest::newRow("the borrower goes first") << false;
    }
    // Two cards hold one document through a shared pointer. Whichever card is destroyed first, the
    // other must still be able to add device 7 and save it to u1/data.xml, the path the lender
    // loaded. The borrower never loads a file itself, so that path can reach it only through the
    // document.
    void sharedDocument() {
        QFETCH(bool, firstGoesFirst);
        QVERIFY(QDir().mkpath(UserPath(QStringLiteral("u1"))));
        QFile file(UserPath(QStringLiteral("u1/data.xml")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<DeviceInfo><Device ID=\"2\" /></DeviceInfo>");
        file.close();
        auto lender = std::make_unique<CUserInfoWidget>(false);
        lender->LoadDeviceFile(UserPath(QStringLiteral("u1/data.xml")));
        auto borrower = std::make_unique<CUserInfoWidget>(true);
        borrower->SetDeviceDocument(lender->DeviceDocument());
        // Compares the pointers, so this proves one shared document and not two equal ones.
        QCOMPARE(borrower->DeviceDocument(), lender->DeviceDocument());
        QCOMPARE(RowTexts(Table(borrower.get())), QStringLiteral("2|Dvr South|10.0.0.2|8000"));
        // These are references to the owning pointers, so gone.reset() destroys the chosen card
        // itself while kept goes on naming the other one.
        std::unique_ptr<CUserInfoWidget>& gone = firstGoesFirst ? lender : borrower;
        std::unique_ptr<CUserInfoWidget>& kept = firstGoesFirst ? borrower : lender;
        gone.reset();
        kept->slot_SingleDevice(7, false);
        QVERIFY(kept->SaveDeviceFile(false));
        QVERIFY(FileText(UserPath(QStringLiteral("u1/data.xml"))).contains(QStringLiteral("ID=\"7\"")));
        // Handing over a new document replaces the rows at once, without ShowUserInfo, and the old
        // path does not carry over.
        kept->SetDeviceDocument(std::make_shared<XMLDeviceInfo>());
        QCOMPARE(Table(kept.get())->rowCount(), 0);
        QVERIFY(kept->DeviceDocument()->Path().isEmpty());
    }
};

QTEST_MAIN(UserCardTest)
#include "UserCardTest.moc"
