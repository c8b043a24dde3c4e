/*
 * Exercises AlarmLinkageConfig against real files: loading, saving, result codes, the walk over
 * sources, copying and the handling of damaged files. Tests share the helpers of one fixture
 * class, but each runs with its own temporary folder and its own empty config, so nothing carries
 * over between them. Text goes to a file, Load turns it into sources, items, policies and alarm
 * sets, and the results are checked through the Find calls or by comparing the bytes that Save
 * writes. Several checks depend on what the same config object loaded earlier, so the order of the
 * steps inside a test matters.
 */
#include "AlarmLinkageConfig.h"

#include "FixtureFiles.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The two literals are joined at compile time, so VELMO_FIXTURES_DIR has to be a string literal.
// The tests read this file but write their output to the temporary folder.
const QByteArray kFixture = VELMO_FIXTURES_DIR "/alarmlink.xml";

// Saved files are compared byte for byte, so the space before the closing mark and the line break
// belong to the expected text.
const QByteArray kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";

class AlarmLinkageConfigTest : public ::testing::Test {
protected:
    // Gives the path as UTF-8 bytes, the form handed to Load and Save. The QString helpers need it
    // turned back with fromUtf8.
    QByteArray Path(const char* name) const { return QDir(dir.path()).filePath(QLatin1String(name)).toUtf8(); }
    // Writes text to a file of the temporary folder and loads it into config.
    int LoadText(const QByteArray& text, const char* name = "alarmlink.xml") {
        WriteAll(QString::fromUtf8(Path(name)), text);
        return config.Load(Path(name));
    }
    // The position of the walk is kept inside config, as NextSource takes no argument. Calling
    // this in the middle of another walk over config would move that walk too.
    QList<QByteArray> Keys() {
        QList<QByteArray> keys;
        for (AlarmSourceLink* s = config.FirstSource(); s; s = config.NextSource())
            keys.append(AlarmLinkageConfig::SourceKey(s->GetDeviceId(), s->GetChannel(), s->GetChannelType()));
        return keys;
    }

    // Removes itself and the files in it on destruction. Being declared before config, it outlives
    // it.
    QTemporaryDir dir;
    AlarmLinkageConfig config;
};

} // namespace

// Load followed by Save must reproduce the fixture exactly, so attribute order, indentation and
// the order of elements are all covered by the last comparison.
TEST_F(AlarmLinkageConfigTest, FixtureReadsAndWritesBackIdentically) {
    ASSERT_EQ(config.Load(kFixture), 0);
    // The order is that of the key text, not of the numbers: "10:0:0" comes before "2:0:0" because
    // the character 1 sorts before 2.
    EXPECT_EQ(Keys(), (QList<QByteArray>{"10:0:0", "2:0:0", "5:2:1"}));

    AlarmSourceLink* source = config.FindSource(10, 0, 0);
    ASSERT_NE(source, nullptr);
    AlarmLinkItem* motion = source->FindItem(1);
    ASSERT_NE(motion, nullptr);
    EXPECT_EQ(motion->AlarmRecord, 1);
    EXPECT_EQ(motion->TimeBefore, 5);
    EXPECT_EQ(motion->TimeAfter, 30);
    EXPECT_EQ(motion->Emap, 1);
    AlarmLinkPolicy policy;
    // A policy is looked up by device and channel, here 2 and 3; on success the result is 0 and
    // the values are in the caller's struct.
    ASSERT_EQ(motion->FindPolicy(2, 3, &policy), 0);
    EXPECT_EQ(policy.window, 1);
    EXPECT_EQ(policy.preset, 4);
    EXPECT_EQ(policy.stayTime, 60);
    // 3000000000 is above the largest signed 32-bit value, 2147483647. The cast compares the 32
    // bits as an unsigned number, so a field that holds them as -1294967296 still matches.
    EXPECT_EQ(uint32_t(policy.decoder), 3000000000u);
    EXPECT_EQ(policy.decoderChannel, 2);
    // An item that is present without policies and an item that is absent are different states:
    // type 2 is found and empty, type 3 gives null.
    ASSERT_NE(source->FindItem(2), nullptr);
    EXPECT_TRUE(source->FindItem(2)->IsEmpty());
    EXPECT_EQ(source->FindItem(3), nullptr);
    const AlarmSetEntry* set = config.FindAlarmSet(1);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->SoundPath, QByteArray("/home/op/alarm sounds/motion.wav"));
    EXPECT_EQ(config.FindAlarmSet(3), nullptr);

    ASSERT_EQ(config.Save(Path("out.xml")), 0);
    EXPECT_EQ(ReadAll(QString::fromUtf8(Path("out.xml"))), ReadAll(QString::fromUtf8(kFixture)));
}

TEST_F(AlarmLinkageConfigTest, EmptyConfigurationAndWrittenOrder) {
    ASSERT_EQ(config.Save(Path("empty.xml")), 0);
    // With no sources and no sets the AlarmSet element is still written, as an empty tag.
    EXPECT_EQ(ReadAll(QString::fromUtf8(Path("empty.xml"))),
              kDeclaration + "<AlarmLink>\n    <AlarmSet />\n</AlarmLink>\n");

    // Sources in key-text order, items in the fixed type order, an item without policies kept.
    config.AddSource(2, 0, 0)->AddItem(2);
    // Type 1 is added after type 2 but is expected first in the file. The default policy must
    // appear with its zeros written out.
    config.FindSource(2, 0, 0)->AddItem(1)->AddPolicy(AlarmLinkPolicy());
    config.AddSource(10, 0, 0);
    // A negative value shows that the sign survives both writing and reading. One set entry is
    // made, and one is expected in the file.
    config.AddAlarmSet(0)->Capture = -2;
    EXPECT_EQ(Keys(), (QList<QByteArray>{"10:0:0", "2:0:0"}));
    ASSERT_EQ(config.Save(Path("order.xml")), 0);
    EXPECT_EQ(ReadAll(QString::fromUtf8(Path("order.xml"))),
              kDeclaration + "<AlarmLink>\n"
                             "    <AlarmSet>\n"
                             "        <AlarmSensor Enable=\"0\" Sound=\"0\" Capture=\"-2\" SoundPath=\"\" />\n"
                             "    </AlarmSet>\n"
                             "    <AlarmDevice DevID=\"10\" Channel=\"0\" ChannelType=\"0\" />\n"
                             "    <AlarmDevice DevID=\"2\" Channel=\"0\" ChannelType=\"0\">\n"
                             "        <MotionDetecet AlarmRecord=\"0\" TimeBefore=\"10\" TimeAfter=\"60\" Emap=\"0\" "
                             "Capture=\"0\" Sound=\"0\">\n"
                             "            <Policy DevID=\"0\" Channel=\"0\" window=\"0\" Prepoint=\"0\" stayTime=\"0\" "
                             "Decoder=\"0\" DecoderChanner=\"0\" />\n"
                             "        </MotionDetecet>\n"
                             "        <VideoShelter AlarmRecord=\"0\" TimeBefore=\"10\" TimeAfter=\"60\" Emap=\"0\" "
                             "Capture=\"0\" Sound=\"0\" />\n"
                             "    </AlarmDevice>\n"
                             "</AlarmLink>\n");

    // Reading into a second object proves that the values come from the file and not from what
    // config still holds.
    AlarmLinkageConfig back;
    ASSERT_EQ(back.Load(Path("order.xml")), 0);
    const AlarmLinkItem* shelter = back.FindSource(2, 0, 0)->FindItem(2);
    ASSERT_NE(shelter, nullptr);
    // 10 and 60 are the times a new item starts with; the test never sets them, so they must have
    // gone through the file.
    EXPECT_EQ(shelter->TimeBefore, 10);
    EXPECT_EQ(shelter->TimeAfter, 60);
    EXPECT_TRUE(shelter->IsEmpty());
    EXPECT_EQ(back.FindAlarmSet(0)->Capture, -2);
}

// -101 stands for a null path, -102 for a file that cannot be read, parsed or written, -201 for a
// wrong root element and -401 for a missing required attribute.
TEST_F(AlarmLinkageConfigTest, ResultCodes) {
    EXPECT_EQ(config.Load(nullptr), -101);
    EXPECT_EQ(config.Save(nullptr), -101);
    // Gives the failing loads below something to lose, so that the HasSource check means
    // something.
    config.AddSource(1, 0, 0);
    EXPECT_EQ(config.Load(Path("missing.xml")), -102);
    EXPECT_EQ(LoadText("<AlarmLink><AlarmDevice DevID=\"1\""), -102);
    EXPECT_TRUE(config.HasSource(1, 0, 0)); // a failed parse changes nothing
    // Save does not create missing folders; the write fails and the code is the same as for an
    // unreadable file.
    EXPECT_EQ(config.Save(QDir(dir.path()).filePath(QStringLiteral("no/such/dir.xml")).toUtf8()), -102);

    // Root names are matched with case, so Alarmlink is refused. Reading stops at the first
    // missing attribute but keeps what came before: with devices 7, 8 and 9, where 8 lacks
    // ChannelType, 7 stays and 9 is not reached. A device whose own attributes are complete stays
    // even if something inside it fails. In an alarm set Capture is required, while SoundPath may
    // be left out.
    const struct {
        const char* text;
        int result;
        QList<QByteArray> keys; // sources left after the load
    } cases[] = {
        {"<Alarmlink />", -201, {}},
        {"<?xml version=\"1.0\" ?><Other><AlarmDevice DevID=\"1\" Channel=\"0\" ChannelType=\"0\" /></Other>",
         -201,
         {}},
        {"<AlarmLink><AlarmDevice DevID=\"7\" Channel=\"0\" ChannelType=\"0\" />"
         "<AlarmDevice DevID=\"8\" Channel=\"0\" /><AlarmDevice DevID=\"9\" Channel=\"0\" ChannelType=\"0\" />"
         "</AlarmLink>",
         -401,
         {"7:0:0"}},
        {"<AlarmLink><AlarmDevice Channel=\"0\" ChannelType=\"0\" /></AlarmLink>", -401, {}},
        {"<AlarmLink><AlarmDevice DevID=\"3\" Channel=\"1\" ChannelType=\"0\"><VideoLost AlarmRecord=\"1\" "
         "TimeBefore=\"1\" TimeAfter=\"2\" Emap=\"1\" Capture=\"1\" /></AlarmDevice></AlarmLink>",
         -401,
         {"3:1:0"}},
        {"<AlarmLink><AlarmDevice DevID=\"3\" Channel=\"1\" ChannelType=\"0\"><VideoLost AlarmRecord=\"1\" "
         "TimeBefore=\"1\" TimeAfter=\"2\" Emap=\"1\" Capture=\"1\" Sound=\"1\"><Policy DevID=\"3\" Channel=\"1\" "
         "window=\"0\" stayTime=\"5\" Prepoint=\"0\" Decoder=\"0\" /></VideoLost></AlarmDevice></AlarmLink>",
         -401,
         {"3:1:0"}},
        {"<AlarmLink><AlarmSet><VideoLost Enable=\"1\" Sound=\"1\" /></AlarmSet></AlarmLink>", -401, {}},
        {"<AlarmLink><AlarmSet><VideoLost Enable=\"1\" Sound=\"1\" Capture=\"0\" /></AlarmSet></AlarmLink>", 0, {}},
    };
    for (const auto& c : cases) {
        // A new object for each row, so the keys left come from that row's text alone.
        AlarmLinkageConfig fresh;
        WriteAll(QString::fromUtf8(Path("case.xml")), c.text);
        EXPECT_EQ(fresh.Load(Path("case.xml")), c.result) << c.text;
        QList<QByteArray> keys;
        // Spelled out here because Keys() walks the fixture's config, not this object.
        for (AlarmSourceLink* s = fresh.FirstSource(); s; s = fresh.NextSource())
            keys.append(AlarmLinkageConfig::SourceKey(s->GetDeviceId(), s->GetChannel(), s->GetChannelType()));
        EXPECT_EQ(keys, c.keys) << c.text;
    }
}

TEST_F(AlarmLinkageConfigTest, PartialReadsKeepWhatWasRead) {
    // The item whose Sound is missing stays with the values read before it; its policies are not read.
    ASSERT_EQ(LoadText("<AlarmLink><AlarmDevice DevID=\"3\" Channel=\"1\" ChannelType=\"0\"><VideoLost "
                       "AlarmRecord=\"1\" TimeBefore=\"4\" TimeAfter=\"5\" Emap=\"1\" Capture=\"1\"><Policy "
                       "DevID=\"3\" Channel=\"1\" window=\"0\" stayTime=\"5\" Prepoint=\"0\" Decoder=\"0\" "
                       "DecoderChanner=\"0\" /></VideoLost></AlarmDevice><AlarmSet><VideoLost Enable=\"1\" "
                       "Sound=\"1\" Capture=\"1\" /></AlarmSet></AlarmLink>"),
              -401);
    // The lookup takes device 3, channel 1 and channel type 0; type 3 is the item read from
    // VideoLost.
    const AlarmLinkItem* item = config.FindSource(3, 1, 0)->FindItem(3);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->TimeBefore, 4);
    // Capture has the value from the text while Sound keeps its starting 0, so the attributes read
    // before the gap are stored directly and not rolled back.
    EXPECT_EQ(item->Capture, 1);
    EXPECT_EQ(item->Sound, 0);
    // The Policy element in the text is complete, so the empty item shows that the missing Sound
    // of its parent stopped the reading.
    EXPECT_TRUE(item->IsEmpty());
    EXPECT_EQ(config.FindAlarmSet(3), nullptr); // reading ended before the AlarmSet
}

// The load must succeed in spite of odd numbers, a repeated device, a repeated item, an unknown
// element and an unknown attribute; the checks then settle which value wins.
TEST_F(AlarmLinkageConfigTest, NumbersDuplicatesAndOptionalPath) {
    // Longer than the 255 bytes that are kept of a sound path.
    const QByteArray longPath(300, 'p');
    ASSERT_EQ(LoadText("<AlarmLink>"
                       "<AlarmDevice DevID=\"4\" Channel=\"0\" ChannelType=\"0\"><VideoLost AlarmRecord=\"0\" "
                       "TimeBefore=\"0\" TimeAfter=\"0\" Emap=\"0\" Capture=\"0\" Sound=\"0\" /></AlarmDevice>"
                       "<AlarmDevice DevID=\"4\" Channel=\"0\" ChannelType=\"0\" Extra=\"x\">"
                       "<MotionDetecet AlarmRecord=\" 7x\" TimeBefore=\"\" TimeAfter=\"70000\" Emap=\"-1\" "
                       "Capture=\"abc\" Sound=\"1\" />"
                       "<MotionDetecet AlarmRecord=\"9\" TimeBefore=\"9\" TimeAfter=\"9\" Emap=\"9\" Capture=\"9\" "
                       "Sound=\"9\" /><Unknown /></AlarmDevice>"
                       "<AlarmSet><MotionDetecet Enable=\"1\" Sound=\"0\" Capture=\"1\" />"
                       "<VideoLost Enable=\"1\" Sound=\"0\" Capture=\"1\" SoundPath=\"" +
                       longPath + "\" /></AlarmSet></AlarmLink>"),
              0);
    // Two AlarmDevice elements with the same three numbers share one key, so one source is left.
    EXPECT_EQ(Keys(), (QList<QByteArray>{"4:0:0"}));
    AlarmSourceLink* source = config.FindSource(4, 0, 0);
    EXPECT_EQ(source->FindItem(3), nullptr); // the later element took the earlier one's place
    const AlarmLinkItem* motion = source->FindItem(1);
    ASSERT_NE(motion, nullptr);
    // " 7x" reads as 7: the leading space is skipped and reading ends at the first character that
    // is no digit. Text without digits, such as "" or "abc", gives 0.
    EXPECT_EQ(motion->AlarmRecord, 7);
    EXPECT_EQ(motion->TimeBefore, 0);
    // 70000 - 65536 = 4464.
    EXPECT_EQ(motion->TimeAfter, 4464); // the low 16 bits of 70000
    EXPECT_EQ(motion->Emap, -1);
    EXPECT_EQ(motion->Capture, 0);
    EXPECT_EQ(motion->Sound, 1); // only the first MotionDetecet is read
    EXPECT_TRUE(config.FindAlarmSet(1)->SoundPath.isEmpty());
    EXPECT_EQ(config.FindAlarmSet(3)->SoundPath, longPath.left(255));
}

TEST_F(AlarmLinkageConfigTest, SourceKeysAndWalk) {
    EXPECT_EQ(AlarmLinkageConfig::SourceKey(12, 3, 0), QByteArray("12:3:0"));
    // The device id is printed as an unsigned 32-bit number, so -1 becomes 4294967295.
    EXPECT_EQ(AlarmLinkageConfig::SourceKey(-1, 0, 1), QByteArray("4294967295:0:1"));
    config.AddSource(5, 2, 1)->AddItem(0);
    config.AddSource(5, 2, 0)->AddItem(3);
    EXPECT_TRUE(config.HasSource(5, 2, 1));
    EXPECT_TRUE(config.HasSource(5, 2, 0));
    // Without the colons both absent sources would read 5201, which begins with the 520 of source
    // 5:2:0. The separators and a match on the whole key keep them apart.
    EXPECT_FALSE(config.HasSource(5, 20, 1));
    EXPECT_FALSE(config.HasSource(52, 0, 1));
    EXPECT_NE(config.FindSource(5, 2, 1)->FindItem(0), nullptr);
    EXPECT_EQ(config.FindSource(5, 2, 0)->FindItem(0), nullptr);
    EXPECT_EQ(config.FindSource(5, 3, 0), nullptr);

    // Filing under an existing key replaces the record; InsertSource files by the record's own fields.
    EXPECT_EQ(config.AddSource(5, 2, 1)->FindItem(0), nullptr);
    // InsertSource stores this very pointer, as the comparison below shows, so the test does not
    // delete it. Once the second InsertSource has replaced the record, made must not be used
    // again.
    auto* made = new AlarmSourceLink(1, 0, 0);
    made->AddItem(1);
    config.InsertSource(made);
    EXPECT_EQ(config.FindSource(1, 0, 0), made);
    config.InsertSource(new AlarmSourceLink(1, 0, 0));
    EXPECT_EQ(config.FindSource(1, 0, 0)->FindItem(1), nullptr);

    // The walk survives removal of the record it just returned.
    QList<QByteArray> seen;
    for (AlarmSourceLink* s = config.FirstSource(); s; s = config.NextSource()) {
        // The key is taken before RemoveSource, as s is not to be touched once its record is
        // removed.
        seen.append(AlarmLinkageConfig::SourceKey(s->GetDeviceId(), s->GetChannel(), s->GetChannelType()));
        EXPECT_EQ(config.RemoveSource(s->GetDeviceId(), s->GetChannel(), s->GetChannelType()), 0);
    }
    EXPECT_EQ(seen, (QList<QByteArray>{"1:0:0", "5:2:0", "5:2:1"}));
    // Removing a source that is not there gives -1.
    EXPECT_EQ(config.RemoveSource(1, 0, 0), -1);
    EXPECT_EQ(config.FirstSource(), nullptr);
    // On an empty document the walk ends at once, and asking again still gives null.
    EXPECT_EQ(config.NextSource(), nullptr);
}

TEST_F(AlarmLinkageConfigTest, AssignMakesAnIndependentCopy) {
    ASSERT_EQ(config.Load(kFixture), 0);
    AlarmLinkageConfig copy;
    // A marker source: it must survive the refused Assign and be gone after the successful one,
    // which replaces the content instead of merging.
    copy.AddSource(99, 0, 0);
    EXPECT_EQ(copy.Assign(nullptr), -1);
    EXPECT_TRUE(copy.HasSource(99, 0, 0));
    ASSERT_EQ(copy.Assign(&config), 0);
    EXPECT_FALSE(copy.HasSource(99, 0, 0));
    ASSERT_EQ(copy.Save(Path("copy.xml")), 0);
    EXPECT_EQ(ReadAll(QString::fromUtf8(Path("copy.xml"))), ReadAll(QString::fromUtf8(kFixture)));

    // Changes the copy at three depths, a policy list, a set entry and a whole source. If any of
    // them were shared with config, one of the checks below would see the change.
    copy.FindSource(10, 0, 0)->FindItem(1)->ClearPolicies();
    copy.FindAlarmSet(1)->SoundPath = "other.wav";
    copy.RemoveSource(2, 0, 0);
    EXPECT_FALSE(config.FindSource(10, 0, 0)->FindItem(1)->IsEmpty());
    EXPECT_EQ(config.FindAlarmSet(1)->SoundPath, QByteArray("/home/op/alarm sounds/motion.wav"));
    EXPECT_TRUE(config.HasSource(2, 0, 0));
    // Assigning an object to itself has to keep its content; clearing the target before copying
    // would empty the source as well.
    EXPECT_EQ(config.Assign(&config), 0);
    EXPECT_TRUE(config.HasSource(2, 0, 0));
}

TEST_F(AlarmLinkageConfigTest, DamagedFileIsNotReplacedByNothing) {
    const QByteArray damaged = "<AlarmLink><AlarmDevice DevID=\"1\" Channel=\"0\" ChannelType=\"0\"><VideoLost";
    ASSERT_EQ(LoadText(damaged), -102);
    // The load of this path failed and config holds nothing, so Save refuses with -102 instead of
    // writing an empty document over the text.
    EXPECT_EQ(config.Save(Path("alarmlink.xml")), -102);
    EXPECT_EQ(ReadAll(QString::fromUtf8(Path("alarmlink.xml"))), damaged);

    // New content is saved; the damaged file is kept aside once.
    config.AddSource(3, 0, 0);
    // Now there is a source to store, so the same path is accepted and the old text moves to a
    // file with .bad added to its name.
    ASSERT_EQ(config.Save(Path("alarmlink.xml")), 0);
    EXPECT_EQ(ReadAll(QString::fromUtf8(Path("alarmlink.xml.bad"))), damaged);
    AlarmLinkageConfig back;
    ASSERT_EQ(back.Load(Path("alarmlink.xml")), 0);
    EXPECT_TRUE(back.HasSource(3, 0, 0));
    // From then on the file is sound: emptying the document is saved.
    config.RemoveSource(3, 0, 0);
    ASSERT_EQ(config.Save(Path("alarmlink.xml")), 0);
    EXPECT_FALSE(ReadAll(QString::fromUtf8(Path("alarmlink.xml"))).contains("AlarmDevice"));

    // A file with a foreign root or a missing attribute counts as damaged too; a missing file does not.
    for (const QByteArray& text :
         {QByteArray("<Other />"), QByteArray("<AlarmLink><AlarmDevice DevID=\"1\" /></AlarmLink>")}) {
        // Neither text leaves a source behind: the first has the wrong root, the second lacks
        // Channel. The object is therefore empty when Save is called.
        AlarmLinkageConfig other;
        WriteAll(QString::fromUtf8(Path("other.xml")), text);
        EXPECT_NE(other.Load(Path("other.xml")), 0);
        EXPECT_EQ(other.Save(Path("other.xml")), -102) << text.constData();
        EXPECT_EQ(ReadAll(QString::fromUtf8(Path("other.xml"))), text);
    }
    AlarmLinkageConfig fresh;
    // The code is the same -102 as for unreadable text, so the code alone does not tell the two
    // cases apart; the Save that follows does.
    EXPECT_EQ(fresh.Load(Path("none.xml")), -102);
    EXPECT_EQ(fresh.Save(Path("none.xml")), 0);
}
