// TVWall.xml and the wall view's decoder map: writing and reading back, the reading rules on small
// documents, publishing the map to the data store, and the map never keeping a window that is gone.
#include "TvWallTestSupport.h"

#include "CGridPanel.h"
#include "CGridPanelItem.h"
#include "CTVWall.h"
#include "FormResizer.h"
#include "SizeHandleRect.h"
#include "TipsDlg.h"

#include <tinyxml.h>

#include <QFile>
#include <QPointer>
#include <QToolButton>
#include <QtTest>

#include <algorithm>

namespace {

// Makes a window the way the panel does it: addItem takes its geometry from the rubber band, so
// the band is set first. It is cleared afterwards so that no selection lingers for the next step.
// The item belongs to the wall, which takes it down with itself; callers must not delete it.
CGridPanelItem* AddWindow(CTVWall* wall, const QRect& rect) {
    wall->panel()->setRubberBand(rect);
    CGridPanelItem* item = wall->panel()->addItem(false);
    wall->panel()->setRubberBand(QRect());
    return item;
}

// The canvas's windows as "left,top,width,height:title:decoder id:screens", sorted.
QStringList Windows(const CTVWall& wall) {
    QStringList list;
    for (CGridPanelItem* item : wall.panel()->itemRegions().keys()) {
        // Position and size come from the widget itself, not from the region the panel stores for
        // it, so a window placed wrongly shows up here.
        const QRect r = item->geometry();
        list << QStringLiteral("%1,%2,%3,%4:%5:%6:%7")
                    .arg(r.left())
                    .arg(r.top())
                    .arg(r.width())
                    .arg(r.height())
                    .arg(item->title())
                    .arg(item->decoderId())
                    .arg(item->screenCount());
    }
    // itemRegions() is keyed by pointer, so its order says nothing. The sort compares text, not
    // numbers: "-40,..." comes before "180,...", which comes before "20,...". Expected lists must
    // be written in that order.
    list.sort();
    return list;
}

// The decoder map as "id@left,top".
QStringList MapEntries(const QMap<uint32_t, CGridPanelItem*>& map) {
    QStringList list;
    // QMap iterates by ascending id, so the result needs no sort: 0, 7, 555. Each value is
    // dereferenced, so the map must hold live windows when this is called.
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        list << QStringLiteral("%1@%2,%3").arg(it.key()).arg(it.value()->x()).arg(it.value()->y());
    return list;
}

// Reads the keys only, so the tests may publish a null window under a marker id such as 99.
QList<int> PublishedIds() {
    return DataCenter::GetInstance()->TvWallDecoders.keys();
}

// Builds one element with just the five attributes reading requires, leaving out INDEX and SCRN.
// Another name gives an element that looks like a monitor but isn't called one.
QString Monitor(int left, int top, int width, int height, int devid, const char* name = "MONITOR") {
    return QStringLiteral(R"(<%1 LEFT="%2" TOP="%3" WIDTH="%4" HEIGHT="%5" DEVID="%6" />)")
        .arg(QLatin1String(name))
        .arg(left)
        .arg(top)
        .arg(width)
        .arg(height)
        .arg(devid);
}

} // namespace

// Each test function, and each data row of reading(), starts with the fresh store made by init().
// The document therefore doesn't exist until a test saves or writes it, and ids published by one
// run don't reach the next.
class WallDocumentTest : public TvWallTest {
    Q_OBJECT
private slots:
    void emptyWallRoundTrip() {
        {
            CTVWall wall;
            QCOMPARE(wall.wallResizer()->size(), QSize(800, 600));
            QCOMPARE(wall.objectName(), QStringLiteral("CTVWall"));
            wall.wallResizer()->resize(640, 480);
            QVERIFY(wall.savetoXML(Path()));
        }
        // Compared byte for byte, so a change in quoting, line ends or the self-closing form fails
        // here even where an XML parser would see no difference.
        QCOMPARE(FileText(), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
                                        "<TVWALL WIDTH=\"640\" HEIGHT=\"480\" />\n"));
        // A new wall starts at 800 x 600, so 640 x 480 can only have come from the file.
        CTVWall back;
        back.loadFromXML(Path());
        QCOMPARE(back.wallResizer()->size(), QSize(640, 480));
        QVERIFY(back.panel()->itemRegions().isEmpty());
    }

    void wallRoundTrip() {
        // Must come before the drop: the window takes its four screens from the decoder's state in
        // the store at that moment.
        TvWallStore::SetDecoder(7, true, 4);
        {
            CTVWall wall;
            wall.wallResizer()->resize(1000, 700);
            CGridPanelItem* a = AddWindow(&wall, QRect(20, 40, 161, 101));
            // The first window covers columns 20 to 180 (20 + 161 - 1), so this one shares column
            // 180 with it. Sharing an edge line doesn't count as overlapping.
            AddWindow(&wall, QRect(180, 40, 61, 61));
            AddWindow(&wall, QRect(-40, 300, 81, 61)); // moved partly off the canvas
            const Tree_Item_Node node = DeviceNode(7);
            // The temporary drag data lives until the end of the full expression, so it is still
            // there while SendDrop delivers both events.
            SendDrop(a, RowsData({&node}).get());
            QCOMPARE(a->screenCount(), 4);
            QVERIFY(wall.savetoXML(Path()));
        }
        // The document: attributes in order, one MONITOR per window, DEVID 0 without a decoder.
        TiXmlDocument doc;
        QVERIFY(doc.LoadFile(Path().toUtf8().constData()));
        QCOMPARE(QByteArray(doc.FirstChild()->ToDeclaration()->Version()), QByteArray("1.0"));
        QCOMPARE(QByteArray(doc.FirstChild()->ToDeclaration()->Encoding()), QByteArray("UTF-8"));
        const TiXmlElement* wallElement = doc.RootElement();
        QCOMPARE(QByteArray(wallElement->Value()), QByteArray("TVWALL"));
        QCOMPARE(AttributeNames(wallElement), QStringLiteral("WIDTH=1000 HEIGHT=700"));
        QStringList monitors;
        QStringList indexes;
        for (const TiXmlElement* e = wallElement->FirstChildElement(); e; e = e->NextSiblingElement()) {
            QCOMPARE(QByteArray(e->Value()), QByteArray("MONITOR"));
            QString text = AttributeNames(e);
            // INDEX is the first attribute and is split from the rest, because which window gets
            // which number depends on the order they are written in, and that isn't fixed.
            indexes << text.section(QLatin1Char(' '), 0, 0);
            monitors << text.section(QLatin1Char(' '), 1);
        }
        // Sorted as text to remove the write order; the indexes below stay unsorted, since they
        // must count 0, 1, 2 in document order.
        monitors.sort();
        QCOMPARE(monitors, QStringList({QStringLiteral("LEFT=-40 TOP=300 WIDTH=81 HEIGHT=61 SCRN=1 DEVID=0"),
                                        QStringLiteral("LEFT=180 TOP=40 WIDTH=61 HEIGHT=61 SCRN=1 DEVID=0"),
                                        QStringLiteral("LEFT=20 TOP=40 WIDTH=161 HEIGHT=101 SCRN=4 DEVID=7")}));
        QCOMPARE(indexes,
                 QStringList({QStringLiteral("INDEX=0"), QStringLiteral("INDEX=1"), QStringLiteral("INDEX=2")}));
        // Read back while the decoder is offline: one screen, the division button disabled.
        TvWallStore::SetDecoder(7, false, 0);
        // The file says SCRN=4 for decoder 7, yet the window comes back with one screen: the count
        // follows the decoder's state at reading time, not the saved value.
        CTVWall back;
        back.loadFromXML(Path());
        QCOMPARE(back.wallResizer()->size(), QSize(1000, 700));
        QCOMPARE(Windows(back), QStringList({QStringLiteral("-40,300,81,61:TVWall.No Device:0:1"),
                                             QStringLiteral("180,40,61,61:TVWall.No Device:0:1"),
                                             QStringLiteral("20,40,161,101:Decoder South:7:1")}));
        for (CGridPanelItem* item : back.panel()->itemRegions().keys())
            QVERIFY(!item->divisionButton()->isEnabled());
        // Online again: the recorded division of 4 gives four screens on reading.
        TvWallStore::SetDecoder(7, true, 4);
        CTVWall online;
        online.loadFromXML(Path());
        // Only the decoder's window is checked, as the others have no decoder whose division could
        // change them.
        QVERIFY(Windows(online).contains(QStringLiteral("20,40,161,101:Decoder South:7:4")));
    }

    // Results used by the rows: 0 when reading ran to the end, -1 without a TVWALL root, -401 when
    // a required attribute is missing. Windows are listed in the text order of Windows(), map
    // entries by ascending id.
    void reading_data() {
        QTest::addColumn<QString>("body"); // the document after the declaration
        QTest::addColumn<int>("result");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QStringList>("windows");
        QTest::addColumn<QStringList>("map");
        const QString wall = QStringLiteral(R"(<TVWALL WIDTH="500" HEIGHT="400">%1</TVWALL>)");
        // One screen, because no row puts decoder 7 online with a division.
        const QString south = QStringLiteral("0,0,61,61:Decoder South:7:1");
        QTest::newRow("no TVWALL")
            << QStringLiteral("<WALL WIDTH=\"500\" HEIGHT=\"400\">%1</WALL>").arg(Monitor(0, 0, 61, 61, 7)) << -1
            << QSize(800, 600) << QStringList() << QStringList();
        // Both sizes are needed before either is applied: with one missing, the wall stays at 800
        // x 600 and no monitor is read.
        QTest::newRow("WIDTH missing")
            << QStringLiteral(R"(<TVWALL HEIGHT="400">%1</TVWALL>)").arg(Monitor(0, 0, 61, 61, 7)) << -401
            << QSize(800, 600) << QStringList() << QStringList();
        QTest::newRow("HEIGHT missing")
            << QStringLiteral(R"(<TVWALL WIDTH="500">%1</TVWALL>)").arg(Monitor(0, 0, 61, 61, 7)) << -401
            << QSize(800, 600) << QStringList() << QStringList();
        QTest::newRow("no monitors") << wall.arg(QString()) << 0 << QSize(500, 400) << QStringList() << QStringList();
        // Text that isn't a number reads as 0 and isn't an error, so the width becomes 0 while the
        // valid height is still applied.
        QTest::newRow("not a number") << QStringLiteral(R"(<TVWALL WIDTH="wide" HEIGHT="400" />)") << 0 << QSize(0, 400)
                                      << QStringList() << QStringList();
        // Reading stops at the first incomplete monitor. The window before it stays, with its map
        // entry, and the complete one for device 2 after it is never reached.
        QTest::newRow("monitor missing DEVID")
            << wall.arg(Monitor(0, 0, 61, 61, 7) +
                        QStringLiteral(R"(<MONITOR LEFT="100" TOP="0" WIDTH="61" HEIGHT="61" />)") +
                        Monitor(200, 0, 61, 61, 2))
            << -401 << QSize(500, 400) << QStringList{south} << QStringList{QStringLiteral("7@0,0")};
        QTest::newRow("monitor missing LEFT")
            << wall.arg(QStringLiteral(R"(<MONITOR TOP="0" WIDTH="61" HEIGHT="61" DEVID="7" />)")) << -401
            << QSize(500, 400) << QStringList() << QStringList();
        // Two equal INDEX values do no harm, and SCRN="4" still gives one screen. A window without
        // a decoder is filed under id 0.
        QTest::newRow("INDEX and SCRN ignored")
            << wall.arg(
                   QStringLiteral(R"(<MONITOR INDEX="9" LEFT="0" TOP="0" WIDTH="61" HEIGHT="61" SCRN="4" DEVID="7" />)"
                                  R"(<MONITOR INDEX="9" LEFT="100" TOP="0" WIDTH="61" HEIGHT="61" DEVID="0" />)"))
            << 0 << QSize(500, 400) << QStringList{south, QStringLiteral("100,0,61,61:TVWall.No Device:0:1")}
            << QStringList{QStringLiteral("0@100,0"), QStringLiteral("7@0,0")};
        // The first monitor is looked up by name, so the NOTE and even the complete SCREEN element
        // ahead of it are passed over.
        QTest::newRow("first MONITOR after other children")
            << wall.arg(QStringLiteral("<NOTE/>") + Monitor(300, 300, 61, 61, 2, "SCREEN") + Monitor(0, 0, 61, 61, 7))
            << 0 << QSize(500, 400) << QStringList{south} << QStringList{QStringLiteral("7@0,0")};
        // After the first MONITOR the siblings are taken whatever their name, so here the SCREEN
        // element does become a window.
        QTest::newRow("following sibling of another name")
            << wall.arg(Monitor(0, 0, 61, 61, 7) + Monitor(100, 0, 61, 61, 2, "SCREEN")) << 0 << QSize(500, 400)
            << QStringList{south, QStringLiteral("100,0,61,61:Dvr South:2:1")}
            << QStringList{QStringLiteral("2@100,0"), QStringLiteral("7@0,0")};
        // The same rule the other way round: NOTE is taken for a monitor, lacks the attributes and
        // ends the reading with -401 before the third element.
        QTest::newRow("following sibling without the attributes")
            << wall.arg(Monitor(0, 0, 61, 61, 7) + QStringLiteral("<NOTE/>") + Monitor(100, 0, 61, 61, 2)) << -401
            << QSize(500, 400) << QStringList{south} << QStringList{QStringLiteral("7@0,0")};
        // Both windows exist and show the decoder, but the map has one entry per id, and the later
        // window replaces the earlier one.
        QTest::newRow("duplicate DEVID") << wall.arg(Monitor(0, 0, 61, 61, 7) + Monitor(100, 0, 61, 61, 7)) << 0
                                         << QSize(500, 400)
                                         << QStringList{south, QStringLiteral("100,0,61,61:Decoder South:7:1")}
                                         << QStringList{QStringLiteral("7@100,0")};
        // The window falls back to decoder id 0, while the map keeps the id from the file. Code
        // that goes from a window to its entry can't rely on decoderId().
        QTest::newRow("unknown DEVID") << wall.arg(Monitor(0, 0, 61, 61, 555)) << 0 << QSize(500, 400)
                                       << QStringList{QStringLiteral("0,0,61,61:TVWall.No Device:0:1")}
                                       << QStringList{QStringLiteral("555@0,0")};
        // The first window covers 0 to 60 both ways. The one at 40,40 cuts into it and gets
        // neither a window nor an entry, but reading goes on with result 0. The one at 60,0 shares
        // only column 60 and is accepted.
        QTest::newRow("overlapping MONITOR skipped")
            << wall.arg(Monitor(0, 0, 61, 61, 7) + Monitor(40, 40, 61, 61, 2) + Monitor(60, 0, 61, 61, 2)) << 0
            << QSize(500, 400) << QStringList{south, QStringLiteral("60,0,61,61:Dvr South:2:1")}
            << QStringList{QStringLiteral("2@60,0"), QStringLiteral("7@0,0")};
        QTest::newRow("negative positions") << wall.arg(Monitor(-60, -20, 81, 61, 7)) << 0 << QSize(500, 400)
                                            << QStringList{QStringLiteral("-60,-20,81,61:Decoder South:7:1")}
                                            << QStringList{QStringLiteral("7@-60,-20")};
    }
    // Runs each row twice: parsed in memory through readWall, which gives the result code, then
    // from disk through loadFromXML, which also publishes.
    void reading() {
        QFETCH(QString, body);
        QFETCH(QStringList, map);
        const QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n" + body.toUtf8();
        CTVWall wall;
        TiXmlDocument doc;
        doc.Parse(text.constData());
        // A row with malformed XML would test the parser instead of the reading rules, so it fails
        // here.
        QVERIFY(!doc.Error());
        QTEST(wall.readWall(&doc), "result");
        QTEST(wall.wallResizer()->size(), "size");
        QTEST(Windows(wall), "windows");
        QCOMPARE(MapEntries(wall.decoderMap()), map);
        // Holds for the failing rows too: an early return must not leave a selection on the panel.
        QVERIFY(wall.panel()->rubberBand().isNull());
        // Loading the same file publishes the map, whatever the reading's result.
        WriteFile(text);
        // A marker for old content. Publishing has to replace the whole map, so 99 must be gone
        // even when the new map is empty.
        DataCenter::GetInstance()->TvWallDecoders.insert(99, nullptr);
        CTVWall loaded;
        loaded.loadFromXML(Path());
        QList<int> ids;
        // The part before "@" is the id: "7@-60,-20" gives 7.
        for (const QString& entry : map)
            ids << entry.section(QLatin1Char('@'), 0, 0).toInt();
        std::sort(ids.begin(), ids.end());
        QCOMPARE(PublishedIds(), ids);
    }

    // The marker 99 survives because a document that can't be loaded publishes nothing. This
    // differs from a well-formed one with a failing result, which does publish what was read.
    void unreadableFileChangesNothing() {
        DataCenter::GetInstance()->TvWallDecoders.insert(99, nullptr);
        CTVWall wall;
        wall.loadFromXML(Path()); // missing
        WriteFile("<TVWALL WIDTH=\"500\"");
        wall.loadFromXML(Path()); // not XML
        wall.loadFromXML(QString());
        QCOMPARE(PublishedIds(), QList<int>{99});
        QCOMPARE(wall.wallResizer()->size(), QSize(800, 600));
        QVERIFY(!wall.savetoXML(QString()));
        // Saving doesn't create a missing folder; it reports failure.
        QVERIFY(!wall.savetoXML(m_store->fixture.Path(QStringLiteral("User/missing/TVWall.xml"))));
    }

    // The wall's own map changes at once, from {0, 7} to {7, north} to {north}, while the
    // published copy stays {0, 7} until the save.
    void publishedOnLoadAndSaveOnly() {
        WriteFile(QStringLiteral(R"(<TVWALL WIDTH="500" HEIGHT="400">%1</TVWALL>)")
                      .arg(Monitor(0, 0, 61, 61, 7) + Monitor(100, 0, 61, 61, 0))
                      .toUtf8());
        CTVWall wall;
        wall.loadFromXML(Path());
        QCOMPARE(PublishedIds(), QList<int>({0, 7}));
        CGridPanelItem* empty = wall.decoderMap().value(0);
        QVERIFY(empty);
        const Tree_Item_Node north = DeviceNode(m_store->north);
        SendDrop(empty, RowsData({&north}).get());
        // The drop moves the window's entry from id 0 to the new decoder. The expected order
        // relies on the store giving added devices ids above 7.
        QCOMPARE(MapEntries(wall.decoderMap()),
                 QStringList({QStringLiteral("7@0,0"), QStringLiteral("%1@100,0").arg(m_store->north)}));
        QCOMPARE(PublishedIds(), QList<int>({0, 7}));
        wall.panel()->removeItem(wall.decoderMap().value(7));
        QCOMPARE(PublishedIds(), QList<int>({0, 7}));
        QVERIFY(wall.savetoXML(Path()));
        QCOMPARE(PublishedIds(), QList<int>{m_store->north});
        // The published value is the live window itself, not just a matching id.
        QVERIFY(DataCenter::GetInstance()->TvWallDecoders.value(m_store->north) == empty);
    }

    void editModeSwitchesCanvasAndHandles() {
        CTVWall wall;
        SizeHandleRect* handle = wall.wallResizer()->handle(SizeHandleRect::RightBottom);
        QCOMPARE(handle->state(), 2);
        QVERIFY(wall.panel()->isEditable());
        // Added while editing is on, so the checks below show that a mode change reaches windows
        // already on the canvas.
        CGridPanelItem* item = AddWindow(&wall, QRect(0, 0, 61, 61));
        wall.changeEditMode(false);
        QCOMPARE(handle->state(), 0);
        QVERIFY(!wall.panel()->isEditable());
        QVERIFY(!item->isEditable());
        wall.changeEditMode(true);
        QCOMPARE(handle->state(), 2);
        QVERIFY(item->isEditable());
    }

    // A window leaving the canvas takes every map entry that points to it, and only those.
    void mapNeverKeepsAWindowThatIsGone() {
        // Four windows but three entries: the window at 200 takes over id 7 from the one at 100,
        // which is then on the canvas without an entry.
        WriteFile(QStringLiteral(R"(<TVWALL WIDTH="500" HEIGHT="400">%1</TVWALL>)")
                      .arg(Monitor(0, 0, 61, 61, 555) + Monitor(100, 0, 61, 61, 7) + Monitor(200, 0, 61, 61, 7) +
                           Monitor(300, 0, 61, 61, 0))
                      .toUtf8());
        // Held by pointer so that the test can destroy the wall before it ends.
        auto wall = std::make_unique<CTVWall>();
        wall->loadFromXML(Path());
        QCOMPARE(MapEntries(wall->decoderMap()),
                 QStringList({QStringLiteral("0@300,0"), QStringLiteral("7@200,0"), QStringLiteral("555@0,0")}));
        // The window of an id that names no device has decoder id 0, yet its entry goes with it.
        CGridPanelItem* unknown = wall->decoderMap().value(555);
        // Removing by this id would take entry 0, which belongs to the window at 300, and leave
        // 555 pointing to a deleted window. Entries have to be matched by window pointer.
        QCOMPARE(unknown->decoderId(), 0u);
        QTest::keyClick(unknown, Qt::Key_Delete);
        // Polls instead of comparing once, so the removal may finish in a later pass of the event
        // loop.
        QTRY_COMPARE(MapEntries(wall->decoderMap()),
                     QStringList({QStringLiteral("0@300,0"), QStringLiteral("7@200,0")}));
        // The earlier window of a duplicate decoder goes: the later one keeps its entry.
        CGridPanelItem* earlier = nullptr;
        // The map no longer leads to this window, so it is found on the canvas by its position;
        // without a match the pointer stays null.
        for (CGridPanelItem* item : wall->panel()->itemRegions().keys())
            earlier = item->x() == 100 ? item : earlier;
        QVERIFY(earlier);
        wall->panel()->removeItem(earlier);
        QCOMPARE(MapEntries(wall->decoderMap()), QStringList({QStringLiteral("0@300,0"), QStringLiteral("7@200,0")}));
        // Destroying the wall takes the rest, each window while the map still exists.
        QPointer<CGridPanelItem> last = wall->decoderMap().value(7);
        wall.reset();
        // QPointer turns null when its object is destroyed, which shows that the window went with
        // the wall.
        QVERIFY(!last);
    }

    // A decoder dropped on a window takes only that window's own entries away, whatever id they
    // were filed under.
    void dropTakesOnlyTheWindowsOwnEntries() {
        WriteFile(QStringLiteral(R"(<TVWALL WIDTH="500" HEIGHT="400">%1</TVWALL>)")
                      .arg(Monitor(0, 0, 61, 61, 555) + Monitor(100, 0, 61, 61, 7) + Monitor(200, 0, 61, 61, 7) +
                           Monitor(300, 0, 61, 61, 0))
                      .toUtf8());
        CTVWall wall;
        wall.loadFromXML(Path());
        CGridPanelItem* earlier = nullptr;
        for (CGridPanelItem* item : wall.panel()->itemRegions().keys())
            earlier = item->x() == 100 ? item : earlier;
        const Tree_Item_Node north = DeviceNode(m_store->north);
        // This window shows decoder 7, but entry 7 belongs to the window at 200 and must stay; the
        // dropped-on window only gains its new entry.
        SendDrop(earlier, RowsData({&north}).get());
        const QString n = QString::number(m_store->north);
        QCOMPARE(MapEntries(wall.decoderMap()), QStringList({QStringLiteral("0@300,0"), QStringLiteral("7@200,0"),
                                                             n + QStringLiteral("@100,0"), QStringLiteral("555@0,0")}));
        const Tree_Item_Node unnamed = DeviceNode(m_store->unnamed);
        // Here the window's decoder id is 0 while its entry is 555. The drop must remove 555 and
        // leave entry 0 to the window at 300.
        SendDrop(wall.decoderMap().value(555), RowsData({&unnamed}).get());
        QCOMPARE(MapEntries(wall.decoderMap()),
                 QStringList({QStringLiteral("0@300,0"), QStringLiteral("7@200,0"), n + QStringLiteral("@100,0"),
                              QString::number(m_store->unnamed) + QStringLiteral("@0,0")}));
    }

private:
    // Valid only between init() and cleanup(), as the path lies in the current store's
    // installation.
    QString Path() const { return m_store->fixture.Path(QStringLiteral("User/admin/TVWall.xml")); }
    QByteArray FileText() const {
        // A file that can't be opened gives an empty array, so the comparison in the caller fails.
        QFile file(Path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // A failing QVERIFY returns from this helper only: the test is marked failed, but the caller
    // goes on. The file is closed, and so flushed, on return, before the wall reads it.
    void WriteFile(const QByteArray& text) const {
        QFile file(Path());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(file.write(text) == text.size());
    }
    // "NAME=value NAME=value" in document order.
    static QString AttributeNames(const TiXmlElement* e) {
        // Values are included as well as names, so one comparison covers attribute order and
        // content.
        QStringList list;
        for (const TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next())
            list << QStringLiteral("%1=%2").arg(QLatin1String(a->Name()), QString::fromUtf8(a->Value()));
        return list.join(QLatin1Char(' '));
    }
};

// Supplies the application object that the widgets need. The moc include after it is required
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(WallDocumentTest)
#include "WallDocumentTest.moc"
