// SDKInfo.xml fixtures in a scratch installation: which entries are kept, loaded and prompted for,
// the decode table, and late-bound calls into a small test adapter.
#include "NetSdkInterface.h"
#include "PlaySdkInterface.h"
#include "SdkRegistry.h"

#include "RecordingPrompt.h"
#include "TestAdapterControl.h"

#include "CurrentDirectory.h"
#include "DataCenter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <thread>
#include <vector>

namespace {

// A scratch program folder with an SDK folder holding the test adapter as two files.
class Installation {
public:
    // SDK/lib is made first because QFile::copy creates no folders. One adapter lies directly in
    // SDK and one in lib, so a test can load two makers from separate files.
    Installation() {
        QDir(m_dir.path()).mkpath(QStringLiteral("SDK/lib"));
        QFile::copy(QStringLiteral(VELMO_TEST_ADAPTER), Sdk() + QStringLiteral("/libadapter.so"));
        QFile::copy(QStringLiteral(VELMO_TEST_ADAPTER), Sdk() + QStringLiteral("/lib/libadapter2.so"));
        QFile::copy(QStringLiteral(VELMO_TEST_PLAY), Sdk() + QStringLiteral("/lib/libplay.so"));
        // Opening for writing creates the file, and it stays empty: the catalogue check for a
        // Filepath looks only at whether a regular file exists.
        QFile extra(Sdk() + QStringLiteral("/extra.dat"));
        extra.open(QIODevice::WriteOnly);
    }
    QString Base() const { return m_dir.path(); }
    QString Sdk() const { return m_dir.path() + QStringLiteral("/SDK"); }
    // Call this before building the registry, which reads the catalogue in its constructor. A
    // failed QVERIFY marks the test as failed but returns only from this helper, so the calling
    // test runs on.
    void WriteCatalogue(const QByteArray& xml) {
        QFile file(Sdk() + QStringLiteral("/SDKInfo.xml"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(xml);
    }

private:
    // Deletes the scratch folder with the object. The tests declare the installation before the
    // registry, so the registry is destroyed first.
    QTemporaryDir m_dir;
};

// Builds an adapter entry with all the attributes the reader asks for, decode included, without
// which it would be dropped. Both path and Dirpath are relative to the SDK folder; extra takes the
// Filepath children.
QByteArray Net(int fac, const char* path, int decode, const char* extra = "") {
    return QByteArray("<NetSDKName path=\"") + path + "\" fac=\"" + QByteArray::number(fac) +
           "\" Dirpath=\"lib\" Info=\"Family " + QByteArray::number(fac) + "\" decode=\"" + QByteArray::number(decode) +
           "\">" + extra + "</NetSDKName>";
}

// netNumber is the whole attribute, such as Number="2", so that an empty value leaves it out
// altogether. NetSDK and PlaySDK stand side by side without a common root, because the loader
// looks for both directly under the document.
QByteArray Catalogue(const QByteArray& netNumber, const QByteArray& nets, const QByteArray& plays = QByteArray()) {
    return "<?xml version=\"1.0\"?>\n<NetSDK><Total " + netNumber + ">" + nets +
           "</Total></NetSDK>\n<PlaySDK><Total Number=\"5\">" + plays + "</Total></PlaySDK>\n";
}

// The entries come from a map, so the numbers are in ascending order whatever their order in the
// XML.
QList<int> Facs(const SdkRegistry& registry) {
    QList<int> facs;
    for (const auto& entry : registry.NetEntries())
        facs.append(entry.first);
    return facs;
}

} // namespace

class CatalogueTest : public QObject {
    Q_OBJECT

    std::unique_ptr<RecordingPrompt> m_prompt;

private slots:
    // Qt Test runs this before each test function and each data row, so the prompts a test checks
    // are its own.
    void init() { m_prompt = std::make_unique<RecordingPrompt>(); }
    void cleanup() { m_prompt.reset(); }

    void numberLimitsTheEntriesRead_data() {
        QTest::addColumn<QByteArray>("number");
        QTest::addColumn<QList<int>>("facs");
        // Two entries are visited and the third is never looked at.
        QTest::newRow("below") << QByteArray("Number=\"2\"") << QList<int>{1, 2};
        QTest::newRow("above") << QByteArray("Number=\"9\"") << QList<int>{1, 2, 3};
        // atoi gives 0 for this text, so the loop ends before its first entry. Without the
        // attribute the limit is -1 and the loop is not reached; both leave the list empty.
        QTest::newRow("not a number") << QByteArray("Number=\"x\"") << QList<int>{};
        QTest::newRow("missing") << QByteArray() << QList<int>{};
    }
    void numberLimitsTheEntriesRead() {
        QFETCH(QByteArray, number);
        QFETCH(QList<int>, facs);
        Installation inst;
        inst.WriteCatalogue(
            Catalogue(number, Net(1, "libadapter.so", 0) + Net(2, "none2.so", 0) + Net(3, "none3.so", 0)));
        SdkRegistry registry(inst.Base().toStdString());
        QCOMPARE(Facs(registry), facs);
        // Entries beyond the limit do not count as dropped, and makers 2 and 3 are kept although
        // their libraries do not exist.
        QVERIFY(registry.AllEntriesValid());
    }

    void missingListOrFileReadsNothing_data() {
        QTest::addColumn<QByteArray>("xml");
        // The adapter entry is good by itself, but Parse returns before reading either list when
        // one of the two sections is missing.
        QTest::newRow("no PlaySDK") << QByteArray("<NetSDK><Total Number=\"3\">" + Net(1, "libadapter.so", 0) +
                                                  "</Total></NetSDK>");
        QTest::newRow("not xml") << QByteArray("<NetSDK><Total");
        QTest::newRow("empty") << QByteArray();
    }
    void missingListOrFileReadsNothing() {
        QFETCH(QByteArray, xml);
        Installation inst;
        inst.WriteCatalogue(xml);
        SdkRegistry registry(inst.Base().toStdString());
        QVERIFY(registry.NetEntries().empty());
        QVERIFY(registry.PlayEntries().empty());
        registry.LoadAll();
        QCOMPARE(registry.NetSdkCount(), 0);
        QVERIFY(m_prompt->shown.isEmpty());
    }

    void laterEntryOfOneMakerReplacesTheEarlier() {
        Installation inst;
        // Both entries are accepted, since an absent library is no reason to drop one. The second
        // then overwrites the first under key 4, so the path and the decode number 8 come from the
        // same entry.
        inst.WriteCatalogue(Catalogue("Number=\"5\"", Net(4, "none.so", 7) + Net(4, "libadapter.so", 8)));
        SdkRegistry registry(inst.Base().toStdString());
        QCOMPARE(registry.NetEntries().size(), size_t(1));
        QCOMPARE(QString::fromUtf8(registry.NetEntries().at(4).path), QStringLiteral("libadapter.so"));
        registry.LoadAll();
        QCOMPARE(registry.GetDecodeType(4), 8);
        QVERIFY(registry.IsNetSdkLoaded(4));
    }

    void absentLibraryIsKeptButNotLoadedWithoutPrompt() {
        Installation inst;
        // nothing.dat does not exist either, but further files are examined only when the library
        // itself is there, so maker 5 stays in the list. Its failed load must not keep maker 6
        // from loading.
        inst.WriteCatalogue(Catalogue("Number=\"5\"", Net(5, "absent.so", 0, "<Filepath path=\"nothing.dat\"/>") +
                                                          Net(6, "libadapter.so", 0)));
        SdkRegistry registry(inst.Base().toStdString());
        QCOMPARE(Facs(registry), (QList<int>{5, 6}));
        registry.LoadAll();
        QVERIFY(!registry.IsNetSdkLoaded(5));
        QVERIFY(registry.GetNetSdk(5) == nullptr);
        QVERIFY(registry.IsNetSdkLoaded(6));
        QVERIFY(m_prompt->shown.isEmpty());
    }

    void missingFurtherFileDropsTheEntryWithOnePrompt() {
        Installation inst;
        // One missing file is enough to drop maker 1, although its other file exists. The empty
        // Dirpath of the play entry still counts as present, so that entry is dropped for gone.dat
        // and not for an attribute.
        inst.WriteCatalogue(Catalogue(
            "Number=\"5\"",
            Net(1, "libadapter.so", 0, "<Filepath path=\"extra.dat\"/><Filepath path=\"gone.dat\"/>") +
                Net(2, "libadapter.so", 0, "<Filepath path=\"gone2.dat\"/>") +
                Net(3, "libadapter.so", 0, "<Filepath path=\"extra.dat\"/>"),
            "<PlaySDKName path=\"libadapter.so\" fac=\"0\" Dirpath=\"\"><Filepath path=\"gone.dat\"/></PlaySDKName>"));
        SdkRegistry registry(inst.Base().toStdString());
        QCOMPARE(Facs(registry), QList<int>{3});
        QVERIFY(registry.PlayEntries().empty());
        QVERIFY(!registry.AllEntriesValid());
        registry.LoadAll();
        // The second call finds the prompt already shown, so the list below holds exactly one.
        registry.LoadAll();
        QCOMPARE(m_prompt->shown,
                 QStringList{QStringLiteral("System.Prompt: System.An error is accured on loading SDK! [OK only]")});
    }

    void entryWithoutItsLastAttributeIsDropped() {
        Installation inst;
        // Only decode is missing. Each read overwrites the result of the one before, so this last
        // one decides, and the drop clears the valid flag just as a missing file does.
        inst.WriteCatalogue(
            Catalogue("Number=\"5\"", "<NetSDKName path=\"libadapter.so\" fac=\"1\" Dirpath=\"lib\" Info=\"x\"/>" +
                                          Net(2, "libadapter.so", 0)));
        SdkRegistry registry(inst.Base().toStdString());
        QCOMPARE(Facs(registry), QList<int>{2});
        QVERIFY(!registry.AllEntriesValid());
    }

    void decodeTableFollowsTheCatalogue() {
        Installation inst;
        inst.WriteCatalogue(
            Catalogue("Number=\"5\"", Net(0, "libadapter.so", 0) + Net(3, "absent.so", 0) + Net(12, "absent12.so", 3)));
        SdkRegistry registry(inst.Base().toStdString());
        // The table is filled by LoadAll, not when the catalogue is read. There each number is
        // stored before the load is tried, which is why the absent libraries have theirs below.
        QCOMPARE(registry.GetDecodeType(3), -1); // nothing before loading
        registry.LoadAll();
        QCOMPARE(registry.GetDecodeType(0), 0);
        QCOMPARE(registry.GetDecodeType(3), 0);  // set whether or not the library loads
        QCOMPARE(registry.GetDecodeType(12), 3); // a maker number above 9 has its entry too
        // A maker outside the catalogue gives -1 rather than 0, because 0 is a maker number in
        // use.
        QCOMPARE(registry.GetDecodeType(7), -1);

        // Every kept adapter entry is handed to the application core, loaded or not.
        SdkInfo info;
        // The application core is shared by all tests in this process; maker 12 appears in no
        // other test, so this record can only come from the LoadAll above.
        QCOMPARE(DataCenter::GetInstance()->GetSdkInfo(12, &info), 0);
        QCOMPARE(info.fac, 12);
        QCOMPARE(info.enabled, uint8_t(1));
        QCOMPARE(QByteArray(info.info), QByteArray("Family 12"));
    }

    void loadsInItsFolderAndCallsByName() {
        Installation inst;
        inst.WriteCatalogue(Catalogue("Number=\"5\"", Net(0, "lib/libadapter2.so", 0) + Net(9, "libadapter.so", 0),
                                      "<PlaySDKName path=\"lib/libplay.so\" fac=\"0\" Dirpath=\"lib\"/>"));
        // LoadAll leaves the current directory at the scratch program folder. The old one is put
        // back below, before that folder is deleted.
        const std::string before = platform::GetCurrentDir();
        SdkRegistry registry(inst.Base().toStdString());
        registry.LoadAll();
        QCOMPARE(QString::fromStdString(platform::GetCurrentDir()), inst.Base());
        platform::SetCurrentDir(before);

        NetSdkInterface* net = registry.GetNetSdk(0);
        QVERIFY(net);
        // Asks the loaded library itself which directory it saw and which maker number it was
        // initialised with. Canonical paths are compared because the temporary folder may be
        // reached through a symbolic link.
        TestAdapterControl adapter(net->Module());
        QVERIFY(adapter.Valid());
        QCOMPARE(QDir(QString::fromStdString(adapter.LoadDir())).canonicalPath(),
                 QDir(inst.Sdk() + QStringLiteral("/lib")).canonicalPath());
        QCOMPARE(adapter.InitFac(), 0);

        LoginDeviceInfo info{};
        // Any value but 0 shows that the call reached the adapter, since a missing export would
        // give 0.
        QCOMPARE(net->Korv_LoginDevice("127.0.0.1", 5, "u", "p", &info, 0), 1005);
        // A library without the adapter exports (the play library) answers every call with its failure value.
        NetSdkInterface noAdapter(registry.GetPlaySdk(0)->Module(), 0);
        int count = 0;
        QCOMPARE(noAdapter.Korv_IoControl(1, 1, nullptr, 0), false);
        QCOMPARE(noAdapter.Korv_SearchDevice(nullptr, &count, 10), false);
        noAdapter.Korv_SynDeviceTime(1); // missing, no result: nothing happens

        QCOMPARE(registry.NetSdkCount(), 2);
        // A whole walk on another thread, between two steps of this one, changes nothing here.
        const auto facOf = [](NetSdkInterface* adapter) { return adapter ? adapter->Fac() : -1; };
        // Makers 0 and 9 leave a gap on purpose: the next step looks for the first key above the
        // last one handed out, not for the last plus one.
        QCOMPARE(facOf(registry.FirstNetSdk()), 0);
        std::vector<int> other;
        std::thread([&] {
            for (NetSdkInterface* a = registry.FirstNetSdk(); a; a = registry.NextNetSdk())
                other.push_back(a->Fac());
        }).join();
        // With one position shared by both threads, the other walk would have left it at 9, and
        // this step would find nothing and give -1. The join above makes sure that walk is over.
        QCOMPARE(facOf(registry.NextNetSdk()), 9);
        QVERIFY(registry.NextNetSdk() == nullptr);
        QCOMPARE(other, (std::vector<int>{0, 9}));

        PlaySdkInterface* play = registry.GetPlaySdk(0);
        QVERIFY(play);
        QCOMPARE(play->PlayApi_InputData(3, nullptr, 0u, 0), 1);
        PlaySdkInterface noPlay(net->Module(), 0); // the adapter has no play exports
        // The expected value has to be a float, as QCOMPARE wants the same type on both sides.
        QCOMPARE(noPlay.PlayApi_GetPlayPos(3), 0.0f);
        QCOMPARE(noPlay.PlayApi_InputData(3, nullptr, 0u, 0), 0);
        // The play libraries have a walk position of their own, apart from the adapters'.
        QVERIFY(registry.FirstPlaySdk() == play);
        QVERIFY(registry.NextPlaySdk() == nullptr);
    }

    void nullModuleGivesFailureValues() {
        // The constructor already makes a call, Korv_InitSDK, which with a null module ends at the
        // failed lookup.
        NetSdkInterface net(nullptr, 3);
        QCOMPARE(net.Korv_StartRealPlay(1, 0, 0, 0, nullptr, nullptr, nullptr), 0);
        PlaySdkInterface play(nullptr, 0);
        QCOMPARE(play.PlayApi_GetVolume(1), static_cast<unsigned short>(0));
    }
};

// The registry behind GetInstance is built before this main runs, over the test program's own
// folder; the tests here use registries of their own instead.
QTEST_MAIN(CatalogueTest)
#include "CatalogueTest.moc"
