// The e-map viewer over a fixture map.info: its tree, switching maps from the tree and from link
// hot spots, alarms from another thread, reloads, deleted devices and groups, and its frame.

#include "CEMapDlg.h"
#include "CInitLanguage.h"
#include "CMapLabelItem.h"
#include "CMapScene.h"
#include "CMapView.h"
#include "CPictureButton.h"
#include "DataCenter.h"
#include "EMapDocument.h"
#include "EMapFixture.h"
#include "EMapXml.h"

#include <QScreen>
#include <QTreeWidget>
#include <QtTest>

#include <thread>

namespace {
// Maps 10001 "Hall" (2000 x 1500) and 10002 "Yard" (1200 x 900); 10003 has no picture file and
// 10050 no IMG at all. Hall is listed twice in MAPINFO.
#define HALL_SCENE                                                                                           \
    "<SCENE id=\"10001\">"                                                                                  \
    "<IDEV id=\"2\" channel=\"0\" channelType=\"1\" posx=\"1500\" posy=\"1100\"/>"                       \
    "<IDEV id=\"2\" channel=\"1\" channelType=\"0\" posx=\"300\" posy=\"200\"/>"                         \
    "<IDEV id=\"3\" channelType=\"0\" posx=\"320\" posy=\"200\"/>"                                        \
    "<IDEV id=\"3000000\" channel=\"1\" posx=\"340\" posy=\"400\"/>"                                      \
    "<IDEV id=\"77\" channel=\"0\" channelType=\"1\" posx=\"360\" posy=\"200\"/>"                        \
    "<IDEV channel=\"0\" channelType=\"1\" posx=\"380\" posy=\"200\"/>"                                   \
    "<IIMG id=\"10002\" posx=\"1000\" posy=\"600\" name=\"Yard\"/>"                                       \
    "<IIMG id=\"10099\" posx=\"1100\" posy=\"600\" name=\"Gone\"/>"                                       \
    "<NOTE id=\"1\"/>"                                                                                      \
    "</SCENE>"
// Maps 10001 "Hall" (2000 x 1500) and 10002 "Yard" (1200 x 900); 10003 has no picture file and
// 10050 no IMG at all. Hall is listed twice in MAPINFO.
const char kDocument[] =
    "<EMAPDATA><GlobalID id=\"10003\"/><IMGINFO>"
    "<IMG id=\"10001\" name=\"Hall\" image=\"hall.png\" desc=\"\" parentid=\"0\"/>"
    "<IMG id=\"10002\" name=\"Yard\" image=\"yard.png\" desc=\"\" parentid=\"0\"/>"
    "<IMG id=\"10003\" name=\"Roof\" image=\"roof.png\" desc=\"\" parentid=\"0\"/>"
    "</IMGINFO><MAPINFO>" HALL_SCENE
    "<SCENE id=\"10002\"><IDEV id=\"2\" channel=\"0\" channelType=\"1\" posx=\"200\" posy=\"150\"/></SCENE>"
    HALL_SCENE "<SCENE id=\"10050\"/>"
    "</MAPINFO></EMAPDATA>";

// Truncate drops whatever a longer earlier document left behind, so a rewritten map.info holds
// only the new text. False means the file did not open or took fewer bytes than given. The file
// closes on return, so a viewer that loads afterwards reads the whole text.
bool WriteDocument(const QString& path, const QByteArray& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// One entry as "text|tag|id|posx,posy|icon", children indented.
void Dump(const QTreeWidgetItem* item, const QString& indent, QStringList* out) {
    // A role that was never set reads as an empty string, so a map entry, which has no position,
    // shows "," where a hot spot shows "1500,1100".
    out->append(indent + QStringLiteral("%1|%2|%3|%4,%5|%6")
                             .arg(item->text(0), item->data(0, CEMapDlg::TagRole).toString(),
                                  item->data(0, CEMapDlg::IdRole).toString(),
                                  item->data(0, CEMapDlg::PosXRole).toString(),
                                  item->data(0, CEMapDlg::PosYRole).toString())
                             .arg(item->icon(0).isNull() ? QStringLiteral("-") : QStringLiteral("icon")));
    for (int i = 0; i < item->childCount(); ++i)
        Dump(item->child(i), indent + QStringLiteral("  "), out);
}
QStringList Dump(const QTreeWidget* tree) {
    QStringList out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        Dump(tree->topLevelItem(i), QString(), &out);
    return out;
}
} // namespace

// Each test gets its own installation and viewer from init(), so deleting devices or rewriting
// map.info in one test does not reach the next. The helpers look entries up by text and hot spots
// by key, and click through the viewports as an operator would.
class EMapViewerTest : public QObject {
    Q_OBJECT
private:
    // Declared before the viewer, so that even without cleanup() the viewer is destroyed first and
    // its installation outlives it.
    std::unique_ptr<EMapFixture> m_files;
    std::unique_ptr<CEMapDlg> m_viewer;

    CMapView* View() const { return m_viewer->MapView(); }
    // 0 stands for no map shown; the fixture's map ids start at 10001.
    int ShownMap() const { return View()->CurrentMap() ? View()->CurrentMap()->MapId() : 0; }
    // Allows for rounding between scene and viewport coordinates: 601,451 against 600,450 is a
    // distance of 2 and passes, 602,451 is 3 and fails. The warning gives both points, which a
    // bare QVERIFY would not.
    static bool Near(const QPoint& a, const QPoint& b) {
        if ((a - b).manhattanLength() <= 2)
            return true;
        qWarning("%d,%d is not near %d,%d", a.x(), a.y(), b.x(), b.y());
        return false;
    }
    // The scene point in the middle of the view.
    QPoint Middle() const {
        return View()->mapToScene(View()->viewport()->rect().center()).toPoint();
    }
    // Gives null both for a map that is not loaded and for a key that is not on it, so tests can
    // use it to check that a hot spot is gone. The cast is unchecked: the key has to be that of a
    // label item.
    CMapLabelItem* Spot(int map, qint64 key) const {
        CMapScene* scene = View()->Maps().value(map);
        return scene ? static_cast<CMapLabelItem*>(scene->Items().value(key)) : nullptr;
    }
    // The search goes down into a map's children before it reaches the next map, and the first
    // match wins. "Dvr South:1" is on both maps and therefore means Hall's entry, at 1500,1100.
    QTreeWidgetItem* Entry(const QString& text) const {
        const QList<QTreeWidgetItem*> found =
            m_viewer->StructureTree()->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    void ClickEntry(QTreeWidgetItem* entry) {
        QTreeWidget* tree = m_viewer->StructureTree();
        // An entry outside the viewport or under a collapsed parent has no point to click.
        // Scrolling to it opens its parents and brings it into view, so its rectangle must be read
        // after this.
        tree->scrollToItem(entry);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualItemRect(entry).center());
    }
    // A left click on a hot spot's icon through the view.
    void ClickSpot(CMapLabelItem* spot) {
        // Centring scrolls the view, so the click position has to be worked out afterwards; a
        // position taken earlier would point at another part of the map.
        View()->centerOn(spot);
        const QPoint at = View()->mapFromScene(spot->mapToScene(spot->boundingRect().center()));
        QTest::mouseClick(View()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

private slots:
    void init() {
        // The pictures and map.info must be in place before the viewer is constructed, because it
        // loads them then and no test asks for a first load. roof.png is left undrawn on purpose
        // of the document, whose map 10003 has no picture file.
        m_files = std::make_unique<EMapFixture>();
        QVERIFY(m_files->DrawPicture(QStringLiteral("hall.png"), 2000, 1500));
        QVERIFY(m_files->DrawPicture(QStringLiteral("yard.png"), 1200, 900, Qt::darkGreen));
        QVERIFY(WriteDocument(m_files->MapsPath(QStringLiteral("map.info")), kDocument));
        m_viewer = std::make_unique<CEMapDlg>();
        m_viewer->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_viewer.get()));
    }
    void cleanup() {
        m_viewer.reset();
        m_files.reset();
    }

    void treeListsMapsWithHotSpotsAndLinks() {
        const QString alarm = LanguageText("AlarmChannel");
        // Channels count from 0 in the file and from 1 in the tree: channel 0 reads "Dvr South:1",
        // and a missing channel reads 0. Device 3 has no name, so its address is shown. The
        // entries for device 77, for the IDEV without an id and for Hall's second SCENE are
        // absent. The link to 10099 keeps an entry, but without text, id or icon, and the last
        // line is scene 10050, which has no IMG. Roof has no SCENE and so no entry.
        const QStringList expected{
            QStringLiteral("Hall|SCENE|10001|,|icon"),
            QStringLiteral("  Dvr South:1|IDEV|2|1500,1100|icon"),
            QStringLiteral("  Dvr South:") + alarm + QStringLiteral("2|IDEV|2|300,200|icon"),
            QStringLiteral("  10.0.0.3:") + alarm + QStringLiteral("0|IDEV|3|320,200|icon"),
            QStringLiteral("  Far Cam:2|IDEV|3000000|340,400|icon"),
            QStringLiteral("  Yard|IIMG|10002|1000,600|icon"),
            QStringLiteral("  |IIMG||1100,600|-"),
            QStringLiteral("Yard|SCENE|10002|,|icon"),
            QStringLiteral("  Dvr South:1|IDEV|2|200,150|icon"),
            QStringLiteral("|||,|-"),
        };
        QCOMPARE(Dump(m_viewer->StructureTree()), expected);
        // Nothing is shown before the operator picks a map.
        QCOMPARE(ShownMap(), 0);
    }

    void frame() {
        QVERIFY(m_viewer->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(m_viewer->windowTitle(), LanguageText("Emap.Emap"));
        QVERIFY(m_viewer->StructureTree()->isHeaderHidden());
        QCOMPARE(m_viewer->StructureTree()->width(), 210);
        // The system buttons keep to the top-right corner of the title strip.
        auto* strip = m_viewer->findChild<QWidget*>(QStringLiteral("m_topWidget"));
        auto* buttons = m_viewer->findChild<QWidget*>(QStringLiteral("sysButton"));
        m_viewer->resize(1000, 600);
        // right() is the last column the buttons cover, so in a strip 1000 wide it is 998, which
        // leaves column 999 free. The comparison is retried because the buttons may move only once
        // events have been handled.
        QTRY_COMPARE(buttons->geometry().right(), strip->width() - 2);
        QTest::mouseClick(m_viewer->findChild<CPictureButton*>(QStringLiteral("closeBtn")), Qt::LeftButton);
        // Closing only hides the window; the viewer object stays alive and is still owned by
        // m_viewer.
        QVERIFY(m_viewer->isHidden());
    }

    void treeClicksSwitchAndCentre() {
        ClickEntry(m_viewer->StructureTree()->topLevelItem(1));
        QCOMPARE(ShownMap(), 10002);
        // Picking a map itself shows its middle: Yard is 1200 x 900, hence 600,450.
        QVERIFY(Near(Middle(), QPoint(600, 450)));
        // A hot spot of another map: that map, centred on the hot spot.
        ClickEntry(Entry(QStringLiteral("Far Cam:2")));
        QCOMPARE(ShownMap(), 10001);
        QVERIFY(Near(Middle(), QPoint(340, 400)));
        ClickEntry(Entry(QStringLiteral("Dvr South:1")));
        QVERIFY(Near(Middle(), QPoint(1500, 1100)));
        // The shown map's own entry changes nothing.
        ClickEntry(m_viewer->StructureTree()->topLevelItem(0));
        QCOMPARE(ShownMap(), 10001);
        QVERIFY(Near(Middle(), QPoint(1500, 1100)));
        // The entry of a stale link and the empty entry do nothing.
        ClickEntry(m_viewer->StructureTree()->topLevelItem(2));
        QCOMPARE(ShownMap(), 10001);
    }

    void hotSpotClicks() {
        ClickEntry(m_viewer->StructureTree()->topLevelItem(0));
        QCOMPARE(ShownMap(), 10001);
        const int spots = View()->Maps().value(10001)->Items().size();
        // The key takes the device id, then the channel type, then the channel: 2, 1, 0 is the
        // IDEV with channelType 1 and channel 0. A link is keyed by its target map's id with two
        // zeros.
        CMapLabelItem* camera = Spot(10001, EMapItemKey(2, 1, 0));
        QVERIFY(camera);
        ClickSpot(camera);
        // Gives a map switch that was only queued by the click time to arrive; without the wait
        // the next check could pass too early.
        QTest::qWait(50);
        QCOMPARE(ShownMap(), 10001);
        CMapLabelItem* link = Spot(10001, EMapItemKey(10002, 0, 0));
        QVERIFY(link);
        ClickSpot(link);
        QTRY_COMPARE(ShownMap(), 10002);
        QVERIFY(Near(Middle(), QPoint(600, 450)));
        // The viewer changes nothing on the maps.
        QCOMPARE(View()->Maps().value(10001)->Items().size(), spots);
    }

    void alarmFromAnotherThreadBlinksOnTheGuiThread() {
        ClickEntry(m_viewer->StructureTree()->topLevelItem(0));
        CMapLabelItem* input = Spot(10001, EMapItemKey(2, 0, 1));
        CMapLabelItem* video = Spot(10002, EMapItemKey(2, 1, 0));
        // A hot spot without a channel type is keyed as an alarm input by the scene.
        CMapLabelItem* other = Spot(10001, EMapItemKey(3000000, 0, 1));
        QVERIFY(input && video && other);
        // The alarm call takes the channel before the channel type, the reverse of EMapItemKey: 2,
        // 1, 0, 1 means device 2, channel 1, type 0, and starts the hot spot keyed 2, 0, 1. A last
        // argument of 0 ends the alarm. join() makes sure both calls have returned before the
        // check below, while this thread has not yet handled any event.
        std::thread([this] {
            m_viewer->EmitEmapAlarm(2, 1, 0, 1);
            m_viewer->EmitEmapAlarm(3000000, 1, 0, 1);
        }).join();
        QVERIFY(!input->IsBlinking()); // queued: nothing happens on the calling thread
        QTRY_VERIFY(input->IsBlinking());
        QTRY_VERIFY(other->IsBlinking());
        QCOMPARE(input->thread(), QThread::currentThread());
        // Its end stops it.
        std::thread([this] { m_viewer->EmitEmapAlarm(2, 1, 0, 0); }).join();
        QTRY_VERIFY(!input->IsBlinking());
        // The device going offline stops every hot spot of the device on every map, no other.
        m_viewer->EmitEmapAlarm(2, 1, 0, 1);
        QTRY_VERIFY(input->IsBlinking());
        // Started by hand on Yard, which is not the shown map, so the clearing has to reach hidden
        // maps as well.
        video->start();
        std::thread([this] { m_viewer->EmitDeviceAlarmsCleared(2, 4); }).join();
        QTRY_VERIFY(!input->IsBlinking());
        QVERIFY(!video->IsBlinking());
        // Far Cam's alarm from the first thread was never ended, so it must still be blinking.
        QVERIFY(other->IsBlinking());
    }

    void reloadKeepsTheShownMapAndDropsRemovedMaps() {
        ClickEntry(m_viewer->StructureTree()->topLevelItem(0));
        // Moves away from Hall's middle, 1000,750, so that a reload that merely recentred the map
        // would fail the comparisons below.
        View()->translateto(QPoint(900, 700));
        const QPoint centre = View()->Centre();
        // The editor removed Yard and saved.
        QByteArray text(kDocument);
        // The text to remove must match kDocument byte for byte, since replace() leaves the
        // document as it is when it finds no match. A change to Yard's scene or IMG there has to
        // be repeated here.
        text.replace("<SCENE id=\"10002\"><IDEV id=\"2\" channel=\"0\" channelType=\"1\" posx=\"200\" posy=\"150\"/></SCENE>",
                     "");
        text.replace("<IMG id=\"10002\" name=\"Yard\" image=\"yard.png\" desc=\"\" parentid=\"0\"/>", "");
        QVERIFY(WriteDocument(m_files->MapsPath(QStringLiteral("map.info")), text));
        m_viewer->onUpdateMap();
        QCOMPARE(ShownMap(), 10001);
        QCOMPARE(View()->Centre(), centre);
        QVERIFY(Near(Middle(), centre));
        QVERIFY(!View()->Maps().contains(10002));
        // Hall and the entry without text for scene 10050 remain.
        QCOMPARE(m_viewer->StructureTree()->topLevelItemCount(), 2);
        QCOMPARE(m_viewer->StructureTree()->topLevelItem(0)->text(0), QStringLiteral("Hall"));
        // The link to Yard lost its target.
        QVERIFY(!Entry(QStringLiteral("Yard")));
        // A missing file empties tree and view.
        QVERIFY(QFile::remove(m_files->MapsPath(QStringLiteral("map.info"))));
        m_viewer->onUpdateMap();
        QCOMPARE(m_viewer->StructureTree()->topLevelItemCount(), 0);
        QCOMPARE(ShownMap(), 0);
    }

    void deletedDeviceLeavesTreeAndShownMap() {
        ClickEntry(m_viewer->StructureTree()->topLevelItem(0));
        // The device leaves the data centre first and the viewer is told afterwards, the order in
        // which the slot finds the device already gone.
        DataCenter::GetInstance()->DeleteDevice(2);
        m_viewer->slot_DelDevice(2, 0);
        const QStringList tree = Dump(m_viewer->StructureTree());
        // The bars on both sides of the id keep the search from matching a longer id that begins
        // with 2.
        QVERIFY2(!tree.join(QLatin1Char('\n')).contains(QStringLiteral("|IDEV|2|")), qPrintable(tree.join('\n')));
        // Hall had six entries and two belonged to device 2. Left are device 3, Far Cam, the link
        // to Yard and the link without a target. Yard's single hot spot was device 2's, so that
        // map stays with no children.
        QCOMPARE(m_viewer->StructureTree()->topLevelItem(0)->childCount(), 4);
        QCOMPARE(m_viewer->StructureTree()->topLevelItem(1)->childCount(), 0);
        QVERIFY(!Spot(10001, EMapItemKey(2, 1, 0)));
        QVERIFY(!Spot(10001, EMapItemKey(2, 0, 1)));
        QVERIFY(Spot(10001, EMapItemKey(3, 0, 0)));
        // Another device's deletion leaves the rest alone.
        m_viewer->slot_DelDevice(5, 0);
        QCOMPARE(m_viewer->StructureTree()->topLevelItem(0)->childCount(), 4);
    }

    void deletedGroupDropsEntriesOfDevicesThatAreGone() {
        ClickEntry(m_viewer->StructureTree()->topLevelItem(0));
        DataCenter::GetInstance()->DeleteDevice(3);
        // The slot gets a group and no device id, so the entry to drop is the one whose device the
        // data centre no longer has. Only device 3's goes: six entries become five.
        m_viewer->slot_DelGroupOrg(0);
        QVERIFY(!Entry(QStringLiteral("10.0.0.3:") + LanguageText("AlarmChannel") + QStringLiteral("0")));
        QVERIFY(Entry(QStringLiteral("Far Cam:2")));
        QCOMPARE(m_viewer->StructureTree()->topLevelItem(0)->childCount(), 5);
        // The shown map is left as it is.
        QVERIFY(Spot(10001, EMapItemKey(3, 0, 0)));
    }

    void maximiseAndRestore() {
        // An odd-sized rectangle away from the screen's corner, so that restoring has to bring
        // back both position and size. The window is frameless, so geometry() can be compared
        // directly with the screen's available area.
        const QRect normal(60, 50, 830, 516);
        m_viewer->setGeometry(normal);
        QCOMPARE(m_viewer->geometry(), normal);
        QTest::mouseClick(m_viewer->MaxButton(), Qt::LeftButton);
        QVERIFY(m_viewer->MaxButton()->isChecked());
        QCOMPARE(m_viewer->geometry(), QGuiApplication::primaryScreen()->availableGeometry());
        QTest::mouseClick(m_viewer->MaxButton(), Qt::LeftButton);
        QVERIFY(!m_viewer->MaxButton()->isChecked());
        QCOMPARE(m_viewer->geometry(), normal);
    }

    void missingDocumentGivesAnEmptyViewer() {
        // The viewer from init() has already loaded the maps, so it is dropped and a new one is
        // built once the folder is gone.
        m_viewer.reset();
        QVERIFY(QDir(EMapDocument::MapsFolder()).removeRecursively());
        CEMapDlg viewer;
        QCOMPARE(viewer.StructureTree()->topLevelItemCount(), 0);
        QVERIFY(viewer.MapView());
        QVERIFY(viewer.MapView()->Maps().isEmpty());
        // An alarm for a hot spot that no map holds has to pass without effect; the wait lets a
        // queued delivery run before the test ends.
        viewer.EmitEmapAlarm(2, 0, 1, 1);
        QTest::qWait(20);
        // Neither loading nor the alarm may create the maps folder again.
        QVERIFY(!QFileInfo::exists(EMapDocument::MapsFolder()));
    }
};

QTEST_MAIN(EMapViewerTest)
#include "EMapViewerTest.moc"
