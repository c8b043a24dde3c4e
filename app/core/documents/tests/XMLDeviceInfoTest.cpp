/*
 * Exercises the device and group document against a data.xml in a temporary folder: reading and
 * rewriting it, id allotment, damaged input, the group tree and delayed saving. SetFullRecords
 * comes before LoadFile and decides whether device records carry all their fields or the ID alone.
 * LoadFile also fixes the path that later saves use, even when it fails. Some changes reach the
 * disk at once, as ModifyDevice does, while deletions and SaveSoon only mark the document as
 * pending until SaveIfChanged, the saver thread or Stop writes it.
 */
#include "XMLDeviceInfo.h"

#include "FixtureFiles.h"
#include "XmlAttributes.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Fixture and Path name the same data.xml, so a second fixture in one test takes the place of the
// first, along with anything a document saved there.
class XMLDeviceInfoTest : public ::testing::Test {
protected:
    // Copies a fixture into the temporary folder as data.xml and returns its path.
    QByteArray Fixture(const char* name) { return CopyFixture(name, dir.path(), QStringLiteral("data.xml")); }
    QString Path() const { return dir.filePath(QStringLiteral("data.xml")); }

    QTemporaryDir dir;
};

} // namespace

TEST_F(XMLDeviceInfoTest, FixturesReadAndWriteBackIdentically) {
    const struct {
        const char* file;
        bool full;
    } cases[] = {{"data_full.xml", true}, {"data_ids.xml", false}};
    for (const auto& c : cases) {
        const QByteArray path = Fixture(c.file);
        const QByteArray original = ReadAll(QString::fromUtf8(path));
        XMLDeviceInfo doc;
        doc.SetFullRecords(c.full);
        ASSERT_EQ(doc.LoadFile(path), 0) << c.file;
        // Rewrite every device from what was read, then save.
        QList<DEVICE_INFO> devices;
        DEVICE_INFO d;
        // The walk is finished before any device is modified, so rewriting elements cannot disturb
        // the walking position.
        for (int r = doc.GetFirstDevice(&d); r == 0; r = doc.GetNextDevice(&d))
            devices.append(d);
        ASSERT_EQ(devices.size(), 3);
        // ModifyDevice writes the file itself, which is why no SaveFile follows. The comparison
        // below therefore covers the layout, the attribute order and the stored form of the
        // passwords.
        for (const DEVICE_INFO& device : devices)
            ASSERT_NE(doc.ModifyDevice(device.ID, device), nullptr);
        int next = 0;
        EXPECT_EQ(doc.GetGlobalId(&next), 0);
        EXPECT_EQ(next, c.full ? 13 : 10);
        EXPECT_EQ(ReadAll(QString::fromUtf8(path)).toStdString(), original.toStdString()) << c.file;
    }
}

TEST_F(XMLDeviceInfoTest, FullRecordFieldsAndIdOnlyForm) {
    XMLDeviceInfo full;
    full.SetFullRecords(true);
    ASSERT_EQ(full.LoadFile(Fixture("data_full.xml")), 0);
    DEVICE_INFO d;
    // Set to show that reading a device into a record resets its reference count to 0 instead of
    // leaving it alone.
    d.RefCount = 5;
    ASSERT_EQ(full.GetFirstDevice(&d), 0);
    EXPECT_EQ(d.ID, 3);
    EXPECT_STREQ(d.PassWord, "12345");
    EXPECT_STREQ(d.Adress, "192.168.1.10");
    EXPECT_EQ(d.Port, 8000);
    EXPECT_EQ(d.TotalChannel, 16);
    EXPECT_EQ(d.AlarmChannel, 4);
    EXPECT_EQ(d.RefCount, 0);
    ASSERT_EQ(full.GetNextDevice(&d), 0);
    EXPECT_STREQ(d.DevName, "Yard & garden");
    EXPECT_EQ(d.bIp, 2);
    EXPECT_TRUE(full.DeviceMacExists("DDNS-ID-0042"));
    EXPECT_TRUE(full.DeviceAddressExists("192.168.1.10", 8000));
    EXPECT_FALSE(full.DeviceAddressExists("192.168.1.10", 8001));

    // The same file read without full records: the ID is filled in, while the group and the
    // address stay at their defaults although the file has them.
    XMLDeviceInfo ids;
    ASSERT_EQ(ids.LoadFile(Fixture("data_full.xml")), 0);
    DEVICE_INFO idOnly;
    ASSERT_EQ(ids.GetFirstDevice(&idOnly), 0);
    EXPECT_EQ(idOnly.ID, 3);
    EXPECT_EQ(idOnly.OrgID, 0);
    EXPECT_STREQ(idOnly.Adress, "");

    XMLDeviceInfo fresh;
    fresh.SetPath(Path().toUtf8());
    // The copy carries every field of the second device, yet without full records only its ID is
    // written. SetPath is used instead of LoadFile, so the document starts empty and replaces the
    // fixture.
    DEVICE_INFO add = d;
    add.ID = 7;
    fresh.AddDevice(&add);
    ASSERT_EQ(fresh.SaveFile(), 0);
    EXPECT_TRUE(ReadAll(Path()).contains("<Device ID=\"7\" />"));
}

TEST_F(XMLDeviceInfoTest, PasswordsAreStoredEncipheredAndLegacyPlainOnesRead) {
    QFile f(Path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<DeviceInfo><Device ID=\"1\" bIp=\"0\" Port=\"80\" PassWord=\"old plain\" TotalChannel=\"1\" "
            "DigitChannel=\"0\" AlarmChannel=\"0\" DevFac=\"0\" DevType=\"1\" OrgID=\"0\" /></DeviceInfo>");
    f.close();
    XMLDeviceInfo doc;
    doc.SetFullRecords(true);
    ASSERT_EQ(doc.LoadFile(Path().toUtf8()), 0);
    DEVICE_INFO d;
    ASSERT_EQ(doc.GetFirstDevice(&d), 0);
    EXPECT_STREQ(d.PassWord, "old plain");
    // A password without the BF: prefix is taken as plain text. Modifying the device, even with
    // unchanged values, stores it enciphered and saves at once, so the file can be read right
    // away.
    doc.ModifyDevice(1, d);
    const QByteArray written = ReadAll(Path());
    EXPECT_FALSE(written.contains("old plain"));
    EXPECT_TRUE(written.contains("PassWord=\"BF:"));
}

TEST_F(XMLDeviceInfoTest, MissingFileThenFirstGroupAndIds) {
    XMLDeviceInfo doc;
    EXPECT_EQ(doc.LoadFile(nullptr), -101);
    // The failed load still leaves the path set, so SaveFile below creates this file without a
    // call to SetPath.
    EXPECT_EQ(doc.LoadFile(Path().toUtf8()), -102);
    OrgRecord org;
    std::strcpy(org.OrgName, "Root");
    ASSERT_NE(doc.AddOrg(&org), nullptr);
    // The first id handed out is 1, and the counter saved with the file is the next free one, 2.
    EXPECT_EQ(org.ID, 1);
    ASSERT_EQ(doc.SaveFile(), 0);
    const QByteArray text = ReadAll(Path());
    EXPECT_FALSE(text.contains("<?xml"));
    EXPECT_TRUE(text.contains("<OrgInfo>"));
    EXPECT_TRUE(text.contains("<Org ID=\"1\" OrgID=\"0\" OrgName=\"Root\" />"));
    EXPECT_TRUE(text.contains("<GlobalID ID=\"2\" />"));

    // An id given by the caller is kept and the counter does not move.
    DEVICE_INFO d;
    d.ID = 40;
    doc.AddDevice(&d);
    DEVICE_INFO e;
    doc.AddDevice(&e);
    EXPECT_EQ(e.ID, 2);
    int next = 0;
    ASSERT_EQ(doc.GetGlobalId(&next), 0);
    EXPECT_EQ(next, 3);
}

TEST_F(XMLDeviceInfoTest, CorruptOrTruncatedFileIsReportedAndLeftOnDisk) {
    const QByteArray path = Fixture("data_corrupt.xml");
    const QByteArray original = ReadAll(Path());
    {
        // The document lives in its own block so that the file is compared only after its
        // destructor has run. A write from SaveFile, from the saver pass or on destruction would
        // all be noticed.
        XMLDeviceInfo doc;
        doc.SetFullRecords(true);
        EXPECT_EQ(doc.LoadFile(path), -102);
        EXPECT_EQ(doc.SaveFile(), -102);
        doc.SaveIfChanged();
    }
    EXPECT_EQ(ReadAll(Path()), original);

    // New content replaces it, and the damaged file is kept beside it.
    XMLDeviceInfo doc;
    doc.SetFullRecords(true);
    EXPECT_EQ(doc.LoadFile(path), -102);
    OrgRecord org;
    // One group is enough to count as new content, which lifts the refusal seen above.
    doc.AddOrg(&org);
    EXPECT_EQ(doc.SaveFile(), 0);
    EXPECT_EQ(ReadAll(Path() + QStringLiteral(".bad")), original);
    EXPECT_TRUE(ReadAll(Path()).contains("<OrgInfo>"));
}

// Malformed UTF-8 read from a damaged file is written back repaired. Unrepaired, a lead byte of an
// unquoted value comes back inside quotes and swallows the closing one, so the saved file no longer
// reads; before an entity it swallows the '&' and the value grows on every save.
TEST_F(XMLDeviceInfoTest, MalformedUtf8IsSavedInAFormThatReadsBackUnchanged) {
    // Full records stay off here. That limits what goes into a DEVICE_INFO, not what the document
    // keeps, so the other attributes, even the unknown one in the first case, are still written
    // back.
    const struct {
        const char* what;
        QByteArray attributes;
    } cases[] = {
        {"unquoted value of lead bytes", "ype=\xE4\xCC\xDD\xD5 Port=\"80\""},
        {"unquoted lone lead byte", "DevName=\xC3 Port=\"80\""},
        {"lead byte before an entity", "DevName=\"a\xC3&amp;b\" Port=\"80\""},
        {"stray continuation bytes", "DevName=\"\x80\xBF\" Port=\"80\""},
    };
    for (const auto& c : cases) {
        QFile f(Path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("<DeviceInfo><Device ID=\"1\" " + c.attributes + " /></DeviceInfo>");
        f.close();
        QByteArray saved[2];
        // The first round reads the damaged text and the second reads what the first one saved.
        // Equal results mean the repair settles after one save and the value no longer grows.
        for (QByteArray& text : saved) {
            XMLDeviceInfo doc;
            ASSERT_EQ(doc.LoadFile(Path().toUtf8()), 0) << c.what;
            ASSERT_EQ(doc.SaveFile(), 0) << c.what;
            text = ReadAll(Path());
        }
        // Converting to QString and back replaces malformed bytes, so the text comes back equal
        // only if it was valid UTF-8 already.
        EXPECT_EQ(QString::fromUtf8(saved[0]).toUtf8(), saved[0]) << c.what;
        EXPECT_EQ(saved[1], saved[0]) << c.what;
        // These three bytes are U+FFFD, the replacement character, so the bad bytes were replaced
        // and not silently dropped.
        EXPECT_TRUE(saved[0].contains("\xEF\xBF\xBD")) << c.what;
    }
}

// A declaration whose quotes do not match reads the rest of the file into its version; written back
// as it was read, its value closed the declaration early and the saved file no longer read.
TEST_F(XMLDeviceInfoTest, DamagedDeclarationIsSavedInAFormThatReadsBack) {
    const QByteArray devices =
        "\n<DeviceInfo><Device ID=\"2\" DevName=\"a\" /><Device ID=\"3\" DevName=\"b\" /></DeviceInfo>";
    // In the first case the single quote is never closed, so the version swallows both devices and
    // the count is 0. In the second the quotes match, but the value holds a double quote that
    // would end it early if written unchanged between double quotes. The third is the undamaged
    // form.
    const struct {
        const char* declaration;
        int devices;
    } cases[] = {
        {"<?xml version='1.0\" encoding=\"UTF-8\" ?>", 0},
        {"<?xml version=\"1.0\" encoding='UTF\"8' ?>", 2},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\" ?>", 2},
    };
    for (const auto& c : cases) {
        QFile f(Path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.declaration + devices);
        f.close();
        QByteArray saved[2];
        for (QByteArray& text : saved) {
            XMLDeviceInfo doc;
            doc.SetFullRecords(true);
            ASSERT_EQ(doc.LoadFile(Path().toUtf8()), 0) << c.declaration;
            int count = 0;
            DEVICE_INFO device;
            for (int r = doc.GetFirstDevice(&device); r == 0; r = doc.GetNextDevice(&device))
                ++count;
            EXPECT_EQ(count, c.devices) << c.declaration;
            ASSERT_EQ(doc.SaveFile(), 0) << c.declaration;
            text = ReadAll(Path());
        }
        EXPECT_EQ(saved[1], saved[0]) << c.declaration;
        // Holds for the first case too, so the swallowed text does not come back as the version.
        EXPECT_TRUE(saved[0].startsWith("<?xml version=\"1.0\" encoding=")) << saved[0].constData();
    }
}

TEST_F(XMLDeviceInfoTest, MissingRequiredAttributesAndLongTexts) {
    QFile f(Path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const QByteArray longName(100, 'n');
    f.write("<DeviceInfo><Device ID=\"1\" bIp=\"2\" DevName=\"x\" Port=\"80\" /><Device ID=\"2\" bIp=\"0\" DevName=\"" +
            longName +
            "\" Port=\"81\" TotalChannel=\"1\" DigitChannel=\"0\" AlarmChannel=\"0\" DevFac=\"5\" "
            "DevType=\"1\" OrgID=\"0\" /></DeviceInfo>");
    f.close();
    XMLDeviceInfo doc;
    doc.SetFullRecords(true);
    ASSERT_EQ(doc.LoadFile(Path().toUtf8()), 0);
    DEVICE_INFO d;
    // The file says 2, so a preset 9 tells a field left alone from one that was read or zeroed.
    d.bIp = 9;
    ASSERT_EQ(doc.GetFirstDevice(&d), 0); // returned partly filled
    EXPECT_EQ(d.ID, 1);
    EXPECT_EQ(d.Port, 80);
    EXPECT_EQ(d.bIp, 9); // not stored: the read failed before OrgID
    EXPECT_STREQ(d.DevName, "");
    ASSERT_EQ(doc.GetNextDevice(&d), 0);
    // The 100-character name is cut to the field, leaving the last byte for the terminator.
    EXPECT_EQ(std::strlen(d.DevName), sizeof d.DevName - 1);
    EXPECT_EQ(d.DevFac, 5);
    EXPECT_EQ(doc.DeleteDevice(1), -1); // unreadable elements are not found
    EXPECT_EQ(doc.DeleteDevice(2), 0);
}

TEST_F(XMLDeviceInfoTest, GroupTreeDeleteAndNestedRename) {
    XMLDeviceInfo doc;
    doc.SetFullRecords(true);
    ASSERT_EQ(doc.LoadFile(Fixture("data_full.xml")), 0);
    OrgRecord lobby;
    lobby.ID = 12;
    lobby.OrgID = 2;
    std::strcpy(lobby.OrgName, "Renamed wing");
    ASSERT_NE(doc.ModifyOrg(lobby), nullptr);
    QList<OrgRecord> all;
    doc.ListSubOrgs(1, &all, true);
    // The recursive listing goes depth first: group 2, then its own sub-group 12, then 5.
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[0].ID, 2);
    EXPECT_EQ(all[1].ID, 12);
    EXPECT_STREQ(all[1].OrgName, "Renamed wing");
    EXPECT_EQ(all[2].ID, 5);

    // Keep group 1, remove its sub-groups and the devices of all of them.
    EXPECT_EQ(doc.DeleteOrg(1, false), 0);
    // Cleared so that the empty result can only come from the second listing.
    all.clear();
    doc.ListSubOrgs(1, &all, true);
    EXPECT_TRUE(all.isEmpty());
    OrgRecord first;
    ASSERT_EQ(doc.GetFirstOrg(&first), 0);
    EXPECT_EQ(first.ID, 1);
    DEVICE_INFO d;
    EXPECT_EQ(doc.GetFirstDevice(&d), -1);
    // Deleting groups does not write the file; it leaves a change for a later save.
    EXPECT_TRUE(doc.HasPendingChange());
}

TEST_F(XMLDeviceInfoTest, SaverPassesFollowTheirRules) {
    XMLDeviceInfo doc;
    doc.SetFullRecords(true);
    ASSERT_EQ(doc.LoadFile(Fixture("data_full.xml")), 0);
    const QByteArray original = ReadAll(Path());
    EXPECT_EQ(doc.SaveIfChanged(), 1); // nothing pending

    // A deletion alone is written on the 30th pass.
    ASSERT_EQ(doc.DeleteDevice(9), 0);
    // Passes 1 to 29 return 1 and leave the file alone, and the 30th writes and returns 0. The
    // idle call before the deletion does not count towards the 30.
    for (int pass = 1; pass < 30; ++pass) {
        EXPECT_EQ(doc.SaveIfChanged(), 1);
        ASSERT_EQ(ReadAll(Path()), original) << pass;
    }
    EXPECT_EQ(doc.SaveIfChanged(), 0);
    EXPECT_FALSE(ReadAll(Path()).contains("ID=\"9\""));

    // Save soon writes at the next pass; with no path it stays pending and is retried.
    XMLDeviceInfo pathless;
    DEVICE_INFO d;
    pathless.AddDevice(&d);
    pathless.SaveSoon();
    EXPECT_EQ(pathless.SaveIfChanged(), 1);
    EXPECT_TRUE(pathless.HasPendingChange());
    pathless.SetPath(dir.filePath(QStringLiteral("late.xml")).toUtf8());
    // A pass that carries out a save-soon request returns 1 even though it writes, so success is
    // read from the cleared pending flag and the new file.
    EXPECT_EQ(pathless.SaveIfChanged(), 1);
    EXPECT_FALSE(pathless.HasPendingChange());
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("late.xml"))));
}

TEST_F(XMLDeviceInfoTest, SaverThreadWritesSoonAndStopWritesWhatWaits) {
    XMLDeviceInfo doc;
    doc.SetFullRecords(true);
    ASSERT_EQ(doc.LoadFile(Fixture("data_full.xml")), 0);
    doc.StartSaver();
    DEVICE_INFO d;
    std::strcpy(d.Adress, "10.0.0.1");
    doc.AddDevice(&d);
    doc.SaveSoon();
    // The write happens on the saver thread, so the file is polled for up to 20 seconds. Running
    // out of time only ends the loop; the check after it decides the result.
    QDeadlineTimer deadline(20000);
    while (!ReadAll(Path()).contains("10.0.0.1") && !deadline.hasExpired())
        QThread::msleep(20);
    EXPECT_TRUE(ReadAll(Path()).contains("10.0.0.1"));

    doc.DeleteDevice(3); // would wait for the 30-pass rule
    EXPECT_TRUE(ReadAll(Path()).contains("192.168.1.10"));
    doc.Stop();
    EXPECT_FALSE(ReadAll(Path()).contains("192.168.1.10"));
    EXPECT_FALSE(doc.HasPendingChange());

    // A document whose saver never ran is not written by stopping it.
    XMLDeviceInfo other;
    other.SetFullRecords(true);
    ASSERT_EQ(other.LoadFile(Fixture("data_full.xml")), 0);
    const QByteArray original = ReadAll(Path());
    other.DeleteDevice(4);
    other.Stop();
    EXPECT_EQ(ReadAll(Path()), original);
}

// Groups nested as deep as a file may go load whole; deeper nesting is a parse error.
TEST_F(XMLDeviceInfoTest, NestingUpToTheBoundLoads) {
    // With OrgInfo as one level, this many nested groups reach kMaxNesting exactly. Group i has
    // group i - 1 as its parent, and the outermost has 0.
    const int levels = XmlAttributes::kMaxNesting - 1; // OrgInfo is the first level
    QByteArray text = "<OrgInfo>";
    for (int i = 1; i <= levels; ++i)
        text += "<Org ID=\"" + QByteArray::number(i) + "\" OrgID=\"" + QByteArray::number(i - 1) + "\">";
    text += QByteArray("</Org>").repeated(levels) + "</OrgInfo>";
    WriteAll(Path(), text);
    XMLDeviceInfo doc;
    ASSERT_EQ(doc.LoadFile(Path().toUtf8()), 0);
    QList<OrgRecord> below;
    doc.ListSubOrgs(1, &below, true);
    // Group 1 is the starting point and not part of its own listing, so one fewer than all levels
    // comes back, from 2 down to the deepest.
    ASSERT_EQ(below.size(), levels - 1);
    EXPECT_EQ(below.first().ID, 2);
    EXPECT_EQ(below.last().ID, levels);
    OrgRecord renamed;
    renamed.ID = levels;
    renamed.OrgID = levels - 1;
    std::strcpy(renamed.OrgName, "Deepest");
    EXPECT_NE(doc.ModifyOrg(renamed), nullptr);

    // One more element around the same text takes it a single level past the bound, so the limit
    // is tested from both sides.
    WriteAll(Path(), "<OrgInfo>" + text + "</OrgInfo>");
    EXPECT_EQ(doc.LoadFile(Path().toUtf8()), -102);
}
