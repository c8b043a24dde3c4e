// The map view: loading and showing maps, zoom, panning, drops, the overview, removal and alarms;
// and the picture list with its drag payload.

#include "CListWidgetWithDrag.h"
#include "CMapLabelItem.h"
#include "CMapScene.h"
#include "CMapView.h"
#include "CMyListWidgetItem.h"
#include "CThumbnail.h"
#include "EMapDocument.h"
#include "EMapFixture.h"
#include "EMapXml.h"
#include "MyMimeData.h"
#include "Tree_Item_Node.h"

#include <QApplication>
#include <QSignalSpy>
#include <QSlider>
#include <QStandardItemModel>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include <tinyxml.h>

#include <cmath>

namespace {
// Maps 10001 (1000 x 800, links to 10002, camera 2:1 and input 2:1), 10002 (400 x 300, camera
// 3000000:2) and 10003 (600 x 400, nothing; its picture file is missing).
const char kDocument[] =
    "<EMAPDATA><GlobalID id=\"10004\"/><IMGINFO>"
    "<IMG id=\"10001\" name=\"A\" image=\"a.png\" desc=\"\" parentid=\"0\"/>"
    "<IMG id=\"10002\" name=\"B\" image=\"b.png\" desc=\"\" parentid=\"0\"/>"
    "<IMG id=\"10003\" name=\"C\" image=\"c.png\" desc=\"\" parentid=\"0\"/>"
    "<IMG id=\"10004\" name=\"D\" image=\"../a.png\" desc=\"\" parentid=\"0\"/>"
    "</IMGINFO><MAPINFO>"
    "<SCENE id=\"10001\"><IIMG id=\"10002\" posx=\"900\" posy=\"700\" name=\"B\"/>"
    "<IDEV id=\"2\" channel=\"0\" channelType=\"1\" posx=\"100\" posy=\"100\"/>"
    "<IDEV id=\"2\" channel=\"0\" channelType=\"0\" posx=\"120\" posy=\"100\"/></SCENE>"
    "<SCENE id=\"10002\"><IDEV id=\"3000000\" channel=\"1\" channelType=\"1\" posx=\"300\" posy=\"200\"/></SCENE>"
    "<SCENE id=\"10003\"/><SCENE id=\"10004\"/><SCENE/><SCENE id=\"10099\"/>"
    "</MAPINFO></EMAPDATA>";

// Members are built in the order files, document, view and destroyed in reverse, so the view goes
// before the document whose elements it was given, and the files go last. Keep that order when
// adding members.
struct ViewFixture {
    EMapFixture files;
    EMapDocument document{files.MapsPath(QStringLiteral("map.info"))};
    CMapView view{true};
    ViewFixture() {
        // Just two pictures are drawn. Map 10003 names c.png, which is never made, so it serves as
        // the map with a missing picture.
        files.DrawPicture(QStringLiteral("a.png"), 1000, 800);
        files.DrawPicture(QStringLiteral("b.png"), 400, 300);
        QFile file(document.Path());
        if (file.open(QIODevice::WriteOnly))
            file.write(kDocument);
        file.close();
        document.Open();
        view.resize(600, 400);
        view.show();
        // The view gets pointers into the document's own tree, not a second tree, so Open must
        // come first, and what the view changes can be checked through the document.
        view.setMapInfo(document.MapInfo(), document.ImgInfo());
    }
    // Null when the map was not loaded or has no item with that key, because value() gives a null
    // pointer for a missing key. Callers check the result or count on the spot being there.
    CMapLabelItem* Spot(int map, qint64 key) {
        CMapScene* scene = view.Maps().value(map);
        return scene ? static_cast<CMapLabelItem*>(scene->Items().value(key)) : nullptr;
    }
    // The scene point in the middle of the viewport.
    QPoint Middle() {
        return view.mapToScene(QPoint(view.viewport()->width() / 2, view.viewport()->height() / 2)).toPoint();
    }
    // Counts the child elements of the map section whether or not they became maps, so the
    // untouched document gives 6 while the view holds 2.
    int SceneCount() {
        int n = 0;
        for (TiXmlElement* s = document.MapInfo()->FirstChildElement(); s; s = s->NextSiblingElement())
            ++n;
        return n;
    }
};

// A device list holding records, and the payload of its rows.
struct DeviceList {
    // The model's items hold only the addresses of the records. The destructor therefore deletes
    // the records itself, in its body, while the model still exists and can be asked for them.
    QStandardItemModel model;
    QTreeView tree;
    DeviceList() { tree.setModel(&model); }
    ~DeviceList() {
        for (int row = 0; row < model.rowCount(); ++row)
            delete TreeNodeOf(model.index(row, 0));
    }
    // flag 1 marks a video channel and 0 an alarm input. channel counts from 0, so 2 stands for
    // channel 3. The record belongs to this struct from here on.
    void Add(int kind, int id, int channel, int flag) {
        Tree_Item_Node* node = NewTreeItemNode(kind, id, channel);
        node->channelFlag = flag;
        auto* item = new QStandardItem(QStringLiteral("row"));
        item->setData(TreeNodeData(node), kTreeNodeRole);
        model.appendRow(item);
    }
    // Packs the rows in their order in the list, which is also the order the drop handles them in.
    // The caller owns the result, and it may be used only while this list lives, since it carries
    // record addresses.
    QMimeData* Payload() {
        QModelIndexList rows;
        for (int row = 0; row < model.rowCount(); ++row)
            rows << model.index(row, 0);
        return model.mimeData(rows);
    }
};
} // namespace

// Each test builds its own ViewFixture or list, so no state passes from one test to the next. A
// slot ending in _data supplies rows, and QtTest runs the slot of the same name once for each row.
class MapViewTest : public QObject {
    Q_OBJECT
private slots:
    void loadsMapsThatCanBeShown();
    void switchMapSceneOwnership();
    void zoom_data();
    void zoom();
    void wheel_data();
    void wheel();
    void panning_data();
    void panning();
    void deviceRowsDrop();
    void pictureDrops();
    void dropWithoutSourceChangesNothing();
    void overviewAfterResize();
    void removeShownMap();
    void alarms_data();
    void alarms();
    void offlineStopsEveryHotSpotOfDevice();
    void pictureListDrag();
    void pictureListDragDistance();
};

void MapViewTest::loadsMapsThatCanBeShown() {
    ViewFixture f;
    // Four of the six scenes drop out: 10003 has no picture file, 10004 names a picture outside
    // the maps folder, one scene has no id, and 10099 has no IMG entry.
    QCOMPARE(f.view.Maps().keys(), (QList<int>{10001, 10002}));
    // Loading alone shows nothing; a map appears only after ShowMap, an alarm or a switch. Zoom
    // already stands at its middle value, 50.
    QVERIFY(!f.view.CurrentMap());
    QCOMPARE(f.view.Zoom(), 50.0);
    // Failed maps keep their elements in the document.
    QCOMPARE(f.SceneCount(), 6);
    f.view.ShowMap(10001);
    QCOMPARE(f.view.CurrentMap(), f.view.Maps().value(10001));
    // A newly shown map is centred on its picture: 1000 x 800 gives (500, 400). The next check
    // proves that the viewport really moved there and not just the stored value.
    QCOMPARE(f.view.Centre(), QPoint(500, 400));
    QCOMPARE(f.Middle(), QPoint(500, 400));
    QCOMPARE(f.view.Panel()->pos(), QPoint(10, 10));
    QCOMPARE(f.view.PanelForm().slider->geometry(), QRect(18, 72, 21, 131));
    QCOMPARE(f.view.Thumbnail()->size(), QSize(15, 15));
    // The picture is drawn 1:1 at zoom 50: a pixel left of the centre is the picture's colour.
    const QImage shot = f.view.viewport()->grab().toImage();
    // The pixel lies near scene point (400, 400), well away from the hot spots at (100, 100),
    // (120, 100) and (900, 700), so that only the picture can colour it.
    QCOMPARE(shot.pixelColor(shot.width() / 2 - 100, shot.height() / 2), QColor(Qt::darkCyan));
}

void MapViewTest::switchMapSceneOwnership() {
    ViewFixture f;
    auto* fresh = new TiXmlElement("SCENE");
    fresh->SetAttribute("id", 10001);
    QVERIFY(f.view.switchMapScene(fresh)); // deleted by the view (checked under the sanitizers)
    QCOMPARE(f.view.CurrentMap()->MapId(), 10001);
    // Map 10001 was loaded already, so the map on hand is shown and the second SCENE is not added:
    // the count stays at 6.
    QCOMPARE(f.SceneCount(), 6);

    // A picture never opened as a map becomes one: its SCENE is appended.
    TiXmlElement* img = f.document.AddPicture(QStringLiteral("E"), QStringLiteral("b.png"), QString());
    auto* scene = new TiXmlElement("SCENE");
    scene->SetAttribute("id", img->Attribute("id"));
    QVERIFY(f.view.switchMapScene(scene));
    QCOMPARE(f.SceneCount(), 7);
    // The very element passed in is linked into the document, not a copy, so the document now owns
    // it and this test must not delete it.
    QCOMPARE(f.document.MapInfo()->LastChild(), scene);
    QCOMPARE(f.view.CurrentMap()->SceneElement(), scene);

    // Maps that cannot be made answer false and leave the element with the caller.
    for (const char* id : {"10003", "10004", "10099", ""}) {
        // The ids stand for a missing picture file, a picture path leading out of the folder, an
        // id without a picture, and, for the empty string, a SCENE with no id attribute at all.
        auto* failed = new TiXmlElement("SCENE");
        if (*id)
            failed->SetAttribute("id", id);
        QVERIFY2(!f.view.switchMapScene(failed), id);
        // A null parent proves that the element was not left hanging in the document. Without
        // that, the delete below would leave a dangling child in the tree.
        QVERIFY(!failed->Parent());
        delete failed;
    }
    QCOMPARE(f.SceneCount(), 7);
    QVERIFY(!f.view.switchMapScene(static_cast<TiXmlElement*>(nullptr)));
}

// The rows pin the range 1 to 100: a button pressed at either end leaves the zoom as it is.
void MapViewTest::zoom_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("expected");
    QTest::newRow("plus") << 50 << "larger" << 51;
    QTest::newRow("minus") << 50 << "smaller" << 49;
    QTest::newRow("plus at 100") << 100 << "larger" << 100;
    QTest::newRow("minus at 1") << 1 << "smaller" << 1;
    QTest::newRow("slider") << 50 << "slider 47" << 47;
}

void MapViewTest::zoom() {
    QFETCH(int, from);
    QFETCH(QString, action);
    QFETCH(int, expected);
    ViewFixture f;
    f.view.ShowMap(10001);
    QSlider* slider = f.view.PanelForm().slider;
    slider->setValue(from);
    QCOMPARE(f.view.Zoom(), double(from));
    // The spy starts after the slider has been put at the starting zoom, so that it counts only
    // the signal of the action under test.
    QSignalSpy zoomed(&f.view, &CMapView::zoomChanged);
    // A slider action carries its target in the text: mid(7) skips "slider " and leaves "47".
    if (action == "larger")
        f.view.PanelForm().larger->click();
    else if (action == "smaller")
        f.view.PanelForm().smaller->click();
    else
        slider->setValue(action.mid(7).toInt());
    QCOMPARE(f.view.Zoom(), double(expected));
    // A step that changes nothing, such as plus at 100, must not emit the signal either.
    QCOMPARE(zoomed.count(), expected == from ? 0 : 1);
    // Each zoom step multiplies the scale by 1.125 and 50 is 1:1. Zoom 51 gives 1.125, and 47
    // gives 1.125 to the power of -3, about 0.702. Both axes must agree, or the picture would be
    // distorted.
    QVERIFY(std::abs(f.view.transform().m11() - std::pow(1.125, expected - 50)) < 1e-9);
    QVERIFY(std::abs(f.view.transform().m22() - std::pow(1.125, expected - 50)) < 1e-9);
}

// Turning the wheel away lowers the zoom. The results fit 50 - delta / 120 cut to a whole number:
// 60 gives 49.5 and so 49, while -60 gives 50.5 and so stays at 50.
void MapViewTest::wheel_data() {
    QTest::addColumn<int>("delta");
    QTest::addColumn<int>("expected");
    QTest::newRow("one notch away") << 120 << 49;
    QTest::newRow("three notches away") << 360 << 47;
    QTest::newRow("half notch away") << 60 << 49;
    QTest::newRow("half notch towards") << -60 << 50;
    QTest::newRow("one notch towards") << -120 << 51;
}

void MapViewTest::wheel() {
    QFETCH(int, delta);
    QFETCH(int, expected);
    ViewFixture f;
    f.view.ShowMap(10001);
    const QPoint centre = f.view.Centre();
    // The event goes to the viewport, where a scroll area receives its wheel input. The turn is
    // passed as the angle delta, in which one usual notch is 120; the pixel delta stays empty.
    QWheelEvent event(QPointF(100, 100), f.view.mapToGlobal(QPoint(100, 100)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(f.view.viewport(), &event);
    QCOMPARE(f.view.Zoom(), double(expected));
    // The pointer is at (100, 100), away from the middle, yet the centre must stay: wheel zoom
    // works around the view's centre, not around the pointer.
    QCOMPARE(f.view.Centre(), centre);
}

// Each shift is the sum of two clicks of 50 scene units, so the test also shows that clicks add
// up.
void MapViewTest::panning_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QPoint>("shift");
    QTest::newRow("up") << "up" << QPoint(0, -100);
    QTest::newRow("down") << "down" << QPoint(0, 100);
    QTest::newRow("right") << "right" << QPoint(-100, 0);
    QTest::newRow("left") << "left" << QPoint(100, 0);
}

void MapViewTest::panning() {
    QFETCH(QString, button);
    QFETCH(QPoint, shift);
    ViewFixture f;
    f.view.ShowMap(10001);
    // The button is looked up by its object name, so renaming one in the panel's form breaks this
    // test.
    auto* tool = f.view.Panel()->findChild<QToolButton*>(button);
    QVERIFY(tool);
    tool->click();
    tool->click();
    QCOMPARE(f.view.Centre(), QPoint(500, 400) + shift);
    QCOMPARE(f.Middle(), QPoint(500, 400) + shift);
    f.view.translateto(QPoint(-700, 3000)); // never limited
    QCOMPARE(f.view.Centre(), QPoint(-700, 3000));
}

void MapViewTest::deviceRowsDrop() {
    ViewFixture f;
    f.view.ShowMap(10001);
    DeviceList list;
    list.Add(Tree_Item_Node::Channel, 3000000, 2, 1); // video channel 3
    list.Add(Tree_Item_Node::Channel, 3000000, 1, 0); // alarm input 2
    list.Add(Tree_Item_Node::Device, 3, 0, 0);        // whole device: channel 0 as video
    list.Add(Tree_Item_Node::Channel, 77, 0, 1);      // deleted device: skipped
    QSignalSpy changed(&f.view, &CMapView::mapChanged);
    std::unique_ptr<QMimeData> payload(list.Payload());
    const QPoint at(200, 150);
    const QPoint scenePoint = f.view.mapToScene(at).toPoint();
    QVERIFY(f.view.DropPayload(payload.get(), at, &list.tree));
    // One signal for each hot spot added: four rows are dropped, but the one of device 77 adds
    // nothing and does not stop the others.
    QCOMPARE(changed.count(), 3);
    // A key packs the device id above bit 10, the type in bit 9 and the channel in the low 9 bits.
    // For 3000000, 1, 2 that is 3072000000 + 512 + 2 = 3072000514, more than a signed 32-bit
    // integer holds, hence qint64.
    for (qint64 key : {EMapItemKey(3000000, 1, 2), EMapItemKey(3000000, 0, 1), EMapItemKey(3, 1, 0)}) {
        CMapLabelItem* spot = f.Spot(10001, key);
        QVERIFY(spot);
        QCOMPARE(spot->pos().toPoint(), scenePoint);
    }
    // The first scene is map 10001, the one shown. Its last child must come from the last row that
    // was added, so new elements are appended in row order.
    const TiXmlElement* last = f.document.MapInfo()->FirstChildElement()->LastChild()->ToElement();
    QCOMPARE(QString::fromUtf8(last->Value()), QStringLiteral("IDEV"));
    QCOMPARE(EMapTextAttribute(last, "id"), QStringLiteral("3"));
    QCOMPARE(EMapTextAttribute(last, "channelType"), QStringLiteral("1"));

    // A row already on the map is refused without a change.
    DeviceList again;
    again.Add(Tree_Item_Node::Channel, 2, 0, 1);
    std::unique_ptr<QMimeData> repeat(again.Payload());
    // The answer is true although nothing was added: it tells that the payload was of a kind the
    // view takes, not that the map changed. The signal count shows the latter.
    QVERIFY(f.view.DropPayload(repeat.get(), at, &again.tree));
    QCOMPARE(changed.count(), 3);

    // A record the dragging list does not hold is not read.
    DeviceList other;
    other.Add(Tree_Item_Node::Channel, 2, 3, 1);
    QVERIFY(f.view.DropPayload(payload.get(), at, &other.tree));
    QCOMPARE(changed.count(), 3);
}

void MapViewTest::pictureDrops() {
    ViewFixture f;
    CListWidgetWithDrag list;
    f.view.SetPictureList(&list);
    // The entry belongs to the list, while m_element points at the picture's IMG element in the
    // document. That is how a dropped entry leads back to its map id.
    auto addEntry = [&](int id) {
        auto* entry = new CMyListWidgetItem(QIcon(), QStringLiteral("entry"), &list);
        entry->m_element = f.document.FindPicture(id);
        return entry;
    };
    CMyListWidgetItem* a = addEntry(10001);
    CMyListWidgetItem* b = addEntry(10002);
    QSignalSpy changed(&f.view, &CMapView::mapChanged);
    // Every drop gets a fresh payload, which is freed when the lambda returns, so the view must
    // not keep it.
    auto drop = [&](CMyListWidgetItem* entry) {
        std::unique_ptr<MyMimeData> payload(CListWidgetWithDrag::MakePayload(entry));
        return f.view.DropPayload(payload.get(), QPoint(50, 50), &list);
    };
    // On B: a link to A, which already links to B, is refused; B's own picture too.
    f.view.ShowMap(10002);
    QVERIFY(drop(a));
    QVERIFY(drop(b));
    QCOMPARE(changed.count(), 0);
    // The one item left is the camera that map 10002 had from the start.
    QCOMPARE(f.view.CurrentMap()->Items().size(), 1);
    // A new map links to both.
    TiXmlElement* img = f.document.AddPicture(QStringLiteral("E"), QStringLiteral("b.png"), QString());
    auto* scene = new TiXmlElement("SCENE");
    scene->SetAttribute("id", img->Attribute("id"));
    QVERIFY(f.view.switchMapScene(scene));
    QVERIFY(drop(a));
    QVERIFY(drop(b));
    QCOMPARE(changed.count(), 2);
    // A link to a map has a key as well: the map id in place of the device id, with type and
    // channel 0.
    QCOMPARE(f.view.CurrentMap()->Items().keys(), (QList<qint64>{EMapItemKey(10001, 0, 0), EMapItemKey(10002, 0, 0)}));
    // Dropping an entry links to its picture but leaves the entry in the list.
    QCOMPARE(list.count(), 2);
    // An entry no longer in the list, or a payload from another list, is not taken.
    std::unique_ptr<MyMimeData> stale(CListWidgetWithDrag::MakePayload(a));
    // takeItem hands the entry over without deleting it, hence the delete. The payload now carries
    // the address of a dead object, so the view has to look for that address among the list's
    // entries before it reads anything through it.
    delete list.takeItem(0);
    QVERIFY(!f.view.DropPayload(stale.get(), QPoint(50, 50), &list));
    CListWidgetWithDrag otherList;
    std::unique_ptr<MyMimeData> foreign(CListWidgetWithDrag::MakePayload(b));
    // Entry b is still alive here, but it belongs to another list than the one named as the
    // source, and that alone makes the view answer false.
    QVERIFY(!f.view.DropPayload(foreign.get(), QPoint(50, 50), &otherList));
    // The tree's "mydata" (an item value, not an entry) is not taken either.
    MyMimeData tree;
    tree.SetItem(12345);
    QVERIFY(!f.view.DropPayload(&tree, QPoint(50, 50), &list));
    QCOMPARE(changed.count(), 2);
}

void MapViewTest::dropWithoutSourceChangesNothing() {
    ViewFixture f;
    f.view.ShowMap(10001);
    DeviceList list;
    list.Add(Tree_Item_Node::Channel, 3, 1, 1);
    std::unique_ptr<QMimeData> payload(list.Payload());
    // The whole document is printed as text before and after the drop, so a change anywhere in it
    // would show, not just one in the current scene.
    const QString before = [&] {
        TiXmlPrinter printer;
        f.document.Document().Accept(&printer);
        return QString::fromUtf8(printer.CStr());
    }();
    QSignalSpy changed(&f.view, &CMapView::mapChanged);
    // A drop event made here names no source widget (no drag of this program runs).
    QDropEvent drop(QPointF(100, 100), Qt::MoveAction, payload.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.view.viewport(), &drop);
    QVERIFY(!drop.isAccepted());
    QCOMPARE(changed.count(), 0);
    TiXmlPrinter printer;
    f.document.Document().Accept(&printer);
    QCOMPARE(QString::fromUtf8(printer.CStr()), before);
}

void MapViewTest::overviewAfterResize() {
    ViewFixture f;
    f.view.resize(800, 400);
    QApplication::processEvents();
    f.view.ShowMap(10001);
    // A zoom step and back gives the overview the view's scale.
    f.view.PanelForm().larger->click();
    f.view.PanelForm().smaller->click();
    CThumbnail* overview = f.view.Thumbnail();
    QCOMPARE(overview->size(), QSize(15, 15));
    overview->ToggleButton()->click();
    // Opened, the overview has a fixed size and sits in the bottom right corner of the viewport,
    // whatever the picture's proportions are.
    QCOMPARE(overview->size(), QSize(201, 101));
    const QRect viewport = f.view.viewport()->geometry();
    QCOMPARE(overview->geometry().bottomRight(), viewport.bottomRight());
    // Picture 1000 wide in a view 800 wide at zoom 50: the outline is 200 / 1.25 wide.
    QCOMPARE(overview->Corner(2), QPoint(160, 80));
    const QImage shot = overview->grab().toImage();
    QCOMPARE(shot.pixelColor(100, 20), QColor(Qt::darkCyan));
    // Hot spot (100, 100) of the 1000 x 800 picture is a red dot at (20, 12).
    QCOMPARE(overview->Dots().value(1), QPoint(20, 12));
    QCOMPARE(shot.pixelColor(20 + 3, 12), QColor(Qt::red));
    // A click on the overview centres the view there.
    QTest::mouseClick(overview, Qt::LeftButton, Qt::NoModifier, QPoint(40, 30));
    // The same scaling backwards: 40 * 1000 / 200 = 200 and 30 * 800 / 100 = 240.
    QCOMPARE(f.view.Centre(), QPoint(200, 240));
    QCOMPARE(f.Middle(), QPoint(200, 240));
    overview->ToggleButton()->click();
    QCOMPARE(overview->size(), QSize(15, 15));
}

void MapViewTest::removeShownMap() {
    ViewFixture f;
    f.view.ShowMap(10001);
    // The overview is opened first so that the test can see it fold up again once its map is gone.
    f.view.Thumbnail()->ToggleButton()->click();
    QCOMPARE(f.view.Thumbnail()->size().width(), 201);
    f.view.removeMap(10001);
    QVERIFY(!f.view.CurrentMap());
    QVERIFY(!f.view.CurrentPicture());
    QVERIFY(!f.view.scene());
    QCOMPARE(f.view.Maps().keys(), QList<int>{10002});
    QCOMPARE(f.view.Thumbnail()->size(), QSize(15, 15));
    // Removing a map takes its SCENE out of the document too, so 6 becomes 5 and map 10002 moves
    // to the front.
    QCOMPARE(f.SceneCount(), 5);
    QCOMPARE(EMapIntAttribute(f.document.MapInfo()->FirstChildElement(), "id"), qint64(10002));
    // Zoom is ignored without a picture.
    f.view.PanelForm().slider->setValue(60);
    QCOMPARE(f.view.Zoom(), 50.0);
    f.view.clearAll(true);
    QVERIFY(f.view.Maps().isEmpty());
    // Only the SCENE of the one map still loaded goes. The four scenes that never became maps stay
    // in the document.
    QCOMPARE(f.SceneCount(), 4);
}

void MapViewTest::alarms_data() {
    // Each step: device, channel, type, state; then the shown map, the blinking hot spots
    // ("map:key-owner:type:channel") and the counters of 10001 and 10002.
    QTest::addColumn<int>("shown");
    QTest::addColumn<QList<QList<int>>>("steps");
    QTest::addColumn<int>("expectShown");
    QTest::addColumn<QStringList>("blinking");
    QTest::addColumn<QList<int>>("counters");
    using Steps = QList<QList<int>>;
    QTest::newRow("on the current map") << 10001 << Steps{{2, 0, 1, 1}} << 10001 << QStringList{"10001:2:1:0"}
                                        << QList<int>{1, 0};
    // An alarm on another map brings that map up only while the shown map has no alarm of its own,
    // as the next row shows.
    QTest::newRow("other map, current quiet: switch")
        << 10001 << Steps{{3000000, 1, 1, 1}} << 10002 << QStringList{"10002:3000000:1:1"} << QList<int>{0, 1};
    QTest::newRow("other map, current busy: stay")
        << 10001 << Steps{{2, 0, 0, 1}, {3000000, 1, 1, 1}} << 10001 << QStringList{"10001:2:0:0", "10002:3000000:1:1"}
        << QList<int>{1, 1};
    // The end of an alarm lowers the counter of the map holding the hot spot, not that of the map
    // on show.
    QTest::newRow("end on another map lowers that map")
        << 10001 << Steps{{2, 0, 0, 1}, {3000000, 1, 1, 1}, {3000000, 1, 1, 0}} << 10001 << QStringList{"10001:2:0:0"}
        << QList<int>{1, 0};
    // Device 2 has no hot spot for channel 3 on either map, so nothing blinks, counts or switches.
    QTest::newRow("on no map: view stays")
        << 10002 << Steps{{2, 3, 1, 1}} << 10002 << QStringList{} << QList<int>{0, 0};
    // Two ends without a start must leave the counter at 0. If it sank to -2, the start that
    // follows would give -1 instead of 1.
    QTest::newRow("never below zero") << 10001 << Steps{{2, 0, 1, 0}, {2, 0, 1, 0}, {2, 0, 1, 1}} << 10001
                                      << QStringList{"10001:2:1:0"} << QList<int>{1, 0};
    QTest::newRow("no map shown: switch")
        << 0 << Steps{{2, 0, 1, 1}} << 10001 << QStringList{"10001:2:1:0"} << QList<int>{1, 0};
}

void MapViewTest::alarms() {
    QFETCH(int, shown);
    QFETCH(QList<QList<int>>, steps);
    QFETCH(int, expectShown);
    QFETCH(QStringList, blinking);
    QFETCH(QList<int>, counters);
    ViewFixture f;
    // 0 in the data means that no map is shown before the first alarm.
    if (shown)
        f.view.ShowMap(shown);
    for (const QList<int>& s : steps)
        f.view.on_emapAlarm(ulong(s[0]), s[1], s[2], s[3]);
    QVERIFY(f.view.CurrentMap());
    QCOMPARE(f.view.CurrentMap()->MapId(), expectShown);
    QStringList actual;
    for (CMapScene* map : f.view.Maps()) {
        for (auto it = map->Items().cbegin(); it != map->Items().cend(); ++it) {
            // The key is taken apart again here. 2560, for example, gives device 2560 >> 10 = 2,
            // type (2560 >> 9) & 1 = 1 and channel 2560 & 511 = 0, written as "2:1:0".
            if (static_cast<CMapLabelItem*>(it.value())->IsBlinking())
                actual << QStringLiteral("%1:%2:%3:%4")
                              .arg(map->MapId())
                              .arg(it.key() >> 10)
                              .arg((it.key() >> 9) & 1)
                              .arg(it.key() & 511);
        }
    }
    QCOMPARE(actual, blinking);
    QCOMPARE((QList<int>{f.view.Maps().value(10001)->OngoingAlarms(), f.view.Maps().value(10002)->OngoingAlarms()}),
             counters);
    // The centre is checked only after a switch. For map 10002 it must be (300, 200), the camera's
    // place, and not (200, 150), the middle of the picture.
    if (expectShown != shown && blinking.size() == 1) {
        // Switched: centred on the hot spot.
        const QString& spot = blinking.first();
        const QStringList parts = spot.split(QLatin1Char(':'));
        CMapLabelItem* item =
            f.Spot(expectShown, EMapItemKey(parts[1].toLongLong(), parts[2].toInt(), parts[3].toInt()));
        QCOMPARE(f.view.Centre(), item->pos().toPoint());
    }
}

void MapViewTest::offlineStopsEveryHotSpotOfDevice() {
    ViewFixture f;
    f.view.ShowMap(10002);
    f.view.on_emapAlarm(3000000, 1, 1, 1);
    f.view.ShowMap(10001);
    f.view.on_emapAlarm(2, 0, 1, 1);
    f.view.on_emapAlarm(2, 0, 0, 1);
    QVERIFY(f.Spot(10002, EMapItemKey(3000000, 1, 1))->IsBlinking());
    // Type -1 with state 0 reports the device as offline. It matches both types, so the video and
    // the alarm input hot spot of device 2 stop together, while device 3000000 goes on blinking.
    f.view.on_emapAlarm(2, 0, -1, 0);
    QVERIFY(!f.Spot(10001, EMapItemKey(2, 1, 0))->IsBlinking());
    QVERIFY(!f.Spot(10001, EMapItemKey(2, 0, 0))->IsBlinking());
    QVERIFY(f.Spot(10002, EMapItemKey(3000000, 1, 1))->IsBlinking());
    QCOMPARE(f.view.Maps().value(10001)->OngoingAlarms(), 2); // offline changes no counter
    f.view.AllAlarmMiss(3000000);
    QVERIFY(!f.Spot(10002, EMapItemKey(3000000, 1, 1))->IsBlinking());
    QCOMPARE(f.Spot(10002, EMapItemKey(3000000, 1, 1))->TextColor(), int(Qt::white));
}

// Counts the drags the list starts instead of running them (a drag needs a real display).
class RecordingList : public CListWidgetWithDrag {
public:
    int drags = 0;
    // The list's mouse handling calls this through the virtual function, so its own distance check
    // still runs and only the drag itself is replaced.
    void StartDrag() override { ++drags; }
};

void SendMove(QWidget* widget, QPoint pos, Qt::MouseButtons buttons) {
    // A move is not caused by a button, so the button argument is NoButton, and the buttons held
    // down go into the next argument. The list reads those to tell a drag from plain hovering.
    QMouseEvent move(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

void MapViewTest::pictureListDrag() {
    CListWidgetWithDrag list;
    list.resize(200, 200);
    list.show();
    QList<CMyListWidgetItem*> rclicked;
    connect(&list, &CListWidgetWithDrag::itemRclicked, this, [&](CMyListWidgetItem* item) { rclicked << item; });
    // No entry: a right press reports nothing; a drag does nothing.
    QTest::mousePress(list.viewport(), Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    QCOMPARE(rclicked.count(), 0);
    list.StartDrag();

    auto* entry = new CMyListWidgetItem(QIcon(), QStringLiteral("Hall"), &list);
    TiXmlElement img("IMG");
    entry->m_element = &img;
    const QPoint onEntry = list.visualItemRect(entry).center();
    QTest::mousePress(list.viewport(), Qt::RightButton, Qt::NoModifier, onEntry);
    QCOMPARE(rclicked.count(), 1);
    QCOMPARE(rclicked.first(), entry);

    std::unique_ptr<MyMimeData> payload(CListWidgetWithDrag::MakePayload(entry));
    QVERIFY(payload->hasFormat(QStringLiteral("mydata")));
    // The format is only a marker and holds no bytes. The entry itself travels as an address in
    // GetItem, which has a meaning only inside this process.
    QVERIFY(payload->data(QStringLiteral("mydata")).isEmpty());
    QCOMPARE(payload->text(), QStringLiteral("Hall"));
    QCOMPARE(payload->GetItem(), reinterpret_cast<intptr_t>(entry));
    QCOMPARE(list.count(), 1);
}

void MapViewTest::pictureListDragDistance() {
    RecordingList list;
    list.resize(200, 200);
    list.show();
    auto* entry = new CMyListWidgetItem(QIcon(), QStringLiteral("Hall"), &list);
    const QPoint start = list.visualItemRect(entry).center();
    const int distance = QApplication::startDragDistance();
    QTest::mousePress(list.viewport(), Qt::LeftButton, Qt::NoModifier, start);
    // The press makes the entry current, and the current entry is what a drag carries.
    QCOMPARE(list.currentItem(), entry);
    // Manhattan length: one short of the distance split over both axes starts nothing.
    SendMove(list.viewport(), start + QPoint(distance / 2, distance - distance / 2 - 1), Qt::LeftButton);
    // With a distance of 10 the move was (5, 4), a length of 9, one too short.
    QCOMPARE(list.drags, 0);
    // This move is long enough, but no button is held, so it must not start a drag either.
    SendMove(list.viewport(), start + QPoint(distance + 5, 0), Qt::NoButton);
    QCOMPARE(list.drags, 0);
    // Now (5, 5) makes exactly 10, which is enough. Taking the rest as distance - distance / 2
    // keeps the sum exact for odd distances too: 11 gives 5 + 6.
    SendMove(list.viewport(), start + QPoint(distance / 2, distance - distance / 2), Qt::LeftButton);
    QCOMPARE(list.drags, 1);
    QCOMPARE(list.count(), 1);
    // The real drag of a list without a current entry does nothing.
    CListWidgetWithDrag empty;
    empty.StartDrag();
    QVERIFY(!empty.currentItem());
}

QTEST_MAIN(MapViewTest)
#include "MapViewTest.moc"
