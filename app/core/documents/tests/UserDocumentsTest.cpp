/*
 * Checks the user card and the user list by loading small XML files from a temporary folder,
 * saving them again and comparing bytes, fields and result codes. Both documents answer alike:
 * -102 for a file that cannot be read or parsed, -201 for a wrong root element, -401 for a missing
 * number such as UserID and -402 for a missing user name. The list also hands out ids, keeps a
 * walking position between GetFirstUser and GetNextUser, and remembers that its file was damaged,
 * which decides whether a later save may replace that file.
 */
#include "UserCardDocument.h"
#include "UserListDocument.h"

#include "FixtureFiles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

class UserDocumentsTest : public ::testing::Test {
protected:
    QString Path(const char* name) const { return dir.filePath(QLatin1String(name)); }
    QTemporaryDir dir;
};

TEST_F(UserDocumentsTest, CardAndListRoundTrip) {
    const struct {
        const char* file;
        bool card;
    } cases[] = {{"userinfo.xml", true}, {"userlist.xml", false}};
    // Source and target are separate files, so the final comparison sets the saved text against an
    // input that the save did not touch.
    for (const auto& c : cases) {
        const QByteArray source = CopyFixture(c.file, dir.path(), QStringLiteral("in.xml"));
        const QByteArray target = Path("out.xml").toUtf8();
        if (c.card) {
            UserCardDocument card;
            ASSERT_EQ(card.LoadFile(source), 0);
            EXPECT_EQ(card.UserName, "mary");
            EXPECT_EQ(card.UserPower, 22);
            ASSERT_EQ(card.Devices.size(), 2);
            EXPECT_EQ(card.Devices[1].DeviceIP, "P2P123456");
            ASSERT_EQ(card.SaveFile(target), 0);
        } else {
            UserListDocument list;
            ASSERT_EQ(list.LoadFile(source), 0);
            EXPECT_EQ(list.NextId(), 7);
            ASSERT_EQ(list.SaveFile(target), 0);
        }
        // Compared as std::string so that a mismatch is printed as readable text.
        EXPECT_EQ(ReadAll(QString::fromUtf8(target)).toStdString(), ReadAll(QString::fromUtf8(source)).toStdString())
            << c.file;
    }
    // A card without device entries is written without children and reads back equal.
    UserCardDocument bare;
    bare.UserName = "x";
    bare.UserID = 4;
    ASSERT_EQ(bare.SaveFile(Path("bare.xml").toUtf8()), 0);
    EXPECT_TRUE(ReadAll(Path("bare.xml")).contains("UserType=\"0\" UserPower=\"0\" />"));
    UserCardDocument back;
    ASSERT_EQ(back.LoadFile(Path("bare.xml").toUtf8()), 0);
    EXPECT_EQ(back.UserID, 4);
    EXPECT_TRUE(back.Devices.isEmpty());
}

TEST_F(UserDocumentsTest, CardErrorCodes) {
    const struct {
        const char* text;
        int result;
        int devices;
    } cases[] = {
        {"<Other />", -201, 0},
        {"<Userinfo PicturePath=\"\" UserPhone=\"\" UserPassword=\"\" UserID=\"1\" UserType=\"0\" UserPower=\"0\" />",
         -402, 0},
        {"<Userinfo UserName=\"a\" PicturePath=\"\" UserPhone=\"\" UserPassword=\"\" UserType=\"0\" UserPower=\"0\" />",
         -401, 0},
        {"<Userinfo UserName=\"a\" PicturePath=\"\" UserPhone=\"\" UserPassword=\"\" UserID=\"1\" UserType=\"0\" "
         "UserPower=\"0\"><UserDevice DeviceName=\"d\" DeviceIP=\"i\" DeviceType=\"1\" DevicePort=\"2\" ID=\"3\" />"
         "<UserDevice DeviceName=\"e\" DeviceIP=\"j\" DeviceType=\"1\" DevicePort=\"2\" /></Userinfo>",
         -401, 1},
        {"<Userinfo UserName=\"a\"", -102, 5},
    };
    for (const auto& c : cases) {
        WriteAll(Path("card.xml"), c.text);
        UserCardDocument card;
        // Five entries are put in beforehand to show when a load discards the old ones. Text that
        // does not parse leaves all five. Once it parses they are gone, even if the root is wrong.
        // In the fourth case the first device is complete and the second has no ID, so the load
        // fails with -401 and one device remains.
        card.Devices = QList<UserDeviceEntry>() << UserDeviceEntry() << UserDeviceEntry() << UserDeviceEntry()
                                                << UserDeviceEntry() << UserDeviceEntry();
        EXPECT_EQ(card.LoadFile(Path("card.xml").toUtf8()), c.result) << c.text;
        EXPECT_EQ(card.Devices.size(), c.devices) << c.text;
    }
    UserCardDocument card;
    EXPECT_EQ(card.LoadFile(nullptr), -101);
    EXPECT_EQ(card.LoadFile(Path("missing.xml").toUtf8()), -102);
    EXPECT_EQ(card.SaveFile(""), -101);
    EXPECT_EQ(card.CopyFrom(nullptr), -1);

    // Over-long texts are cut to their fields.
    card.UserName = "n";
    // Of the 300 digits 127 come back. The reloaded card is the one checked, so the test does not
    // depend on whether saving or loading makes the cut.
    card.UserPhone = QByteArray(300, '9');
    ASSERT_EQ(card.SaveFile(Path("long.xml").toUtf8()), 0);
    UserCardDocument back;
    ASSERT_EQ(back.LoadFile(Path("long.xml").toUtf8()), 0);
    EXPECT_EQ(back.UserPhone.size(), 127);
}

TEST_F(UserDocumentsTest, ListAddDeleteAndWalk) {
    UserListDocument list;
    ASSERT_EQ(list.LoadFile(CopyFixture("userlist.xml", dir.path(), QStringLiteral("l.xml"))), 0);
    UserListEntry olaf;
    olaf.UserName = "OLAF";
    // A refused user takes no id: the counter stays at 7, and bob then receives 7 both as the
    // result and in his own entry.
    EXPECT_EQ(list.AddUser(&olaf), -1);
    EXPECT_EQ(list.NextId(), 7);
    UserListEntry bob;
    bob.UserName = "bob";
    EXPECT_EQ(list.AddUser(&bob), 7);
    EXPECT_EQ(bob.UserID, 7);

    // Erasing while walking: the last entry erased gives -1 and the list stays walkable.
    UserListEntry e;
    ASSERT_EQ(list.GetFirstUser(&e), 0);
    EXPECT_EQ(e.UserID, 1);
    ASSERT_EQ(list.GetNextUser(&e, false), 0);
    ASSERT_EQ(list.GetNextUser(&e, false), 0);
    ASSERT_EQ(list.GetNextUser(&e, false), 0);
    EXPECT_EQ(e.UserID, 7);
    // With true, the entry the walk stands on is erased before moving on. That is bob, the fourth
    // and last, so nothing follows and three users remain.
    EXPECT_EQ(list.GetNextUser(&e, true), -1);
    EXPECT_EQ(list.FindUser(7, &e), -1);
    int count = 0;
    for (int r = list.GetFirstUser(&e); r == 0; r = list.GetNextUser(&e, false))
        ++count;
    EXPECT_EQ(count, 3);
    EXPECT_EQ(list.DeleteUser(5), 0);
    EXPECT_EQ(list.DeleteUser(5), -1);
}

// Without a GlobalID element the next id has to come from the users themselves: the highest is 2,
// so bob gets 3. A counter starting at 1 would run into admin and mary.
TEST_F(UserDocumentsTest, ListWithoutGlobalIdNeverOverwritesAUser) {
    WriteAll(Path("l.xml"),
             "<Userinfo><User UserID=\"1\" UserName=\"admin\" /><User UserID=\"2\" UserName=\"mary\" /></Userinfo>");
    UserListDocument list;
    ASSERT_EQ(list.LoadFile(Path("l.xml").toUtf8()), 0);
    UserListEntry bob;
    bob.UserName = "bob";
    EXPECT_EQ(list.AddUser(&bob), 3);
    UserListEntry mary;
    ASSERT_EQ(list.FindUser(2, &mary), 0);
    EXPECT_EQ(mary.UserName, "mary");

    UserListDocument unchanged;
    UserListEntry keep;
    keep.UserName = "keep";
    unchanged.AddUser(&keep);
    EXPECT_EQ(unchanged.LoadFile(Path("missing.xml").toUtf8()), -102);
    // The user added before the failed load got id 1 and is still found, so a file that cannot be
    // opened does not empty the list.
    EXPECT_EQ(unchanged.FindUser(1, &keep), 0);
    WriteAll(Path("bad.xml"), "<Userinfo><User UserName=\"x\" /></Userinfo>");
    EXPECT_EQ(unchanged.LoadFile(Path("bad.xml").toUtf8()), -401);
    WriteAll(Path("bad.xml"), "<Userinfo><User UserID=\"4\" /></Userinfo>");
    EXPECT_EQ(unchanged.LoadFile(Path("bad.xml").toUtf8()), -402);
    WriteAll(Path("bad.xml"), "<Userinfo><GlobalID /></Userinfo>");
    EXPECT_EQ(unchanged.LoadFile(Path("bad.xml").toUtf8()), -401);
    WriteAll(Path("bad.xml"), "<Users />");
    EXPECT_EQ(unchanged.LoadFile(Path("bad.xml").toUtf8()), -201);
}

TEST_F(UserDocumentsTest, DamagedFileIsNotReplacedByAnEmptyOne) {
    const QByteArray damaged = "<Userinfo><User UserID=\"1\" UserName=\"admin\" /><User UserID=\"2\" /></Userinfo>";
    WriteAll(Path("l.xml"), damaged);
    UserListDocument list;
    EXPECT_EQ(list.LoadFile(Path("l.xml").toUtf8()), -402);
    // Emptying the list makes sure there is nothing to save. An empty list may not replace the
    // file that failed to load, but once a user is added the save goes through and the damaged
    // bytes move to l.xml.bad.
    list.Clear();
    EXPECT_EQ(list.SaveFile(Path("l.xml").toUtf8()), -102);
    EXPECT_EQ(ReadAll(Path("l.xml")), damaged);
    UserListEntry e;
    e.UserName = "new";
    list.AddUser(&e);
    EXPECT_EQ(list.SaveFile(Path("l.xml").toUtf8()), 0);
    EXPECT_EQ(ReadAll(Path("l.xml.bad")), damaged);
}
