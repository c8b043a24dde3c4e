// The e-map document: the empty document, picture ids, text round trips and the file names of
// pictures, which never lead outside the maps folder.

#include "EMapDocument.h"
#include "CMapScene.h"
#include "EMapFixture.h"
#include "EMapXml.h"

#include <QFile>
#include <QtTest>

#include <sys/inotify.h>
#include <unistd.h>

namespace {
// A file that cannot be opened reads as an empty array, the same as an empty file, so tests that
// care about the difference ask QFile::exists as well.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
// QVERIFY inside a helper returns from the helper alone; the calling test records the failure but
// runs on. The parent folder has to exist, since QFile creates none. The data is flushed when the
// QFile goes out of scope, before the caller opens the path again.
void Write(const QString& path, const QByteArray& data) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}
// Counts direct child elements of whatever tag; text and comments are skipped. The element must
// not be null.
int ChildCount(const TiXmlElement* element) {
    int n = 0;
    for (const TiXmlElement* c = element->FirstChildElement(); c; c = c->NextSiblingElement())
        ++n;
    return n;
}

// Watches a file for being opened or read.
class OpenWatch {
public:
    explicit OpenWatch(const QString& path) {
        // Non-blocking mode makes read() return -1 at once when no event is queued; a blocking
        // descriptor would hang Touched() in the very case the test hopes for.
        m_fd = inotify_init1(IN_NONBLOCK);
        // The file has to exist when the watch is added, because inotify attaches to the file
        // found at that path.
        inotify_add_watch(m_fd, path.toLocal8Bit().constData(), IN_OPEN | IN_ACCESS | IN_MODIFY);
    }
    ~OpenWatch() { close(m_fd); }
    // Reading also removes the queued events, so a second call reports just what happened since
    // the first one.
    bool Touched() {
        char buffer[4096];
        return read(m_fd, buffer, sizeof buffer) > 0;
    }

private:
    int m_fd = -1;
};
} // namespace

// The test bodies each build their own EMapFixture before they work out a path, so no map.info or
// picture carries over from one test or data row to the next. A slot ending in _data supplies the
// rows for the slot of the same name without that ending.
class EMapDocumentTest : public QObject {
    Q_OBJECT
private slots:
    void unusableFileGivesEmptyDocument_data();
    void unusableFileGivesEmptyDocument();
    void tornFileGivesWhatIsWholeBeforeTheTear_data();
    void tornFileGivesWhatIsWholeBeforeTheTear();
    void pictureIdsGrowAndAreNeverReused();
    void textsRoundTrip();
    void staleLinksAndDevicesLoad();
    void plainFileNames_data();
    void plainFileNames();
    void pictureOutsideFolderIsNeverOpened();
};

void EMapDocumentTest::unusableFileGivesEmptyDocument_data() {
    QTest::addColumn<QByteArray>("content");
    // Tells the missing file from the empty one, as both rows carry empty content.
    QTest::addColumn<bool>("exists");
    QTest::newRow("missing") << QByteArray() << false;
    QTest::newRow("empty") << QByteArray() << true;
    // The text holds the id 10004, yet the counter is expected to be 10000: an element left open
    // before any part is whole contributes nothing.
    QTest::newRow("malformed") << QByteArray("<EMAPDATA><GlobalID id=\"10004\"><IMGINFO>") << true;
    QTest::newRow("no root element") << QByteArray("<!-- only a comment -->") << true;
    // From here on the rows are well-formed XML that lacks one required piece, so passing the
    // parser is not enough for Open() to succeed.
    QTest::newRow("no GlobalID") << QByteArray("<EMAPDATA><IMGINFO/><MAPINFO/></EMAPDATA>") << true;
    QTest::newRow("no IMGINFO") << QByteArray("<EMAPDATA><GlobalID id=\"10004\"/><MAPINFO/></EMAPDATA>") << true;
    QTest::newRow("no MAPINFO") << QByteArray("<EMAPDATA><GlobalID id=\"10004\"/><IMGINFO/></EMAPDATA>") << true;
    QTest::newRow("GlobalID without id") << QByteArray("<EMAPDATA><GlobalID/><IMGINFO/><MAPINFO/></EMAPDATA>") << true;
}

void EMapDocumentTest::unusableFileGivesEmptyDocument() {
    QFETCH(QByteArray, content);
    QFETCH(bool, exists);
    EMapFixture fixture;
    const QString path = fixture.MapsPath(QStringLiteral("map.info"));
    if (exists)
        Write(path, content);
    EMapDocument document(path);
    // Open() fails, but the document must still be usable: the checks below expect a complete
    // skeleton of root, GlobalID, IMGINFO and MAPINFO, with the counter at 10000 so that the first
    // picture gets 10001.
    QVERIFY(!document.Open());
    QCOMPARE(QString::fromUtf8(document.Document().RootElement()->Value()), QStringLiteral("EMAPDATA"));
    QCOMPARE(EMapIntAttribute(document.GlobalId(), "id"), qint64(10000));
    QCOMPARE(document.PictureCounter(), 10000);
    QVERIFY(document.ImgInfo() && !document.ImgInfo()->FirstChild());
    QVERIFY(document.MapInfo() && !document.MapInfo()->FirstChild());
    // Opening must neither create a missing file nor rewrite an unusable one. For the missing row
    // ReadAll gives an empty array, which equals the empty content.
    QCOMPARE(QFile::exists(path), exists);
    QCOMPARE(ReadAll(path), content);
}

namespace {
// The ids skip 10002, as after a removal, and the counter equals the highest id. The raw '>' in
// the second desc is legal inside an attribute value, so code that ended a tag at the first '>'
// would cut that picture short.
const QByteArray kTwoPictures =
    "<EMAPDATA>\n    <GlobalID id=\"10003\" />\n    <IMGINFO>\n"
    "        <IMG id=\"10001\" name=\"Hall\" image=\"hall.png\" desc=\"\" parentid=\"0\" />\n"
    "        <IMG id=\"10003\" name=\"Yard\" image=\"yard.png\" desc=\"a > b\" parentid=\"0\" />\n"
    "    </IMGINFO>\n    <MAPINFO>\n        <SCENE id=\"10001\">\n"
    "            <IDEV id=\"5\" channel=\"0\" channelType=\"0\" posx=\"1\" posy=\"2\" />\n"
    "            <IIMG id=\"10003\" posx=\"3\" posy=\"4\" name=\"Yard\" />\n"
    "            <IDEV id=\"6\" channel=\"1\" channelType=\"0\" posx=\"5\" posy=\"6\" />\n"
    "        </SCENE>\n    </MAPINFO>\n</EMAPDATA>\n";

// The file cut just before the given text (its first occurrence).
QByteArray CutBefore(const char* text) {
    // The text must occur in kTwoPictures, since indexOf gives -1 otherwise. First occurrence
    // matters for name="Yard", which stands in the IMG and again in the IIMG hot spot: the cut
    // falls in the IMG.
    return kTwoPictures.left(kTwoPictures.indexOf(text));
}

// The keys of the hot spots of a map, in document order.
QList<qint64> SpotKeys(const TiXmlElement* scene) {
    QList<qint64> keys;
    // A null scene gives an empty list, which is what the rows cut before any SCENE expect.
    for (const TiXmlElement* spot = scene ? scene->FirstChildElement() : nullptr; spot;
         spot = spot->NextSiblingElement())
        keys << EMapElementKey(spot);
    return keys;
}
} // namespace

void EMapDocumentTest::tornFileGivesWhatIsWholeBeforeTheTear_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QList<int>>("pictures");
    QTest::addColumn<QList<qint64>>("spots"); // of the map 10001; empty: no map
    // The tag of device 6 is still open at the cut, so that hot spot is dropped while device 5 and
    // the link to 10003 before it are kept.
    QTest::newRow("inside the last hot spot") << CutBefore("posx=\"5\"") << QList<int>{10001, 10003}
                                              << QList<qint64>{EMapItemKey(5, 0, 0), EMapItemKey(10003, 0, 0)};
    // The key takes id, channel type and channel in that order: device 6 with channel="1" and
    // channelType="0" is EMapItemKey(6, 0, 1). A link uses the picture id with two zeros.
    QTest::newRow("after the last hot spot")
        << CutBefore("        </SCENE>") << QList<int>{10001, 10003}
        << QList<qint64>{EMapItemKey(5, 0, 0), EMapItemKey(10003, 0, 0), EMapItemKey(6, 0, 1)};
    QTest::newRow("before the maps") << CutBefore("<MAPINFO>") << QList<int>{10001, 10003} << QList<qint64>{};
    // The cut leaves id="10003" in the text but no finished IMG, so just 10001 counts as a
    // picture. The counter still has to be 10003, which the GlobalID states before the tear.
    QTest::newRow("inside the second picture") << CutBefore("name=\"Yard\"") << QList<int>{10001} << QList<qint64>{};
}

void EMapDocumentTest::tornFileGivesWhatIsWholeBeforeTheTear() {
    QFETCH(QByteArray, content);
    QFETCH(QList<int>, pictures);
    QFETCH(QList<qint64>, spots);
    EMapFixture fixture;
    const QString path = fixture.MapsPath(QStringLiteral("map.info"));
    Write(path, content);
    EMapDocument document(path);
    QVERIFY(!document.Open()); // not taken whole
    QVERIFY(document.Damaged());
    QList<int> ids;
    for (const TiXmlElement* img = document.ImgInfo()->FirstChildElement("IMG"); img;
         img = img->NextSiblingElement("IMG"))
        ids << int(EMapIntAttribute(img, "id"));
    QCOMPARE(ids, pictures);
    QCOMPARE(EMapTextAttribute(document.FindPicture(10001), "image"), QStringLiteral("hall.png"));
    // No id written before the tear is handed out again.
    QCOMPARE(document.PictureCounter(), 10003);
    // MAPINFO has to be there even when the cut removed it, because the next line dereferences it.
    QVERIFY(document.MapInfo());
    QCOMPARE(SpotKeys(document.MapInfo()->FirstChildElement("SCENE")), spots);

    // The first save keeps the torn file aside and writes what was read.
    QVERIFY(document.Save());
    QCOMPARE(ReadAll(path + QStringLiteral(".bad")), content);
    // A second document reads the result from disk, which shows that the save produced a file that
    // opens whole and not merely that the first document holds the right elements.
    EMapDocument again(path);
    QVERIFY(again.Open());
    QCOMPARE(ChildCount(again.ImgInfo()), pictures.size());
    QCOMPARE(SpotKeys(again.MapInfo()->FirstChildElement("SCENE")), spots);
}

void EMapDocumentTest::pictureIdsGrowAndAreNeverReused() {
    EMapFixture fixture;
    const QString path = fixture.MapsPath(QStringLiteral("map.info"));
    EMapDocument document(path);
    // The result is ignored: there is no map.info yet, so Open() returns false and leaves the
    // empty document with its counter at 10000.
    document.Open();
    QCOMPARE(EMapIntAttribute(document.AddPicture("A", "a.png", ""), "id"), qint64(10001));
    QCOMPARE(EMapIntAttribute(document.AddPicture("B", "b.png", ""), "id"), qint64(10002));
    QCOMPARE(EMapIntAttribute(document.GlobalId(), "id"), qint64(10002));
    // Removes the highest id on purpose. Numbering by the highest remaining picture would hand out
    // 10002 again; numbering by the counter gives 10003.
    QVERIFY(document.RemovePicture(10002));
    QVERIFY(!document.FindPicture(10002));
    QCOMPARE(EMapIntAttribute(document.AddPicture("C", "c.png", ""), "id"), qint64(10003));
    // A refused picture yields null and must not use up an id, so the counter stays at 10003 after
    // both refusals.
    QVERIFY(!document.AddPicture("D", "../d.png", ""));
    QVERIFY(!document.AddPicture("", "d.png", ""));
    QCOMPARE(document.PictureCounter(), 10003);
    QVERIFY(document.Save());

    EMapDocument again(path);
    QVERIFY(again.Open());
    QCOMPARE(again.PictureCounter(), 10003);
    QCOMPARE(ChildCount(again.ImgInfo()), 2);
    QCOMPARE(EMapIntAttribute(again.AddPicture("E", "e.png", ""), "id"), qint64(10004));
    // The 10004 given out just above was not saved, so the file still carries 10003.
    const QByteArray written = ReadAll(path);
    // These checks fix the written layout: no XML declaration, four spaces of indentation, a space
    // before "/>" and the attribute order id, name, image, desc, parentid.
    QVERIFY(!written.startsWith("<?xml"));
    QVERIFY(written.contains("\n    <GlobalID id=\"10003\" />"));
    QVERIFY(written.contains("<IMG id=\"10001\" name=\"A\" image=\"a.png\" desc=\"\" parentid=\"0\" />"));

    // Saving never creates the maps folder.
    EMapDocument nowhere(fixture.Path(QStringLiteral("User/admin/nofolder/map.info")));
    nowhere.Open();
    QVERIFY(!nowhere.Save());
}

void EMapDocumentTest::textsRoundTrip() {
    EMapFixture fixture;
    const QString path = fixture.MapsPath(QStringLiteral("map.info"));
    const QString name = QStringLiteral("Hall & <East> \"A\" 'b' Ærø 東門");
    // The literal "&amp;" must come back as those five characters. Escaping it too little on
    // writing, or decoding it twice on reading, would turn it into a lone "&".
    const QString desc = QStringLiteral("<desc>&amp; \"quoted\" — ünïcødé");
    {
        EMapDocument document(path);
        document.Open();
        QVERIFY(document.AddPicture(name, QStringLiteral("hall ø.png"), desc));
        QVERIFY(document.Save());
    }
    EMapDocument document(path);
    QVERIFY(document.Open());
    const TiXmlElement* img = document.FindPicture(10001);
    QVERIFY(img);
    QCOMPARE(EMapTextAttribute(img, "name"), name);
    QCOMPARE(EMapTextAttribute(img, "desc"), desc);
    QCOMPARE(EMapTextAttribute(img, "image"), QStringLiteral("hall ø.png"));
}

void EMapDocumentTest::staleLinksAndDevicesLoad() {
    EMapFixture fixture;
    QVERIFY(fixture.DrawPicture(QStringLiteral("a.png"), 300, 200));
    const QString path = fixture.MapsPath(QStringLiteral("map.info"));
    // The link names picture 10077, for which there is no IMG, and the counter is only 10001. Such
    // a leftover must not make the file unusable.
    Write(path, "<EMAPDATA><GlobalID id=\"10001\"/><IMGINFO>"
                "<IMG id=\"10001\" name=\"A\" image=\"a.png\" desc=\"\" parentid=\"0\"/></IMGINFO><MAPINFO>"
                "<SCENE id=\"10001\"><IIMG id=\"10077\" posx=\"5\" posy=\"6\" name=\"Gone\"/>"
                "<IDEV id=\"999\" channel=\"0\" channelType=\"1\" posx=\"7\" posy=\"8\"/></SCENE>"
                "</MAPINFO></EMAPDATA>");
    EMapDocument document(path);
    QVERIFY(document.Open());
    CMapScene scene(nullptr, false);
    QVERIFY(scene.LoadPicture(QStringLiteral("a.png")));
    scene.SetSceneElement(document.MapInfo()->FirstChildElement("SCENE"));
    // Both hot spots stay in the scene. The comparison is by order too: 999 is expected first
    // although the document lists the link first.
    QCOMPARE(scene.Items().keys(), (QList<qint64>{EMapItemKey(999, 1, 0), EMapItemKey(10077, 0, 0)}));
}

void EMapDocumentTest::plainFileNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("plain");
    QTest::newRow("plain") << "map.png" << true;
    // Two dots inside a longer name are harmless; it is the name ".." as a whole that is refused.
    QTest::newRow("spaces and dots") << "my map..v2.png" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("parent") << "../x.png" << false;
    QTest::newRow("absolute") << "/etc/hosts" << false;
    QTest::newRow("sub folder") << "a/b.png" << false;
    QTest::newRow("backslash") << "..\\x.png" << false;
}

void EMapDocumentTest::plainFileNames() {
    QFETCH(QString, name);
    QFETCH(bool, plain);
    EMapFixture fixture;
    QCOMPARE(EMapDocument::IsPlainFileName(name), plain);
    // An empty path is how PicturePath reports a refusal, and it must agree with IsPlainFileName
    // in both directions.
    QCOMPARE(EMapDocument::PicturePath(name).isEmpty(), !plain);
}

void EMapDocumentTest::pictureOutsideFolderIsNeverOpened() {
    EMapFixture fixture;
    QVERIFY(fixture.DrawPicture(QStringLiteral("inside.png"), 40, 30));
    // Pictures outside the maps folder: one beside it, one under a sub folder, one far away.
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(fixture.Path(QStringLiteral("User/admin/x.png")), "PNG"));
    QVERIFY(QDir().mkpath(fixture.MapsPath(QStringLiteral("a"))));
    QVERIFY(image.save(fixture.MapsPath(QStringLiteral("a/b.png")), "PNG"));
    const QString far = fixture.Path(QStringLiteral("far.png"));
    QVERIFY(image.save(far, "PNG"));

    const QStringList outside = {fixture.Path(QStringLiteral("User/admin/x.png")),
                                 fixture.MapsPath(QStringLiteral("a/b.png")), far};
    // Runs parallel to the list above: stored[i] is the name that would lead from the maps folder
    // to outside[i] if it were simply followed.
    const QStringList stored = {QStringLiteral("../x.png"), QStringLiteral("a/b.png"), far};
    for (int i = 0; i < outside.size(); ++i) {
        OpenWatch watch(outside[i]);
        const QByteArray before = ReadAll(outside[i]);
        // This call also drains the events of our own read. Without it the check after LoadPicture
        // would report that read as an access by the scene.
        QVERIFY(watch.Touched()); // the watch sees our own read
        CMapScene scene(nullptr, false);
        QVERIFY2(!scene.LoadPicture(stored[i]), qPrintable(stored[i]));
        QVERIFY2(!watch.Touched(), qPrintable(stored[i]));
        QCOMPARE(ReadAll(outside[i]), before);
    }
    // The counter-check: a plain name does load, so the refusals above do not come from a
    // LoadPicture that fails for everything.
    CMapScene scene(nullptr, false);
    QVERIFY(scene.LoadPicture(QStringLiteral("inside.png")));
    QCOMPARE(scene.Picture()->size(), QSize(40, 30));
    // The scene keeps a margin of 500 around the picture: 40 + 2 * 500 = 1040 wide and 30 + 2 *
    // 500 = 1030 high, starting at -500.
    QCOMPARE(scene.sceneRect(), QRectF(-500, -500, 1040, 1030));
}

QTEST_MAIN(EMapDocumentTest)
#include "EMapDocumentTest.moc"
